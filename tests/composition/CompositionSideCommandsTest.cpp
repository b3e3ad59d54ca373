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

}  // namespace
}  // namespace screen_testing
