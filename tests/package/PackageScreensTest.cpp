// The composition screen's commands opening the real screens through the package's openers:
// what each dialog is given, the dialogs' own lifetime, and the composition screen reloaded by
// the formula editor and not by the calculation.

#include "calculation/Cli_ped05908.h"
#include "error_report/Cli_ped05910.h"
#include "formula/Cli_ped05909.h"
#include "price_history/Cli_ped05912.h"
#include "price_runs/Cli_ped05913.h"
#include "registration/Cli_ped05907.h"
#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

// The checks read the dialog as its real class, so an opener that made another form fails at the
// cast. ASSERT_NE returns from this helper alone, not from the test: the rest of the calling
// callback still runs. It has to be called from inside an OnModal callback, while the dialog
// exists.
template <class T>
void ExpectScreen(vcl::TCustomForm& dialog, const std::string& caption, const std::string& code) {
  auto* screen = dynamic_cast<T*>(&dialog);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Caption(), caption);
  EXPECT_EQ(screen->lblCodTela.Caption(), code);
  EXPECT_EQ(screen->WindowState(), vcl::TWindowState::wsNormal);
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::TCursor::crDefault) << "used under the normal cursor";
}

TEST_F(CompositionTest, CommandsOpenTheDialogsWithWhatTheyRead) {
  TfrmCompPrecoProd& form = Launch();
  // Chosen before the load, because the later dialogs must receive it: index 1 reaches the
  // calculation as stCdTipoCusto "02" and the history as tipo_custo "02".
  user.Select(*form.cbbTipoCust, 1);
  Load(form);
  // Rows count from 0, so row 3 is product "0000000004", the code the formula editor and the
  // history are expected to get.
  Product(form, 3);

  // The checks sit in a callback, and a dialog that never opened would skip them silently. The
  // counter, and the flags further down, turn that into a failure.
  int calculations = 0;
  const auto calculation = [&](vcl::TCustomForm& dialog) {
    ++calculations;
    ExpectScreen<Cli_ped05908::TfrmCalcPrecProd>(dialog, "Cálculo do Preço do Produto",
                                                 "PED05908");
    EXPECT_EQ(Cli_ped05908::frmCalcPrecProd, &dialog);
    EXPECT_TRUE(Cli_ped05908::boStCriado);
    EXPECT_EQ(Cli_ped05908::stCdFilial, "0001");
    EXPECT_EQ(Cli_ped05908::stCdTipoCusto, "02");
    EXPECT_TRUE(Cli_ped05908::oleDados.IsNull());
  };
  user.OnModal("frmCalcPrecProd", calculation);
  user.Click(*form.sbtCalcPrec);
  // The handler is registered again ahead of the second command, so the button and Ctrl+R are held
  // to the same checks and the count ends at 2.
  user.OnModal("frmCalcPrecProd", calculation);
  user.ShortCut('R', vcl::ssCtrl);
  EXPECT_EQ(calculations, 2);
  // Closed: the next command creates it again.
  EXPECT_FALSE(Cli_ped05908::boStCriado);
  EXPECT_EQ(Cli_ped05908::frmCalcPrecProd, nullptr);

  int registrations = 0;
  user.OnModal("frmCadPercentual", [&](vcl::TCustomForm& dialog) {
    ++registrations;
    ExpectScreen<Cli_ped05907::TfrmCadPercentual>(dialog, "Cadastramento Automático", "PED05907");
    EXPECT_EQ(Cli_ped05907::frmCadPercentual, &dialog);
  });
  user.Click(*form.sbtCadAutomatico);
  user.OnModal("frmCadPercentual", [&](vcl::TCustomForm&) { ++registrations; });
  user.ShortCut('A', vcl::ssCtrl);
  EXPECT_EQ(registrations, 2);
  EXPECT_EQ(Cli_ped05907::frmCadPercentual, nullptr);

  bool formula = false;
  user.OnModal("frmFormCalcPreco", [&](vcl::TCustomForm& dialog) {
    formula = true;
    ExpectScreen<Cli_ped05909::TfrmFormCalcPreco>(dialog, "Fórmula de Cálculo do Preço",
                                                  "PED05909");
    // The product code lives in a global of the editor's unit, so it is read while the editor is
    // open; after the close it is expected to be empty again.
    EXPECT_EQ(Cli_ped05909::stCdProduto, "0000000004");
  });
  user.Click(*form.sbtFormCalcPrec);
  EXPECT_TRUE(formula);

  // The additions: the current product's history, the runs on record.
  bool history = false;
  user.OnModal("frmHistPreco", [&](vcl::TCustomForm& dialog) {
    history = true;
    ExpectScreen<Cli_ped05912::TfrmHistPreco>(dialog, "Histórico de Preços", "PED05912");
    const unit::HistoricoPreco& h = Cli_ped05912::frmHistPreco->Historico();
    // The four keys are joined into one string so that a mismatch shows them together.
    EXPECT_EQ(h.filial + " " + h.produto + " " + h.arvore + " " + h.tipo_custo, "0001 0000000004 1010004 02");
  });
  user.ShortCut('H', vcl::ssCtrl);
  EXPECT_TRUE(history);
  EXPECT_EQ(Cli_ped05912::frmHistPreco, nullptr);
  bool runs = false;
  user.OnModal("frmCalcRealizados", [&](vcl::TCustomForm& dialog) {
    runs = true;
    ExpectScreen<Cli_ped05913::TfrmCalcRealizados>(dialog, "Cálculos Realizados", "PED05913");
  });
  // Function key codes are consecutive, so VK_F1 + 10 is F11.
  user.ShortCut(vcl::VK_F1 + 10, 0);
  EXPECT_TRUE(runs);
  EXPECT_EQ(Cli_ped05909::stCdProduto, "");  // emptied when the editor closes
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::TCursor::crDefault);
  EXPECT_TRUE(form.Active());

  // Printing does nothing and stays disabled.
  EXPECT_FALSE(form.sbtImprimir.Enabled());
}

