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
      // Characters, not bytes: an abbreviation's second letter may lie outside ASCII.
      {"MO+FR+MÃ+PC", "ok", {"MO", "FR", "MÃ"}},
      {"(PC+MÃ)/MO*FR", "ok", {"MO", "FR", "MÃ"}},
      {"PC+MO+FR", not_all, {"MO", "FR", "MÃ"}},
      {"PC+mã+MO+FR+MÃ", "ok", {"MO", "FR", "MÃ"}},  // case ignored outside ASCII too
      {"PC+MÃ2+MO+FR", invalid, {"MO", "FR", "MÃ"}},
      {"PC+MO+FR+Mé", unknown, {"MO", "FR", "MÃ"}},
      {"PC+MO+FR+Ã+MÃ", unknown, {"MO", "FR", "MÃ"}},  // "MÃ" with its M erased, as "C" is of "PC"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.text, c.items), c.expected) << c.text;
  }
}

// What the server stores as a product's formula, and what it lets an item carry: the editor's
// checks as the price run reads them.
TEST(FormulaRules, StoredAndReadableFormulas) {
  const std::vector<std::string> items = {"MO", "FR", "MÃ"};
  const auto text = [](std::optional<pricing::FormulaFault> fault) {
    return fault ? std::string(FormulaFaultText(*fault)) : std::string("ok");
  };
  const std::string invalid = "Fórmula inválida.";
  const std::string unknown = "Item de Composição não cadastrado.";
  const std::string no_cost = "O preço do produto deve ser utilizado na fórmula.";
  const std::string not_all = "Todos os itens de composição devem ser utilizados na fórmula.";
  const struct {
    const char* text;
    std::string stored, readable;
  } cases[] = {
      {"MO+FR+MÃ+PC", "ok", "ok"},
      {"PC+MO+FR", not_all, "ok"},  // an item that the formula does not name yet
      {"MO+FR+MÃ", no_cost, "ok"},
      {"PC+MO", not_all, "ok"},
      {"PC*1.5+MO+FR+MÃ", invalid, invalid},  // no point in the editor
      {"PC + MO+FR+MÃ", invalid, invalid},
      {"PC+MO+FR+MÃ+é", invalid, invalid},  // outside ASCII only within an item
      {"PC+MO+FR+MÃ+mo", unknown, unknown},  // the price run reads exact case
      {"PC+MO+FR+MÃ+mã", unknown, unknown},
      {"PC+MO+FR+MÃ+XY", unknown, unknown},
      {"PC+MO+FR+MÃ+", invalid, invalid},
      {"", no_cost, invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(pricing::CheckStoredFormula(c.text, items)), c.stored) << c.text;
    EXPECT_EQ(text(pricing::CheckReadableFormula(c.text, items)), c.readable) << c.text;
  }
}

}  // namespace
