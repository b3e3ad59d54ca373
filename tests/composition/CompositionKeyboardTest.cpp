// The composition screen from the keyboard alone: the searches, a new item row, the formula
// editor's entry and key.

#include "formula/Cli_ped05909.h"
#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

class KeyboardTest : public CompositionTest {};

TEST_F(KeyboardTest, F12OpensTheSearchOfTheFieldOrCell) {
  TfrmCompPrecoProd& form = Launch();
  user.Focus(*form.medCdFilial);
  user.PickNextWhere("CDFILIAL", "0002");
  user.Key(vcl::kSearchKey);
  EXPECT_EQ(form.medCdFilial->Text(), "0002");

  user.Focus(*form.medCdFatAjuste);
  user.PickNextWhere("SGFATPRECO", "VAR");
  user.Key(vcl::kSearchKey);
  EXPECT_EQ(form.medCdFatAjuste->Text(), "VAR");

  user.SetText(*form.medCdFilial, "0001");
  Load(form);
  user.Focus(*form.dbgItens);
  user.SelectCell(*form.dbgItens, 0, kPercentual);
  user.Key(vcl::VK_F2);  // Incluir: the new row starts in the code, with its search
  EXPECT_EQ(form.dbgItens->SelectedField(), form.cdsItensCDITFORPRECO);
  user.PickNextWhere("CDITFORPRECO", "004");
  user.Key(vcl::kSearchKey);
  EXPECT_EQ(form.cdsItensCDITFORPRECO->AsString(), "004");
  EXPECT_EQ(form.cdsItensNMITFORPRECO->AsString(), "Embalagem");

  std::vector<std::string> titles;
  for (const auto& pick : user.Backend().Picks()) titles.push_back(pick.Title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Filial", "Fator de Ajuste", "Itens para Composição de Preço."}));
}

TEST_F(KeyboardTest, TheFormulaEditorHasAMenuEntryAndF7WhenItsButtonIsEnabled) {
  TfrmCompPrecoProd& form = Launch();
  EXPECT_EQ(form.mnuFormCalcPrec->Parent(), &form.mnuManutencao);
  EXPECT_EQ(form.sbtFormCalcPrec->KeyHint(), "F7");
  const auto same = [&](const char* when) {
    EXPECT_EQ(form.mnuFormCalcPrec->Enabled(), form.sbtFormCalcPrec->Enabled()) << when;
  };
  same("no products yet");
  Load(form);
  same("a product with items");
  ASSERT_TRUE(form.sbtFormCalcPrec->Enabled());
  int opened = 0;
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
  user.ShortCut(vcl::VK_F1 + 6, 0);
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace screen_testing
