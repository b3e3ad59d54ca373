// The commands that open the dialogs, what each dialog is given, and the dialogs' own lifetime.

#include "calculation/Cli_ped05908.h"
#include "error_report/Cli_ped05910.h"
#include "formula/Cli_ped05909.h"
#include "registration/Cli_ped05907.h"
#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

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
  user.Select(*form.cbbTipoCust, 1);
  Load(form);
  Product(form, 3);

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
    EXPECT_EQ(Cli_ped05909::stCdProduto, "0000000004");
  });
  user.Click(*form.sbtFormCalcPrec);
  EXPECT_TRUE(formula);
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
  user.Focus(*form.dbgItens);
  using vcl::TCursor;
  const auto& history = user.Backend().CursorHistory();
  const std::vector<TCursor> expected{TCursor::crHourGlass, TCursor::crDefault, TCursor::crDefault};
  const auto open = [&](const char* dialog, const std::function<void()>& command) {
    SCOPED_TRACE(dialog);
    const std::size_t from = history.size();
    bool used_normal = false;
    user.OnModal(dialog, [&](vcl::TCustomForm&) { used_normal = user.Cursor() == TCursor::crDefault; });
    command();
    EXPECT_TRUE(used_normal);
    EXPECT_EQ(std::vector<TCursor>(history.begin() + static_cast<std::ptrdiff_t>(from), history.end()),
              expected);
    EXPECT_EQ(user.Cursor(), TCursor::crDefault);
    // The composition screen is active again, the renderer told where its focus is.
    EXPECT_TRUE(form.Active());
    const auto focus = user.Backend().LastFocus();
    ASSERT_TRUE(focus.has_value());
    EXPECT_EQ(focus->Form, &form);
    EXPECT_EQ(focus->Control, form.ActiveControl());
    EXPECT_NE(focus->Control, nullptr);
  };
  open("frmCadPercentual", [&] { user.Click(*form.sbtCadAutomatico); });
  open("frmCalcPrecProd", [&] { user.Click(*form.sbtCalcPrec); });
  open("frmFormCalcPreco", [&] { user.Click(*form.sbtFormCalcPrec); });
  open("frmPrecoNegativo", [&] {
    vcl::TDataPacket erros;
    erros.Fields = {{"CDPRODUTO", vcl::TFieldType::String, 10}, {"CDARVPROD", vcl::TFieldType::String, 20},
                    {"NMPRODUTO", vcl::TFieldType::String, 50}, {"VRITEPREBASE", vcl::TFieldType::Float, 0},
                    {"IDERRO", vcl::TFieldType::String, 1}};
    vcl::Dispatch([&] { Cli_ped05910::CriaErros(vcl::PacketToVariant(erros)); });
  });
}

TEST_F(CompositionTest, ReloadAfterAnotherScreenReturnsToTheProduct) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  Product(form, 3);
  // What a dialog stored meanwhile.
  *Db() << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
           "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) "
           "VALUES ('0001', '0000000004', '001', '004', 1.5, 'PC+MO+FR+EM', 900)";
  vcl::Dispatch([&] { form.RecarregaProdutos(); });
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000004");
  EXPECT_EQ(form.cdsItens.RecordCount(), 3);

  // A product no longer listed leaves the first one current.
  *Db() << "DELETE FROM CUSTOPRODUTO WHERE CDPRODUTO = '0000000004'";
  vcl::Dispatch([&] { form.RecarregaProdutos(); });
  EXPECT_EQ(form.cdsProduto.RecordCount(), 29);
  EXPECT_EQ(form.cdsProduto.RecNo(), 1);
  EXPECT_TRUE(user.Messages().empty());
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
    EXPECT_EQ(Cli_ped05910::oleErro, packet);
  });
  vcl::Dispatch([&] { Cli_ped05910::CriaErros(packet); });
  EXPECT_TRUE(shown);
  EXPECT_FALSE(Cli_ped05910::boStCriado);
  EXPECT_EQ(Cli_ped05910::frmPrecoNegativo, nullptr);
}

TEST_F(CompositionTest, ListLaunchPresetsTheBranchsCostType) {
  struct Case {
    std::string branch, branch_name;
    int index;
    std::string code;
    int number;
  };
  // 0002 presets "Custo Médio", the second entry; 0003 has no preset: no selection.
  const Case cases[] = {{"0002", "Filial Centro", 1, "02", 2}, {"0003", "Filial Norte", -1, "", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    Login login;
    login.branch = c.branch;
    login.branch_name = c.branch_name;
    Session(login);
    user.ExpectMessage(vcl::TMsgDlgType::mtError, "Fator de Ajuste deve ser informado.");
    TfrmCompPrecoProd& form = Launch(vcl::VarArrayOf({vcl::Variant("0000000001")}));
    EXPECT_EQ(form.cbbTipoCust->ItemIndex(), c.index);
    EXPECT_EQ(form.stCdTpCusto, c.code);
    // The number describes the preset selection, not the first entry chosen before it.
    EXPECT_EQ(Cli_ped05906::inTpCusto, c.number);
    user.Click(form.sbtFechar);
  }
}

}  // namespace
}  // namespace screen_testing
