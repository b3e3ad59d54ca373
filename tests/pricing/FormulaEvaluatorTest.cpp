/*
 * Checks that price formulas give the right value or the right kind of failure, and that prices
 * round half away from zero. Fixed cases cover the one-call evaluation and a formula compiled once
 * and run with many values. Random texts then go to both the compiled formula and a small
 * tree-walking parser defined here, which share one slot table; their results must agree bit for
 * bit. Item values are passed by slot number, with NaN for an item the product lacks. The rounding
 * cases at the end cover the cents and the largest price that can be stored.
 */
#include "pricing/FormulaEvaluator.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pricing/CodePoints.h"
#include "pricing/PriceRounding.h"

namespace {

using pricing::CompiledFormula;
using pricing::EvaluateFormula;
using pricing::ItemSlots;
using Kind = pricing::FormulaResult::Kind;

// Each formula runs with a cost of 100, so "(PC+MO)*1,5" is 110 times 1,5, or 165. The 0 in the
// failing rows is not compared.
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
    // Parsing looks at the grammar alone: "PC+XX" is well formed and parses, though evaluating it
    // is invalid because no item XX is given. It is the only row where the two differ.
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
  // Compared with EXPECT_EQ, not within a few units in the last place, so a number built up digit
  // by digit with rounding on the way would fail.
  for (const auto& n : numbers) EXPECT_EQ(EvaluateFormula(n.text, 0, items).value, n.value) << n.text;
  // Deep nesting is refused, not a stack overflow.
  EXPECT_EQ(EvaluateFormula(std::string(5000, '(') + "PC" + std::string(5000, ')'), 1, items).kind,
            Kind::Invalid);
}

TEST(FormulaEvaluator, CompiledOnceEvaluatedPerProduct) {
  ItemSlots slots;
  const int mo = slots.Add("MO");
  const int fr = slots.Add("FR");
  // Adding an abbreviation again returns the slot it already has, so values filled in by slot stay
  // valid. One of three characters gets -1, and looking up an unknown one does not add it.
  EXPECT_EQ(slots.Add("MO"), mo);
  EXPECT_EQ(slots.Add("MOX"), -1);
  EXPECT_EQ(slots.SlotOf("IM"), -1);

  CompiledFormula f;
  ASSERT_TRUE(f.Compile("PC+MO*2-FR", &slots)) << f.Error();
  EXPECT_EQ(std::vector<int>(f.UsedSlots().begin(), f.UsedSlots().end()),
            (std::vector<int>{mo, fr}));
  // Values are indexed by slot, not by their order in the formula. With MO 10 and FR 4 the result
  // is 100 + 20 - 4 = 116; the next run changes only the cost and MO, without compiling again, and
  // gives 50 + 2 - 4 = 48.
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
  // "M\xc3" is M with only the first byte of Ã, so it must not match the slot of "MÃ".
  EXPECT_EQ(slots.SlotOf("M\xc3"), -1);
  EXPECT_EQ(slots.Add("MÃO"), -1);
  // The new item has the next slot, so the values must grow to the slot count before it can be
  // written.
  values.assign(static_cast<std::size_t>(slots.Count()), 1);
  values[static_cast<std::size_t>(ma)] = 7;
  ASSERT_TRUE(f.Compile("PC+MÃ*2", &slots)) << f.Error();
  EXPECT_DOUBLE_EQ(f.Evaluate(100, values).value, 114);
  EXPECT_FALSE(f.Compile("PC+Mé", &slots));
  EXPECT_EQ(EvaluateFormula("PC-MÃ", 10, {{"MÃ", 4}}).value, 6);
  // Back to two values, with FR missing. The nested formula below still evaluates with them
  // because it uses no item: a missing value matters only to formulas that name it.
  values.assign(2, 0);
  values[mo] = 1;
  values[fr] = std::numeric_limits<double>::quiet_NaN();

  // The same object compiles the next text; a failure leaves it invalid with the reason.
  EXPECT_FALSE(f.Compile("PC+IM", &slots));
  EXPECT_EQ(f.Error(), "item IM não pertence à composição");
  EXPECT_EQ(f.Evaluate(100, values).kind, Kind::Invalid);

  // A program deeper than the evaluator's own stack still evaluates.
  std::string deep = "PC";
  // Each of the 100 rounds adds 1 around the text, so a cost of 1 ends as 101.
  for (int i = 0; i < 100; ++i) deep = "1+(" + deep + ")";
  ASSERT_TRUE(f.Compile(deep, &slots));
  EXPECT_DOUBLE_EQ(f.Evaluate(1, values).value, 101);
}

