// What the items grid shows and what the commands offer after each reload of the items, and
// the item code typed into its cell.

#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

using vcl::TDataSetState;
using vcl::TModalResult;
using vcl::TMsgDlgType;

// The commands that depend on whether the product has items, with the items grid focused.
struct ItemCommands {
  bool incluir, alterar, excluir, verificar, form_calc;
};

void ExpectCommands(TfrmCompPrecoProd& form, const ItemCommands& e) {
  EXPECT_EQ(form.sbtIncluir.Enabled(), e.incluir);
  EXPECT_EQ(form.sbtAlterar.Enabled(), e.alterar);
  EXPECT_EQ(form.mnuAlterar.Enabled(), e.alterar);
  EXPECT_EQ(form.sbtExcluir.Enabled(), e.excluir);
  EXPECT_EQ(form.sbtVerificar.Enabled(), e.verificar);
  EXPECT_EQ(form.sbtFormCalcPrec->Enabled(), e.form_calc);
}

constexpr ItemCommands kWithItems{true, true, true, true, true};
constexpr ItemCommands kWithoutItems{true, false, false, false, false};

TEST_F(CompositionTest, TheFormulaButtonFollowsTheItemsOfEveryProductMovedTo) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  ASSERT_TRUE(form.sbtFormCalcPrec->Enabled());
  // Products 26 to 30 have no items; the product grid keeps the focus all along.
  const std::pair<int, bool> moves[] = {{27, false}, {28, false}, {1, true}, {29, false}, {0, true}};
  for (const auto& [row, has_items] : moves) {
    SCOPED_TRACE("product row " + std::to_string(row));
    Product(form, row);
    ASSERT_EQ(form.cdsItens.IsEmpty(), !has_items);
    EXPECT_EQ(form.sbtFormCalcPrec->Enabled(), has_items);
  }
}

TEST_F(CompositionTest, RefreshAfterTheItemsWentElsewhereLeavesOnlyInsert) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  user.Focus(*form.dbgItens);
  ExpectCommands(form, kWithItems);

  *Db() << "DELETE FROM FORMPRECOPCIO WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000001'";
  user.Click(form.sbtVerificar);
  ASSERT_TRUE(form.cdsItens.IsEmpty());
  ExpectCommands(form, kWithoutItems);
}

TEST_F(CompositionTest, DeletingTheLastItemLeavesNothingToChange) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  user.Focus(*form.dbgItens);
  // The first delete erases the product's formula; the second one takes the base delete.
  user.ExpectMessage(TMsgDlgType::mtConfirmation,
                     "Ao deletar o item a fórmula será apagada. Deseja prosseguir?",
                     TModalResult::mrYes);
  user.Click(form.sbtExcluir);
  ExpectCommands(form, {true, true, true, true, true});
  user.ExpectMessage(TMsgDlgType::mtConfirmation, "Confirma exclusão?", TModalResult::mrYes);
  user.Click(form.sbtExcluir);
  ASSERT_TRUE(form.cdsItens.IsEmpty());
  ExpectCommands(form, kWithoutItems);

  // Nothing left to change: the edit command does not turn into an insert.
  user.Click(form.sbtAlterar);
  EXPECT_EQ(form.cdsItens.State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(form.cdsItens.IsEmpty());
}

TEST_F(CompositionTest, TheItemCodeCellTakesDigitsOnly) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  user.Focus(*form.dbgItens);
  user.Click(form.sbtIncluir);
  user.SelectCell(*form.dbgItens, form.cdsItens.RecNo() - 1, kCodigo);
  user.TypeInCell(*form.dbgItens, "ab");
  EXPECT_FALSE(form.dbgItens->EditorMode());
  EXPECT_TRUE(form.cdsItensCDITFORPRECO->IsNull());

  user.TypeInCell(*form.dbgItens, "x5-");
  EXPECT_EQ(form.dbgItens->EditorText(), "5  ");
  // Leaving the column runs the item check on the digits alone.
  user.GridKey(*form.dbgItens, vcl::VK_TAB);
  EXPECT_TRUE(user.Messages().empty());
  EXPECT_EQ(form.cdsItensCDITFORPRECO->AsString(), "005");
  EXPECT_EQ(form.cdsItensNMITFORPRECO->AsString(), "Margem de Lucro");
  EXPECT_EQ(form.dbgItens->SelectedField(), form.cdsItensNMITFORPRECO);
  user.Click(form.sbtCancelar);
}

}  // namespace
}  // namespace screen_testing
