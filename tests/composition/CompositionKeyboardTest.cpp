// The composition screen from the keyboard alone: the searches and a new item row.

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

}  // namespace
}  // namespace screen_testing
