// The commands that open the other screens: when each is enabled, and the item being edited
// when the product changes.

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
