// The commands that open the other screens: when each is enabled, and which screens make the
// composition screen reload afterwards.

#include "calculation/Cli_ped05908.h"
#include "formula/Cli_ped05909.h"
#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

struct SideState {
  bool calculation, registration, formula;
  friend bool operator==(const SideState&, const SideState&) = default;
};

std::ostream& operator<<(std::ostream& out, const SideState& s) {
  return out << "{calc " << s.calculation << ", cad " << s.registration << ", fx " << s.formula << "}";
}

class SideCommandsTest : public CompositionTest {
 protected:
  // The enabled states; the menu entries must copy their buttons, and printing is never offered.
  static SideState State(TfrmCompPrecoProd& form) {
    EXPECT_EQ(form.mnuCalcPrec->Enabled(), form.sbtCalcPrec->Enabled());
    EXPECT_EQ(form.mnuCadAuto->Enabled(), form.sbtCadAutomatico->Enabled());
    EXPECT_FALSE(form.sbtImprimir.Enabled());
    EXPECT_FALSE(form.mnuListagem.Enabled());
    return {form.sbtCalcPrec->Enabled(), form.sbtCadAutomatico->Enabled(),
            form.sbtFormCalcPrec->Enabled()};
  }

  // Ctrl+R and Ctrl+A while their commands are disabled: no screen opens (an unscripted one
  // would fail the test).
  void ShortcutsOpenNothing() {
    user.ShortCut('R', vcl::ssCtrl);
    user.ShortCut('A', vcl::ssCtrl);
    EXPECT_TRUE(user.Backend().ModalForms().empty());
  }
};

TEST_F(SideCommandsTest, EnabledByTheListAndTheEditState) {
  TfrmCompPrecoProd& form = Launch();
  EXPECT_EQ(State(form), (SideState{true, true, false})) << "no product yet";
  Load(form);
  Product(form, 0);
  user.Focus(*form.dbgItens);
  EXPECT_EQ(State(form), (SideState{true, true, true}));

  // While an item is inserted the other screens stay closed; the formula follows P and I.
  user.Click(form.sbtIncluir);
  ASSERT_EQ(form.cdsItens.State(), vcl::TDataSetState::dsInsert);
  EXPECT_EQ(State(form), (SideState{false, false, true}));
  ShortcutsOpenNothing();
  user.Click(form.sbtCancelar);
  EXPECT_EQ(State(form), (SideState{true, true, true}));

  // Product 26 has no items: no formula to edit.
  Product(form, 25);
  user.Focus(*form.dbgItens);
  EXPECT_EQ(State(form), (SideState{true, true, false}));
  user.Click(*form.sbtFormCalcPrec);
  EXPECT_TRUE(user.Backend().ModalForms().empty());
}

TEST_F(SideCommandsTest, ALaunchWithAProductListKeepsTheOtherScreensClosed) {
  user.ExpectMessage(vcl::TMsgDlgType::mtError, "Fator de Ajuste deve ser informado.");
  TfrmCompPrecoProd& form = Launch(vcl::VarArrayOf({vcl::Variant("0000000001,0000000002")}));
  EXPECT_EQ(State(form), (SideState{false, false, false}));
  Load(form);
  ASSERT_EQ(form.cdsProduto.RecordCount(), 2);
  user.Focus(*form.dbgItens);
  EXPECT_EQ(State(form), (SideState{false, false, true}));
  ShortcutsOpenNothing();
}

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
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000004");
  EXPECT_EQ(form.dbeDsFrmCalcPrec->Text(), "PC*3+MO+FR");
  EXPECT_EQ(form.cdsItens.RecordCount(), 2);
  EXPECT_TRUE(user.Messages().empty());
}

