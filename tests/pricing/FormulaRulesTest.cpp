#include "pricing/FormulaRules.h"

#include <gtest/gtest.h>

namespace {

using pricing::CheckFormula;
using pricing::FormulaFaultText;

std::string outcome(std::string_view text, const std::vector<std::string>& items) {
  const auto fault = CheckFormula(text, items);
  return fault ? FormulaFaultText(*fault) : "ok";
}

TEST(FormulaRules, EachFormulaGetsTheFirstFailingRuleOnly) {
  const std::vector<std::string> mo_fr = {"MO", "FR"};
  const std::string invalid = "Fórmula inválida.";
  const std::string unknown = "Item de Composição não cadastrado.";
  const std::string no_cost = "O preço do produto deve ser utilizado na fórmula.";
  const std::string not_all = "Todos os itens de composição devem ser utilizados na fórmula.";
  const struct {
    const char* text;
    std::string expected;
    std::vector<std::string> items;
  } cases[] = {
      {"PC+MO+FR", "ok", mo_fr},
      {"MO+FR+PC", "ok", mo_fr},
      {"(PC+MO)/FR", "ok", mo_fr},
      {"1,5*PC+MO-FR", "ok", mo_fr},
      {"((PC+MO))*(FR-2,25)/PC", "ok", mo_fr},  // repeats and nesting
      {"", no_cost, mo_fr},
      {"PC+MO", not_all, mo_fr},
      {"MO+FR", no_cost, mo_fr},
      {"PC+XY+MO+FR", unknown, mo_fr},
      {"P+MO+FR", unknown, mo_fr},  // "PC" with its C erased
      {"PC+M+MO+FR", unknown, mo_fr},
      {"+PC+MO+FR", invalid, mo_fr},
      {"PC+MO+FR+", invalid, mo_fr},
      {"PC+-MO+FR", invalid, mo_fr},
      {"PC*(-MO)+FR", invalid, mo_fr},
      {"PC+MO+FR()", invalid, mo_fr},
      {"2PC+MO+FR", invalid, mo_fr},
      {"PC2+MO+FR", invalid, mo_fr},
      {"PC(MO+FR)", invalid, mo_fr},
      {"(PC)(MO+FR)", invalid, mo_fr},
      {"1,5,2*PC+MO+FR", invalid, mo_fr},
      {",5*PC+MO+FR", invalid, mo_fr},
      {"PC*5,+MO+FR", invalid, mo_fr},
      {"(PC+MO+FR", invalid, mo_fr},
      {"PC+MO)+(FR", invalid, mo_fr},
      {")PC+MO+FR(", invalid, mo_fr},
      {"PC++XY", invalid, mo_fr},  // the structure rule wins over the item rule
      {"PC*5,(MO+FR)", invalid, mo_fr},
      {"PC+2MO+FR", invalid, mo_fr},
      {"PC+MOFR", invalid, mo_fr},
      // The token walk ignores case; the occurrence rules do not.
      {"pc+MO+FR", no_cost, mo_fr},
      {"PC+mo+FR", not_all, mo_fr},
      {"PC+mo+MO+FR", "ok", mo_fr},
      // Without items even "PC" is unknown.
      {"PC", unknown, {}},
      {"PC-D1", "ok", {"D1"}},  // an abbreviation may end with a digit
      {"PC-D12", invalid, {"D1"}},
      {"PC-MO", not_all, {"MO", ""}},  // an empty abbreviation can never be used
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.text, c.items), c.expected) << c.text;
  }
}

}  // namespace