// Busy while a dialog is made and shown, the normal cursor while it is used, and what was there
// before once it has closed; then the composition screen has the focus back where it was.
TEST_F(CompositionTest, EveryDialogIsBusyUntilItShowsAndThenUsedUnderTheNormalCursor) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  // Puts the focus on a known control first; the check after each dialog needs one to return to.
  user.Focus(*form.dbgItens);
  using vcl::TCursor;
  // Held by reference, so the entries that later commands add are seen through it. Each call of
  // open notes the length beforehand and compares just what was added after that.
  const auto& history = user.Backend().CursorHistory();
  // The last two entries are equal because the cursor was normal before the command too: closing
  // sets it back even though the value does not change.
  const std::vector<TCursor> expected{TCursor::crHourGlass, TCursor::crDefault, TCursor::crDefault};
  const auto open = [&](const char* dialog, const std::function<void()>& command) {
    SCOPED_TRACE(dialog);
    const std::size_t from = history.size();
    bool used_normal = false;
    // Stays false both when the cursor was wrong and when the dialog never opened, so the one flag
    // covers the two failures.
    user.OnModal(dialog, [&](vcl::TCustomForm&) { used_normal = user.Cursor() == TCursor::crDefault; });
    command();
    EXPECT_TRUE(used_normal);
    EXPECT_EQ(std::vector<TCursor>(history.begin() + static_cast<std::ptrdiff_t>(from), history.end()),
              expected);
    EXPECT_EQ(user.Cursor(), TCursor::crDefault);
    // The composition screen is active again, the renderer told where its focus is.
    EXPECT_TRUE(form.Active());
    const auto focus = user.Backend().LastFocus();
    // The lines below dereference focus, so the lambda has to stop here when there is none.
    ASSERT_TRUE(focus.has_value());
    EXPECT_EQ(focus->Form, &form);
    EXPECT_EQ(focus->Control, form.ActiveControl());
    // Without this, the comparison above would also pass with no focused control on either side.
    EXPECT_NE(focus->Control, nullptr);
  };
  open("frmCadPercentual", [&] { user.Click(*form.sbtCadAutomatico); });
  open("frmCalcPrecProd", [&] { user.Click(*form.sbtCalcPrec); });
  open("frmFormCalcPreco", [&] { user.Click(*form.sbtFormCalcPrec); });
  open("frmHistPreco", [&] { user.Click(*form.sbtHistPreco); });
  open("frmCalcRealizados", [&] { user.ShortCut(vcl::VK_F1 + 10, 0); });
  // No command of the composition screen is used for this one: CriaErros is called directly, with
  // a packet that has its fields but no rows, and the report must still open.
  open("frmPrecoNegativo", [&] {
    vcl::TDataPacket erros;
    erros.Fields = {{"CDPRODUTO", vcl::TFieldType::String, 10}, {"CDARVPROD", vcl::TFieldType::String, 20},
                    {"NMPRODUTO", vcl::TFieldType::String, 50}, {"VRITEPREBASE", vcl::TFieldType::Float, 0},
                    {"IDERRO", vcl::TFieldType::String, 1}};
    vcl::Dispatch([&] { Cli_ped05910::CriaErros(vcl::PacketToVariant(erros)); });
  });
}

