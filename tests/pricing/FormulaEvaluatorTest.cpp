#include "pricing/FormulaEvaluator.h"

#include <gtest/gtest.h>

namespace {

using pricing::EvaluateFormula;
using Kind = pricing::FormulaResult::Kind;

TEST(FormulaEvaluator, ValuesPrecedenceAndFailures) {
  const std::map<std::string, double> items = {{"MO", 10}, {"FR", 5}, {"D1", 2}};
  const struct {
    const char* formula;
    Kind kind;
    double value;
  } cases[] = {
      {"PC+MO+FR", Kind::Ok, 115},
      {"PC-MO*2", Kind::Ok, 80},
      {"(PC+MO)*1,5", Kind::Ok, 165},
      {"PC/4/5", Kind::Ok, 5},
      {"PC-D1", Kind::Ok, 98},   // an abbreviation may end with a digit
      {"MO-PC", Kind::Ok, -90},  // negative prices are the caller's to report
      {"PC/(MO-MO)", Kind::DivisionByZero, 0},
      {"PC/0", Kind::DivisionByZero, 0},
      {"PC/0+)", Kind::Invalid, 0},  // a division by zero does not hide what follows it
      {"", Kind::Invalid, 0},
      {" ", Kind::Invalid, 0},
      {"-PC", Kind::Invalid, 0},
      {"PC+", Kind::Invalid, 0},
      {"PC MO", Kind::Invalid, 0},
      {"2PC", Kind::Invalid, 0},
      {"PC()", Kind::Invalid, 0},
      {"()", Kind::Invalid, 0},
      {"((PC)", Kind::Invalid, 0},
      {"PC)", Kind::Invalid, 0},
      {"PC+XX", Kind::Invalid, 0},
      {"1,+PC", Kind::Invalid, 0},
      {"1.5*PC", Kind::Invalid, 0},
      {"P", Kind::Invalid, 0},
  };
  for (const auto& c : cases) {
    const auto r = EvaluateFormula(c.formula, 100, items);
    EXPECT_EQ(r.kind, c.kind) << c.formula;
    if (c.kind == Kind::Ok) {
      EXPECT_DOUBLE_EQ(r.value, c.value) << c.formula;
    }
  }
  // Deep nesting is refused, not a stack overflow.
  EXPECT_EQ(EvaluateFormula(std::string(5000, '(') + "PC" + std::string(5000, ')'), 1, items).kind,
            Kind::Invalid);
}

}  // namespace