// The evaluator as plainly as it can be written: the text parsed into a tree, the tree evaluated
// recursively. The compiled programs must give exactly its results.
class Reference {
 public:
  // Keeps a view of the text and a reference to the slots, so both must outlive this object.
  // Anything left unread after the expression discards the tree: in "PC)" the PC parses, but the
  // parenthesis makes the whole text invalid.
  Reference(std::string_view text, const ItemSlots& slots) : text_(text), slots_(slots) {
    skip();
    root_ = pos_ < text_.size() ? expression(0) : nullptr;
    skip();
    if (pos_ < text_.size()) root_ = nullptr;
  }

  // The order of the checks decides the kind: a missing item wins over a division by zero, so
  // "PC/0+FR" without FR is Invalid. A result that overflows is also reported as DivisionByZero,
  // but keeps its infinite or NaN value, while a zero divisor gives 0. A NaN cost is not a missing
  // item and falls under the overflow rule.
  pricing::FormulaResult Evaluate(double cost, std::span<const double> values) const {
    if (!root_) return {Kind::Invalid, 0, {}};
    if (lacks_item(*root_, values)) return {Kind::Invalid, 0, {}};
    bool zero_divisor = false;
    const double value = evaluate(*root_, cost, values, zero_divisor);
    if (zero_divisor) return {Kind::DivisionByZero, 0, {}};
    return {std::isfinite(value) ? Kind::Ok : Kind::DivisionByZero, value, {}};
  }

 private:
  struct Node {
    char op = 0;  // '+' '-' '*' '/', or 0 for a leaf
    bool cost = false;
    int slot = -1;
    double number = 0;
    std::unique_ptr<Node> left, right;
  };
  using Tree = std::unique_ptr<Node>;

  // Walks the whole tree before any arithmetic. A slot past the end of the values counts as
  // missing too, which lets evaluate() index them without a check.
  static bool lacks_item(const Node& n, std::span<const double> values) {
    if (n.op) return lacks_item(*n.left, values) || lacks_item(*n.right, values);
    if (n.slot < 0) return false;
    return static_cast<std::size_t>(n.slot) >= values.size() || std::isnan(values[n.slot]);
  }

  // Sets the flag and goes on instead of stopping; once set it is never cleared, so a zero divisor
  // anywhere in the tree decides the result. A divisor of -0.0 counts as well, since it compares
  // equal to 0.
  static double evaluate(const Node& n, double cost, std::span<const double> values, bool& zero) {
    if (!n.op) return n.cost ? cost : n.slot >= 0 ? values[n.slot] : n.number;
    const double l = evaluate(*n.left, cost, values, zero);
    const double r = evaluate(*n.right, cost, values, zero);
    switch (n.op) {
      case '+': return l + r;
      case '-': return l - r;
      case '*': return l * r;
      default:
        if (r == 0) zero = true;
        return l / r;
    }
  }