TEST_F(CompositionTest, ErrorReportKeepsACopyOfThePacketItIsGiven) {
  vcl::TDataPacket failed;
  failed.Fields = {{"CDPRODUTO", vcl::TFieldType::String, 10}, {"CDARVPROD", vcl::TFieldType::String, 20},
                   {"NMPRODUTO", vcl::TFieldType::String, 50}, {"VRITEPREBASE", vcl::TFieldType::Float, 0},
                   {"IDERRO", vcl::TFieldType::String, 1}};
  const vcl::Variant packet = vcl::PacketToVariant(failed);
  bool shown = false;
  user.OnModal("frmPrecoNegativo", [&](vcl::TCustomForm& dialog) {
    shown = true;
    ExpectScreen<Cli_ped05910::TfrmPrecoNegativo>(dialog, "Aviso", "PED059010");
    EXPECT_TRUE(Cli_ped05910::boStCriado);
    // Compared while the report is open, with the very Variant that was handed to CriaErros.
    EXPECT_EQ(Cli_ped05910::oleErro, packet);
  });
  vcl::Dispatch([&] { Cli_ped05910::CriaErros(packet); });
  EXPECT_TRUE(shown);
  EXPECT_FALSE(Cli_ped05910::boStCriado);
  EXPECT_EQ(Cli_ped05910::frmPrecoNegativo, nullptr);
}

// Adds nothing to the fixture. A googletest suite takes its name from the fixture class, so the
// subclass groups these tests under a name of their own.
class SideCommandsTest : public CompositionTest {};

TEST_F(SideCommandsTest, TheFormulaEditorReloadsTheCompositionAndTheCalculationDoesNot) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  Product(form, 3);
  user.Focus(*form.dbgItens);
  // What a screen stores while it is open.
  const auto store = [this](const std::string& formula) {
    *Db() << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = :d WHERE CDFILIAL = '0001' AND "
             "CDPRODUTO = '0000000004' AND CDFATPRECO = '001'",
        soci::use(formula);
  };

  // The row is changed in the database behind the open dialog, so the composition screen shows the
  // new formula only if it reads again. The two writes differ, PC*2 here and PC*3 for the editor,
  // so the text on the screen tells which of them was read.
  user.OnModal("frmCalcPrecProd", [&](vcl::TCustomForm& dialog) {
    store("PC*2+MO+FR");
    dialog.Close();
  });
  user.ShortCut('R', vcl::ssCtrl);
  EXPECT_EQ(form.dbeDsFrmCalcPrec->Text(), "PC+MO+FR") << "not reloaded";

  user.OnModal("frmFormCalcPreco", [&](vcl::TCustomForm& dialog) {
    EXPECT_EQ(Cli_ped05909::stCdProduto, "0000000004");
    store("PC*3+MO+FR");
    dialog.Close();
  });
  user.Click(*form.sbtFormCalcPrec);
  // The reload has to come back to the product that was current, not to the first one, with its
  // two items loaded.
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000004");
  EXPECT_EQ(form.dbeDsFrmCalcPrec->Text(), "PC*3+MO+FR");
  EXPECT_EQ(form.cdsItens.RecordCount(), 2);
  EXPECT_TRUE(user.Messages().empty());
}

