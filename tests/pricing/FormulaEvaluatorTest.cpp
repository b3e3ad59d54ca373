#include "pricing/FormulaEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

#include "pricing/PriceRounding.h"

namespace {

using pricing::CompiledFormula;
using pricing::EvaluateFormula;
using pricing::ItemSlots;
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
      {"PC-MO-FR", Kind::Ok, 85},  // left to right
      {" PC + MO ", Kind::Ok, 110},
      {"PC-D1", Kind::Ok, 98},   // an abbreviation may end with a digit
      {"MO-PC", Kind::Ok, -90},  // negative prices are the caller's to report
      {"PC/(MO-MO)", Kind::DivisionByZero, 0},
      {"PC/0", Kind::DivisionByZero, 0},
      {"PC/0+)", Kind::Invalid, 0},  // a division by zero does not hide what follows it
      {"PC/0+", Kind::Invalid, 0},  // a text that does not parse is invalid before anything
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
    EXPECT_EQ(pricing::FormulaParses(c.formula), c.kind != Kind::Invalid || c.formula == std::string("PC+XX"))
        << c.formula;
  }
  // Numbers are read exactly as the nearest double, short and long alike.
  const struct {
    const char* text;
    double value;
  } numbers[] = {{"0,1", 0.1},
                 {"007,50", 7.5},
                 {"1,005", 1.005},
                 {"123456789012345", 123456789012345.0},
                 {"1234567890123456789", 1234567890123456789.0},
                 {"3,14159265358979323846", 3.14159265358979323846},
                 {"0,0000000000000000000000001", 1e-25}};
  for (const auto& n : numbers) EXPECT_EQ(EvaluateFormula(n.text, 0, items).value, n.value) << n.text;
  // Deep nesting is refused, not a stack overflow.
  EXPECT_EQ(EvaluateFormula(std::string(5000, '(') + "PC" + std::string(5000, ')'), 1, items).kind,
            Kind::Invalid);
}

TEST(FormulaEvaluator, CompiledOnceEvaluatedPerProduct) {
  ItemSlots slots;
  const int mo = slots.Add("MO");
  const int fr = slots.Add("FR");
  EXPECT_EQ(slots.Add("MO"), mo);
  EXPECT_EQ(slots.Add("MOX"), -1);
  EXPECT_EQ(slots.SlotOf("IM"), -1);

  CompiledFormula f;
  ASSERT_TRUE(f.Compile("PC+MO*2-FR", &slots)) << f.Error();
  EXPECT_EQ(std::vector<int>(f.UsedSlots().begin(), f.UsedSlots().end()),
            (std::vector<int>{mo, fr}));
  std::vector<double> values(2);
  values[mo] = 10;
  values[fr] = 4;
  EXPECT_DOUBLE_EQ(f.Evaluate(100, values).value, 116);
  values[mo] = 1;
  EXPECT_DOUBLE_EQ(f.Evaluate(50, values).value, 48);

  // A product without one of the formula's items: invalid for it, even behind a division by zero.
  values[fr] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(f.Evaluate(100, values).kind, Kind::Invalid);
  ASSERT_TRUE(f.Compile("PC/0+FR", &slots));
  EXPECT_EQ(f.Evaluate(100, values).kind, Kind::Invalid);

  // An abbreviation is two characters, whatever their bytes.
  const int ma = slots.Add("MÃ");
  EXPECT_GE(ma, 0);
  EXPECT_EQ(slots.SlotOf("MÃ"), ma);
  EXPECT_EQ(slots.SlotOf("M\xc3"), -1);
  EXPECT_EQ(slots.Add("MÃO"), -1);
  values.assign(static_cast<std::size_t>(slots.Count()), 1);
  values[static_cast<std::size_t>(ma)] = 7;
  ASSERT_TRUE(f.Compile("PC+MÃ*2", &slots)) << f.Error();
  EXPECT_DOUBLE_EQ(f.Evaluate(100, values).value, 114);
  EXPECT_FALSE(f.Compile("PC+Mé", &slots));
  EXPECT_EQ(EvaluateFormula("PC-MÃ", 10, {{"MÃ", 4}}).value, 6);
  values.assign(2, 0);
  values[mo] = 1;
  values[fr] = std::numeric_limits<double>::quiet_NaN();

  // The same object compiles the next text; a failure leaves it invalid with the reason.
  EXPECT_FALSE(f.Compile("PC+IM", &slots));
  EXPECT_EQ(f.Error(), "item IM não pertence à composição");
  EXPECT_EQ(f.Evaluate(100, values).kind, Kind::Invalid);

  // A program deeper than the evaluator's own stack still evaluates.
  std::string deep = "PC";
  for (int i = 0; i < 100; ++i) deep = "1+(" + deep + ")";
  ASSERT_TRUE(f.Compile(deep, &slots));
  EXPECT_DOUBLE_EQ(f.Evaluate(1, values).value, 101);
}

TEST(PriceRounding, HalfAwayFromZeroOnTheDecimalValue) {
  const struct {
    double value;
    double rounded;
  } cases[] = {
      {1.005, 1.01},     {2.675, 2.68},   {-2.675, -2.68},  {1.004999, 1.0},
      {0.005, 0.01},     {0.0049, 0.0},   {-0.004, 0.0},    {11.5, 11.5},
      {0.1 + 0.2, 0.3},  {1234567.125, 1234567.13},        {-12.5, -12.5},
      {1e20, 1e20},      {123456789012.345, 123456789012.35},
      // Past 10^12 the cents are rounded too, the place after them read from as many digits as
      // it takes.
      {1234567890123.455, 1234567890123.46},  {-1234567890123.015, -1234567890123.02},
      {5000000000000.125, 5000000000000.13},  {7777777777777.775, 7777777777777.78},
      {9999999999999.994, 9999999999999.99},
      // Its binary value lies below the half: a double this large no longer tells ,995 from ,994.
      {9999999999999.995, 9999999999999.99},
      {9999999999999.996, 1e13},              {12345678901234.564, 12345678901234.56},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pricing::RoundHalfAwayFromZero(c.value), c.rounded) << std::setprecision(17) << c.value;
  }
  // A price is stored to the cent, or not at all: up to 13 digits and the cents, the 15 digits
  // every double holds.
  EXPECT_EQ(pricing::RoundPrice(2.675), 2.68);
  EXPECT_EQ(pricing::RoundPrice(9999999999999.99), 9999999999999.99);
  EXPECT_EQ(pricing::RoundPrice(-9999999999999.99), -9999999999999.99);
  for (const double beyond : {9999999999999.996, 1e13, -1e13, 12345678901234.5, 1e300,
                              std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_FALSE(pricing::RoundPrice(beyond)) << beyond;
  }
  EXPECT_FALSE(std::signbit(pricing::RoundHalfAwayFromZero(-0.001)));
  EXPECT_TRUE(std::isnan(pricing::RoundHalfAwayFromZero(std::nan(""))));
  EXPECT_EQ(pricing::RoundHalfAwayFromZero(2.5, 0), 3.0);
}

}  // namespace