  void skip() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  // Moves past blanks, so the caller's next ++pos_ consumes exactly the character returned. The
  // '\0' at the end matches no operator or parenthesis, which ends the loops.
  char peek() {
    skip();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  // Unlike peek(), skips no blanks: "1 2" reads as 1 with a 2 left over, and "1, 5" fails after
  // the comma.
  bool digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  std::string digits() {
    std::string out;
    while (digit()) out += text_[pos_++];
    return out;
  }
  // A failed side gives a null tree, which ends the caller's loop and passes up to the root.
  static Tree join(char op, Tree left, Tree right) {
    if (!left || !right) return nullptr;
    auto n = std::make_unique<Node>();
    n->op = op;
    n->left = std::move(left);
    n->right = std::move(right);
    return n;
  }
  // The tree so far becomes the left side of the next operator, so "PC-MO-FR" is (PC-MO)-FR.
  // Products are taken whole by term(), which gives * and / their precedence.
  Tree expression(int depth) {
    Tree t = term(depth);
    for (char op = peek(); t && (op == '+' || op == '-'); op = peek()) {
      ++pos_;
      t = join(op, std::move(t), term(depth));
    }
    return t;
  }
  Tree term(int depth) {
    Tree t = operand(depth);
    for (char op = peek(); t && (op == '*' || op == '/'); op = peek()) {
      ++pos_;
      t = join(op, std::move(t), operand(depth));
    }
    return t;
  }
  Tree operand(int depth) {
    // Depth counts the open parentheses; the limit keeps the recursion bounded and lies above the
    // 150 levels the test below builds.
    if (depth > 200) return nullptr;
    const char c = peek();
    if (c == '(') {
      ++pos_;
      Tree t = expression(depth + 1);
      if (!t || peek() != ')') return nullptr;
      ++pos_;
      return t;
    }
    auto n = std::make_unique<Node>();
    if (digit()) {
      // The standard conversion, with a point for the comma.
      std::string number = digits();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        if (!digit()) return nullptr;
        number += "." + digits();
      }
      std::from_chars(number.data(), number.data() + number.size(), n->number);
      return n;
    }
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter || pos_ + 1 >= text_.size()) return nullptr;
    // The first character must be an ASCII letter, but the second may take several bytes, so its
    // size is measured. A blank is not skipped here: "P C" gives the token "P ", which has no
    // slot.
    const std::size_t second = pricing::CodePointAt(text_, pos_ + 1).size;
    const std::string_view token = text_.substr(pos_, 1 + second);
    pos_ += token.size();
    if (token == "PC") {
      n->cost = true;
    } else {
      n->slot = slots_.SlotOf(token);
      if (n->slot < 0) return nullptr;
    }
    return n;
  }

  std::string_view text_;
  const ItemSlots& slots_;
  std::size_t pos_ = 0;
  Tree root_;
};

// Random formulas of every shape the grammar allows, numbers short and long, now and then a
// character out of place; values now and then missing, zero, or large enough to overflow.
class RandomFormulas {
 public:
  // One text in eight gets a stray piece, at a byte position that may be the very end or the
  // middle of "MÃ". Some remain valid, as when a blank falls beside an operator.
  std::string Next() {
    std::string text = expression(0);
    if (pick(8) == 0) {
      const std::string stray[] = {"(", ")", "+", "*", ",", " ", "P", "XY", "MÃ", "0"};
      const auto at = static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1));
      text.insert(at, stray[pick(10)]);
    }
    return text;
  }
  // The rare values reach the edge cases: NaN is a missing item, the two zeros are divisors of
  // either sign, and 1e300 multiplied by itself overflows.
  double Value() {
    switch (pick(40)) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return 0;
      case 2: return -0.0;
      case 3: return 1e300;
      default: return std::uniform_real_distribution<double>(-50, 1000)(random_);
    }
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

 private:
  std::string number() {
    switch (pick(6)) {
      case 0: return "0";
      case 1: return std::to_string(pick(20)) + "," + std::string(1 + pick(3), '0');
      // Far more digits than a double can hold, so the compiled formula must round to the same
      // nearest double as std::from_chars.
      case 2: return std::to_string(random_()) + std::to_string(random_()) + "," + digits();
      default: return std::to_string(pick(1000)) + (pick(2) ? "," + std::to_string(pick(10000)) : "");
    }
  }
  std::string digits() { return std::to_string(random_()); }
  std::string operand(int depth) {
    const char* items[] = {"PC", "PC", "MO", "FR", "IM", "D1", "MÃ"};
    // Past depth 6 the parenthesis case is no longer drawn, so the recursion ends.
    switch (pick(depth > 6 ? 3 : 4)) {
      case 0: return number();
      case 1:
      case 2: return items[pick(7)];
      default: return "(" + expression(depth + 1) + ")";
    }
  }
  std::string expression(int depth) {
    std::string text = operand(depth);
    for (int n = pick(5); n > 0; --n) {
      text += pick(6) == 0 ? " " : "";
      text += "+-*/"[pick(4)];
      text += operand(depth);
    }
    return text;
  }

  // A fixed seed, so a failing text comes up again on the next run.
  std::mt19937 random_{20031202};
};