// The editor's close reloads the lists: the item being inserted or changed is posted first, as
// leaving its row would post it, and a refused post keeps the editor closed.
TEST_F(SideCommandsTest, TheItemBeingEditedIsPostedBeforeTheFormulaEditorOpens) {
  using vcl::TDataSetState;
  // One way of leaving an item unposted, how the command is given, and whether the editor may open
  // after it.
  struct Case {
    std::string name;
    bool insert;        // a new item 003, else the first item changed
    std::string typed;  // the percentage ("" types nothing: an untouched new row)
    bool by_key;        // F7, else the button
    bool opens;
  };
  const Case cases[] = {
      {"new item", true, "7", true, true},
      {"changed item", false, "17", false, true},
      {"refused new item", true, "0", true, false},
      {"untouched new row", true, "", false, true},
  };
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  // Serves as the row from 0 and, once incremented, as the product code from 1: the first case
  // selects row 0 and then expects "0000000001".
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A product of its own for each case.
    Product(form, row);
    char code[16];
    std::snprintf(code, sizeof(code), "%010d", ++row);
    const std::string product = code;
    // Stored gives lines such as "001=17", item code and percentage. The expectation starts from
    // what is in the database now and is altered just where the case should change it.
    std::vector<std::string> expected = Stored(product);
    ASSERT_EQ(expected.size(), 2u);
    user.Focus(*form.dbgItens);
    if (c.insert) {
      user.Click(form.sbtIncluir);
      if (!c.typed.empty()) {
        // RecNo counts from 1 and grid rows from 0, hence the subtraction.
        user.SelectCell(*form.dbgItens, form.cdsItens.RecNo() - 1, kCodigo);
        // A bare 3 is enough: the code is expected as "003", both in storage and in the field.
        user.TypeInCell(*form.dbgItens, "3");
        user.GridKey(*form.dbgItens, vcl::VK_TAB);  // past the name
        user.GridKey(*form.dbgItens, vcl::VK_TAB);
        user.TypeInCell(*form.dbgItens, c.typed);  // still in the cell's editor
        // A refused item never reaches the database, so its case keeps the two lines it started
        // with, as does the untouched row.
        if (c.opens) expected.push_back("003=" + c.typed);
      }
    } else {
      user.SelectCell(*form.dbgItens, 0, kPercentual);
      user.TypeInCell(*form.dbgItens, c.typed);
      expected.front() = "001=" + c.typed;
    }
    // With a disabled button nothing would open, and the refused case could then pass for the
    // wrong reason.
    ASSERT_TRUE(form.sbtFormCalcPrec->Enabled());

    bool opened = false;
    if (c.opens) {
      user.OnModal("frmFormCalcPreco", [&](vcl::TCustomForm& dialog) {
        opened = true;
        // Reading the database from inside the dialog proves the order: a post made only at the
        // close would pass the check after the command but fail this one.
        EXPECT_EQ(Stored(product), expected) << "stored before the editor shows";
        dialog.Close();
      });
    } else {
      // The refused case types 0, just below the accepted range of 1 to 100.
      user.ExpectMessage(vcl::TMsgDlgType::mtError, "Percentual deve estar entre 1% e 100%.");
    }
    if (c.by_key) {
      // VK_F1 + 6 is F7.
      user.ShortCut(vcl::VK_F1 + 6, 0);
    } else {
      user.Click(*form.sbtFormCalcPrec);
    }
    EXPECT_EQ(opened, c.opens);
    EXPECT_EQ(Stored(product), expected);
    if (c.opens) {
      EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), product);
      EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsBrowse);
      // Three items after the new one, two after the change, and two for the untouched row, which
      // is dropped instead of posted.
      EXPECT_EQ(form.cdsItens.RecordCount(), static_cast<int>(expected.size()));
    } else {
      // Refused as leaving the row refuses it: the new item stays as typed.
      EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsInsert);
      EXPECT_EQ(form.cdsItensCDITFORPRECO->AsString(), "003");
      // Drops the refused insert; left pending, it would be in the way when the next case changes
      // the product.
      user.Click(form.sbtCancelar);
    }
  }
}

class KeyboardTest : public CompositionTest {};

TEST_F(KeyboardTest, TheFormulaEditorHasAMenuEntryAndF7WhenItsButtonIsEnabled) {
  TfrmCompPrecoProd& form = Launch();
  EXPECT_EQ(form.mnuFormCalcPrec->Parent(), &form.mnuManutencao);
  EXPECT_EQ(form.sbtFormCalcPrec->KeyHint(), "F7");
  // Compares the menu entry with the button instead of with a fixed value, so the two may not
  // drift apart in any of the three situations tried below.
  const auto same = [&](const char* when) {
    EXPECT_EQ(form.mnuFormCalcPrec->Enabled(), form.sbtFormCalcPrec->Enabled()) << when;
  };
  same("no products yet");
  Load(form);
  same("a product with items");
  ASSERT_TRUE(form.sbtFormCalcPrec->Enabled());
  int opened = 0;
  // Registered for one opening with F7; the press on the product without items, further down, must
  // not open a second.
  user.OnModal("frmFormCalcPreco", [&](vcl::TCustomForm&) {
    ++opened;
    EXPECT_EQ(Cli_ped05909::stCdProduto, "0000000001");
  });
  user.ShortCut(vcl::VK_F1 + 6, 0);
  EXPECT_EQ(opened, 1);

  Product(form, 26);  // beyond the products that have a composition
  ASSERT_TRUE(form.cdsItens.IsEmpty());
  same("a product without items");
  EXPECT_FALSE(form.mnuFormCalcPrec->Enabled());
  // The shortcut must respect the disabled state: the count stays at 1 from the earlier press.
  user.ShortCut(vcl::VK_F1 + 6, 0);
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace screen_testing