// The editor's close reloads the lists: the item being inserted or changed is posted first, as
// leaving its row would post it, and a refused post keeps the editor closed.
TEST_F(SideCommandsTest, TheItemBeingEditedIsPostedBeforeTheFormulaEditorOpens) {
  using vcl::TDataSetState;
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
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A product of its own for each case.
    Product(form, row);
    char code[16];
    std::snprintf(code, sizeof(code), "%010d", ++row);
    const std::string product = code;
    std::vector<std::string> expected = Stored(product);
    ASSERT_EQ(expected.size(), 2u);
    user.Focus(*form.dbgItens);
    if (c.insert) {
      user.Click(form.sbtIncluir);
      if (!c.typed.empty()) {
        user.SelectCell(*form.dbgItens, form.cdsItens.RecNo() - 1, kCodigo);
        user.TypeInCell(*form.dbgItens, "3");
        user.GridKey(*form.dbgItens, vcl::VK_TAB);  // past the name
        user.GridKey(*form.dbgItens, vcl::VK_TAB);
        user.TypeInCell(*form.dbgItens, c.typed);  // still in the cell's editor
        if (c.opens) expected.push_back("003=" + c.typed);
      }
    } else {
      user.SelectCell(*form.dbgItens, 0, kPercentual);
      user.TypeInCell(*form.dbgItens, c.typed);
      expected.front() = "001=" + c.typed;
    }
    ASSERT_TRUE(form.sbtFormCalcPrec->Enabled());

    bool opened = false;
    if (c.opens) {
      user.OnModal("frmFormCalcPreco", [&](vcl::TCustomForm& dialog) {
        opened = true;
        EXPECT_EQ(Stored(product), expected) << "stored before the editor shows";
        dialog.Close();
      });
    } else {
      user.ExpectMessage(vcl::TMsgDlgType::mtError, "Percentual deve estar entre 1% e 100%.");
    }
    if (c.by_key) {
      user.ShortCut(vcl::VK_F1 + 6, 0);
    } else {
      user.Click(*form.sbtFormCalcPrec);
    }
    EXPECT_EQ(opened, c.opens);
    EXPECT_EQ(Stored(product), expected);
    if (c.opens) {
      EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), product);
      EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsBrowse);
      EXPECT_EQ(form.cdsItens.RecordCount(), static_cast<int>(expected.size()));
    } else {
      // Refused as leaving the row refuses it: the new item stays as typed.
      EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsInsert);
      EXPECT_EQ(form.cdsItensCDITFORPRECO->AsString(), "003");
      user.Click(form.sbtCancelar);
    }
  }
}

// Another product's items replace the shown ones: the pending item is saved first, or the move
// is refused with the post's message and the item stays as typed.
TEST_F(SideCommandsTest, MovingToAnotherProductPostsTheItemBeingEdited) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  const auto type_new = [&](const std::string& percent) {
    user.Focus(*form.dbgItens);
    user.Click(form.sbtIncluir);
    user.SelectCell(*form.dbgItens, form.cdsItens.RecNo() - 1, kCodigo);
    user.TypeInCell(*form.dbgItens, "3");
    user.GridKey(*form.dbgItens, vcl::VK_TAB);
    user.GridKey(*form.dbgItens, vcl::VK_TAB);
    user.TypeInCell(*form.dbgItens, percent);
  };
  type_new("0");
  user.ExpectMessage(vcl::TMsgDlgType::mtError, "Percentual deve estar entre 1% e 100%.");
  Product(form, 2);
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000001");
  EXPECT_EQ(form.cdsItens.State(), vcl::TDataSetState::dsInsert);
  EXPECT_EQ(form.cdsItensCDITFORPRECO->AsString(), "003");

  user.SelectCell(*form.dbgItens, form.cdsItens.RecNo() - 1, kPercentual);
  user.TypeInCell(*form.dbgItens, "7");
  Product(form, 2);
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000003");
  EXPECT_EQ(Stored("0000000001"), (std::vector<std::string>{"001=10", "002=5", "003=7"}));
}

}  // namespace
}  // namespace screen_testing