// The bits tell apart what == would not, such as 0 and -0, and let two equal NaNs match. The error
// text is left out, as the reference has none.
std::string describe(const pricing::FormulaResult& r) {
  std::ostringstream out;
  out << static_cast<int>(r.kind) << " " << std::setprecision(17) << r.value << " (bits "
      << std::hex << std::bit_cast<std::uint64_t>(r.value) << ")";
  return out.str();
}

TEST(FormulaEvaluator, CompiledProgramsGiveTheReferenceResultsExactly) {
  ItemSlots slots;
  for (const char* item : {"MO", "FR", "IM", "D1", "MÃ"}) slots.Add(item);
  RandomFormulas random;
  CompiledFormula compiled;
  std::vector<double> values(static_cast<std::size_t>(slots.Count()));
  int ok = 0, zero = 0, invalid = 0;
  // A failed ASSERT leaves only this lambda, so the loops below go on to the next text.
  const auto check = [&](const std::string& text, int products) {
    const Reference reference(text, slots);
    // The result is ignored because a failed compile must make Evaluate() return Invalid, as the
    // reference does. One object serves every text, so anything left from the previous one would
    // show as a difference.
    compiled.Compile(text, &slots);
    for (int p = 0; p < products; ++p) {
      const double cost = random.pick(50) == 0 ? 0 : random.Value();
      for (double& v : values) v = random.Value();
      // Now and then fewer values than the catalogue's slots.
      const std::size_t size = values.size() - (random.pick(30) == 0 ? 1 : 0);
      // When one value is cut off it is that of "MÃ", added last; formulas without it must give
      // the same result as before.
      const std::span<const double> given(values.data(), size);
      const auto expected = reference.Evaluate(cost, given);
      const auto got = compiled.Evaluate(cost, given);
      ASSERT_EQ(describe(got), describe(expected)) << text << " with cost " << cost;
      const pricing::FormulaValue value = compiled.Value(cost, given);
      ASSERT_EQ(describe({value.kind, value.value, {}}), describe(expected)) << text;
      (expected.kind == Kind::Ok ? ok : expected.kind == Kind::Invalid ? invalid : zero)++;
    }
  };
  for (int i = 0; i < 20000; ++i) check(random.Next(), 8);
  // Nested deeper than the evaluator's own frame: a value waits at every level.
  std::string deep = "PC";
  // The first rounds give "MO*0,5+(PC)" and then "MO*1,5+(MO*0,5+(PC))": each product has to be
  // kept until the parenthesis after it is done.
  for (int i = 0; i < 150; ++i) deep = "MO*" + std::to_string(i % 7) + ",5+(" + deep + ")";
  check(deep, 50);
  // "(1+1)/(0,0*5)" has a divisor that only becomes zero when computed, and "1e5" is invalid
  // because the e is left over after the 1.
  for (const char* text : {"PC/(2-2)", "MO/0+FR", "1/0", "(1+1)/(0,0*5)", "PC/0,0", "7", "MO", "PC",
                           "2*3-6", "1e5"}) {
    check(text, 20);
  }
  // Every kind of result was reached often.
  EXPECT_GT(ok, 20000);
  EXPECT_GT(zero, 5000);
  EXPECT_GT(invalid, 20000);
}

// The double nearest to 1.005 lies slightly below it, so rounding its binary value would give 1.0;
// the expected 1.01 follows the decimal digits as written.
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
  // The limit applies after rounding: 9999999999999.996 is below 1e13 but rounds up to it, so it
  // gives no price.
  for (const double beyond : {9999999999999.996, 1e13, -1e13, 12345678901234.5, 1e300,
                              std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_FALSE(pricing::RoundPrice(beyond)) << beyond;
  }
  // The table above cannot see this, since -0.0 equals 0.0: a small negative value must round to a
  // zero without a sign.
  EXPECT_FALSE(std::signbit(pricing::RoundHalfAwayFromZero(-0.001)));
  EXPECT_TRUE(std::isnan(pricing::RoundHalfAwayFromZero(std::nan(""))));
  // The second argument is the number of decimals. Rounding half to even would give 2 here.
  EXPECT_EQ(pricing::RoundHalfAwayFromZero(2.5, 0), 3.0);
}

}  // namespace
