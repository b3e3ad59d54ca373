#include "pricing/FormulaEvaluator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "pricing/CodePoints.h"

namespace pricing {
namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// ASCII only, whatever the process's locale: the grammar is the same on every machine.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Any other number, through the standard conversion.
double read_long_number(std::string_view digits) {
  std::array<char, 128> local{};
  std::string heap;
  char* out = local.data();
  if (digits.size() > local.size()) {
    heap.resize(digits.size());
    out = heap.data();
  }
  for (std::size_t i = 0; i < digits.size(); ++i) out[i] = digits[i] == ',' ? '.' : digits[i];
  double value = 0;
  std::from_chars(out, out + digits.size(), value);
  return value;
}

// Digits with an optional decimal comma, read without the locale.
double read_number(std::string_view digits) {
  // Up to 15 digits and 22 decimals the number is its digits over a power of ten, both exact in
  // a double: one division gives the nearest double, as a full conversion would.
  constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::int64_t mantissa = 0;
  int significant = 0;
  int decimals = -1;  // -1 until the comma
  for (const char c : digits) {
    if (c == ',') {
      decimals = 0;
      continue;
    }
    if (significant > 0 || c != '0') ++significant;
    mantissa = mantissa * 10 + (c - '0');
    if (decimals >= 0) ++decimals;
    if (significant > 15) break;
  }
  if (significant <= 15 && decimals <= 22) {
    return static_cast<double>(mantissa) / kPowers[decimals < 0 ? 0 : decimals];
  }
  return read_long_number(digits);
}

}  // namespace

// ---- ItemSlots ---------------------------------------------------------------------------------

ItemSlots::Key ItemSlots::key_of(std::string_view abbreviation) {
  if (abbreviation.empty()) return {};
  const CodePoint first = CodePointAt(abbreviation, 0);
  if (first.size >= abbreviation.size()) return {};
  const CodePoint second = CodePointAt(abbreviation, first.size);
  if (first.size + second.size != abbreviation.size()) return {};
  return {first.value, second.value, true};
}

template <class Slots>
auto ItemSlots::entry(Slots& slots, const Key& key) -> decltype(slots.table_.data()) {
  if (key.first < 0x80 && key.second < 0x80) {
    if (slots.table_.empty()) return nullptr;
    return &slots.table_[std::size_t{key.first} << 7 | key.second];
  }
  const std::uint64_t wide = std::uint64_t{key.first} << 32 | key.second;
  for (auto& other : slots.others_) {
    if (other.first == wide) return &other.second;
  }
  return nullptr;
}

int ItemSlots::Add(std::string_view abbreviation) {
  const Key key = key_of(abbreviation);
  if (!key.valid) return -1;
  if (table_.empty()) table_.assign(std::size_t{1} << 14, -1);
  std::int32_t* slot = entry(*this, key);
  if (slot == nullptr) {
    others_.emplace_back(std::uint64_t{key.first} << 32 | key.second, -1);
    slot = &others_.back().second;
  }
  if (*slot < 0) *slot = count_++;
  return *slot;
}

int ItemSlots::SlotOf(std::string_view abbreviation) const {
  const Key key = key_of(abbreviation);
  if (!key.valid) return -1;
  const std::int32_t* slot = entry(*this, key);
  return slot == nullptr ? -1 : *slot;
}

// ---- the program ------------------------------------------------------------------------------

namespace {

enum class Op : std::uint8_t { Add, Sub, Mul, Div };

// Where a step's operands are, left and right: the accumulator (A), the cost (C), a value by
// slot (V), the step's constant (K), the frame (F, a value waiting for the accumulator's). A
// step's form is its shape and its operation.
enum class Shape : std::uint8_t {
  CC, CV, CK, VC, VV, VK, KC, KV,  // two operands of their own
  AC, AV, AK,                      // the accumulator and an operand
  CA, VA, KA, FA,                  // an operand and the accumulator
};

constexpr std::uint8_t form_of(Shape shape, Op op) {
  return static_cast<std::uint8_t>(static_cast<int>(shape) * 4 + static_cast<int>(op));
}

// The forms beside the operations: the accumulator loaded (a formula of one operand), saved to
// the frame, and the program's end.
constexpr std::uint8_t kLoadCost = 60, kLoadValue = 61, kSave = 62, kEnd = 63;

// Two operations in one step, the most common in price formulas: the accumulator (A) or the cost
// (C) with a value (V) or a constant (K), then the result with a value or a constant, each of
// them an addition, a subtraction or a multiplication. The first value's slot is the step's left,
// the second's its right.
enum class Pair : std::uint8_t { AVV, AVK, AKV, CVV, CVK, CKV };
constexpr int kFirstPair = kEnd + 1, kPairs = 6 * 3 * 3;

constexpr std::uint8_t pair_of(Pair pair, Op first, Op second) {
  return static_cast<std::uint8_t>(kFirstPair + static_cast<int>(pair) * 9 +
                                   static_cast<int>(first) * 3 + static_cast<int>(second));
}

// The accumulator added to or less a product or a quotient of two operands of their own, in one
// step ("PC*1,2+MO-FR/2,5"): the two operands as the shape of the same name gives them, the
// accumulator kept where it would otherwise wait in the frame.
enum class Term : std::uint8_t { VK, CK, VV, CV, KV, VC };
constexpr int kFirstTerm = kFirstPair + kPairs, kTerms = 6 * 2 * 2;
static_assert(kFirstTerm + kTerms <= 256, "a form is one byte");

constexpr std::uint8_t term_of(Term term, Op outer, Op inner) {
  return static_cast<std::uint8_t>(kFirstTerm + static_cast<int>(term) * 4 +
                                   (inner == Op::Div ? 2 : 0) + (outer == Op::Sub ? 1 : 0));
}

double apply(Op op, double left, double right) {
  switch (op) {
    case Op::Add: return left + right;
    case Op::Sub: return left - right;
    case Op::Mul: return left * right;
    case Op::Div: return left / right;
  }
  return 0;
}

// A value parsed and not yet used. At most one is in the accumulator; the values saved are all
// below it.
struct Pending {
  enum class Kind : std::uint8_t { Accumulator, Cost, Value, Constant, Saved };
  Kind kind;
  std::uint32_t index;  // the slot of a value, the place of a saved one
  double number;        // of a constant
};

// The values pending while a text is compiled, kept on the compiler's own stack up to a depth
// few formulas reach: compiling allocates nothing of its own.
class PendingValues {
 public:
  void Push(const Pending& p) {
    if (size_ < kLocal) {
      local_[size_] = p;
    } else {
      more_.push_back(p);
    }
    ++size_;
  }
  Pending Pop() {
    const Pending p = Back();
    if (--size_ >= kLocal) more_.pop_back();
    return p;
  }
  Pending& At(std::size_t i) { return i < kLocal ? local_[i] : more_[i - kLocal]; }
  Pending& Back() { return At(size_ - 1); }
  std::size_t Size() const { return size_; }

 private:
  static constexpr std::size_t kLocal = 32;
  std::array<Pending, kLocal> local_;  // written before read
  std::vector<Pending> more_;
  std::size_t size_ = 0;
};

}  // namespace

// ---- the compiler ------------------------------------------------------------------------------

// Recursive descent over the editor's grammar. Each operation becomes a step as soon as its
// operands are parsed, in the order the grammar gives: the value being computed stays in the
// accumulator, and waits in the frame only while an operation with two operands of its own is
// computed. Two constants are folded into one, as the evaluation would compute it.
class CompiledFormula::Compiler {
 public:
  Compiler(std::string_view text, const ItemSlots* slots, CompiledFormula& out)
      : text_(text), slots_(slots), out_(out) {}

  // False with out_.error_ set when the text does not compile.
  bool Run() {
    skip();
    if (pos_ >= text_.size()) return fail("fórmula vazia");
    if (!expression(0)) return false;
    skip();
    if (pos_ < text_.size()) {
      return fail("caractere inesperado na posição " + std::to_string(pos_ + 1));
    }
    finish();
    return true;
  }

 private:
  static constexpr int kMaxDepth = 200;
  static constexpr Pending kAccumulator{Pending::Kind::Accumulator, 0, 0};
  static constexpr Pending kNone = kAccumulator;  // an operand a step does not have

  bool fail(std::string why) {
    out_.error_ = std::move(why);
    return false;
  }
  void skip() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  char peek() {
    skip();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  void step(std::uint8_t form, const Pending& left = kNone, const Pending& right = kNone) {
    const double constant = left.kind == Pending::Kind::Constant ? left.number : right.number;
    out_.steps_.push_back({constant, left.index, right.index, form});
  }

  void emit(Op op) {
    using Kind = Pending::Kind;
    const Pending right = stack_.Pop();
    const Pending left = stack_.Pop();
    // A division by a constant zero makes every product's result a division by zero.
    if (op == Op::Div && right.kind == Kind::Constant && right.number == 0) {
      out_.divides_by_zero_ = true;
    }
    if (left.kind == Kind::Constant && right.kind == Kind::Constant) {
      stack_.Push({Kind::Constant, 0, apply(op, left.number, right.number)});
      return;
    }
    if (right.kind == Kind::Accumulator) {
      // The value saved last, if left is one: everything above it was the accumulator's.
      if (left.kind == Kind::Saved) --saved_;
      if (left.kind == Kind::Saved && as_term(op, left)) {
        stack_.Push(kAccumulator);
        return;
      }
      constexpr Shape kShapes[] = {Shape::CA, Shape::CA, Shape::VA, Shape::KA, Shape::FA};
      step(form_of(kShapes[static_cast<int>(left.kind)], op), left);
    } else if (left.kind == Kind::Accumulator) {
      constexpr Shape kShapes[] = {Shape::AC, Shape::AC, Shape::AV, Shape::AK, Shape::AK};
      if (!joined(op, right)) step(form_of(kShapes[static_cast<int>(right.kind)], op), kNone, right);
    } else {
      // Two operands of their own, neither a saved value: the accumulator, if in use, waits.
      for (std::size_t i = 0; i < stack_.Size(); ++i) {
        Pending& p = stack_.At(i);
        if (p.kind != Kind::Accumulator) continue;
        p = {Kind::Saved, saved_++, 0};
        out_.frame_ = std::max(out_.frame_, saved_);
        step(kSave, p);
      }
      // By left and right: cost, value, constant (two constants were folded above).
      constexpr Shape kShapes[3][3] = {{Shape::CC, Shape::CV, Shape::CK},
                                       {Shape::VC, Shape::VV, Shape::VK},
                                       {Shape::KC, Shape::KV, Shape::KV}};
      const auto at = [](Kind k) { return static_cast<int>(k) - static_cast<int>(Kind::Cost); };
      step(form_of(kShapes[at(left.kind)][at(right.kind)], op), left, right);
    }
    stack_.Push(kAccumulator);
  }

  // The operation on the accumulator joined to the step that computed it, when the two make a
  // pair.
  bool joined(Op op, const Pending& right) {
    using Kind = Pending::Kind;
    if (op == Op::Div || out_.steps_.empty()) return false;
    if (right.kind != Kind::Value && right.kind != Kind::Constant) return false;
    Step& last = out_.steps_.back();
    if (last.form >= kLoadCost) return false;
    const auto first = static_cast<Op>(last.form % 4);
    const auto shape = static_cast<Shape>(last.form / 4);
    if (first == Op::Div) return false;
    const bool constant = right.kind == Kind::Constant;
    Pair pair{};
    switch (shape) {
      case Shape::AV: pair = constant ? Pair::AVK : Pair::AVV; break;
      case Shape::CV: pair = constant ? Pair::CVK : Pair::CVV; break;
      case Shape::AK:
        if (constant) return false;
        pair = Pair::AKV;
        break;
      case Shape::CK:
        if (constant) return false;
        pair = Pair::CKV;
        break;
      default: return false;
    }
    // The first value (the right operand of AV and CV) moves to the left.
    if (shape == Shape::AV || shape == Shape::CV) last.left = last.right;
    if (constant) {
      last.constant = right.number;
    } else {
      last.right = right.index;
    }
    last.form = pair_of(pair, first, op);
    return true;
  }

  // The saved value plus or less the product or quotient just computed, when that came of two
  // operands of their own: one step, the value never saved.
  bool as_term(Op op, const Pending& saved) {
    auto& steps = out_.steps_;
    if (op != Op::Add && op != Op::Sub) return false;
    if (steps.size() < 2 || steps[steps.size() - 2].form != kSave) return false;
    if (steps[steps.size() - 2].left != saved.index) return false;
    const Step& product = steps.back();
    if (product.form >= kLoadCost) return false;
    const auto inner = static_cast<Op>(product.form % 4);
    if (inner != Op::Mul && inner != Op::Div) return false;
    Term term{};
    switch (static_cast<Shape>(product.form / 4)) {
      case Shape::VK: term = Term::VK; break;
      case Shape::CK: term = Term::CK; break;
      case Shape::VV: term = Term::VV; break;
      case Shape::CV: term = Term::CV; break;
      case Shape::KV: term = Term::KV; break;
      case Shape::VC: term = Term::VC; break;
      default: return false;
    }
    Step joined = product;
    joined.form = term_of(term, op, inner);
    steps.pop_back();
    steps.back() = joined;
    return true;
  }

  void finish() {
    const Pending& result = stack_.Back();
    switch (result.kind) {
      case Pending::Kind::Accumulator: break;
      case Pending::Kind::Cost: step(kLoadCost); break;
      case Pending::Kind::Value: step(kLoadValue, result); break;
      case Pending::Kind::Constant: out_.constant_ = result.number; break;
      case Pending::Kind::Saved: break;  // never the last
    }
    step(kEnd);
    for (const int slot : out_.used_) {
      out_.slots_needed_ = std::max(out_.slots_needed_, static_cast<std::size_t>(slot) + 1);
    }
  }

  bool expression(int depth) {
    if (!term(depth)) return false;
    for (char op = peek(); op == '+' || op == '-'; op = peek()) {
      ++pos_;
      if (!term(depth)) return false;
      emit(op == '+' ? Op::Add : Op::Sub);
    }
    return true;
  }

  bool term(int depth) {
    if (!operand(depth)) return false;
    for (char op = peek(); op == '*' || op == '/'; op = peek()) {
      ++pos_;
      if (!operand(depth)) return false;
      emit(op == '*' ? Op::Mul : Op::Div);
    }
    return true;
  }

  bool operand(int depth) {
    if (depth > kMaxDepth) return fail("parênteses demais");
    const char c = peek();
    if (c == '(') {
      ++pos_;
      if (!expression(depth + 1)) return false;
      if (peek() != ')') return fail("parêntese sem fechamento");
      ++pos_;
      return true;
    }
    if (is_digit(c)) return number();
    if (is_alpha(c)) return item();
    return fail(c == '\0' ? std::string("operando faltando no fim")
                          : "operando esperado na posição " + std::to_string(pos_ + 1));
  }

  bool item() {
    if (pos_ + 1 >= text_.size()) return fail("item incompleto");
    // The letter and the character after it, which may take more than one byte ("MÃ").
    const std::string_view token = text_.substr(pos_, 1 + CodePointAt(text_, pos_ + 1).size);
    pos_ += token.size();
    if (token == "PC") {
      stack_.Push({Pending::Kind::Cost, 0, 0});
      return true;
    }
    const int slot = slots_ == nullptr ? 0 : slots_->SlotOf(token);
    if (slot < 0) return fail("item " + std::string(token) + " não pertence à composição");
    auto& used = out_.used_;
    if (std::find(used.begin(), used.end(), slot) == used.end()) used.push_back(slot);
    stack_.Push({Pending::Kind::Value, static_cast<std::uint32_t>(slot), 0});
    return true;
  }

  bool number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == ',') {
      ++pos_;
      if (pos_ >= text_.size() || !is_digit(text_[pos_])) return fail("número sem casas decimais");
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    stack_.Push({Pending::Kind::Constant, 0, read_number(text_.substr(start, pos_ - start))});
    return true;
  }

  std::string_view text_;
  const ItemSlots* slots_;
  CompiledFormula& out_;
  std::size_t pos_ = 0;
  PendingValues stack_;
  std::uint32_t saved_ = 0;  // values waiting in the frame
};

bool CompiledFormula::Compile(std::string_view text, const ItemSlots* slots) {
  steps_.clear();
  used_.clear();
  error_.clear();
  frame_ = 0;
  slots_needed_ = 0;
  divides_by_zero_ = false;
  constant_.reset();
  valid_ = Compiler(text, slots, *this).Run();
  const bool in_place = valid_ && !divides_by_zero_ && !constant_ && frame_ <= kLocalFrame;
  runs_in_place_from_ = in_place ? slots_needed_ : SIZE_MAX;
  return valid_;
}

// ---- evaluation --------------------------------------------------------------------------------

// Inlined in both callers: the common one then needs no call and no registers of its own.
[[gnu::always_inline]] inline FormulaValue CompiledFormula::run(double* frame, double cost,
                                              std::span<const double> values) const {
  using Kind = FormulaResult::Kind;
  const double* const v = values.data();
  double a = 0;  // the accumulator
  // A zero divisor is noted and the program runs on: what it then computes is not used. A
  // constant divisor is never zero here.
  bool zero_divisor = false;
  const auto divisor = [&zero_divisor](double value) {
    zero_divisor |= value == 0;
    return value;
  };
  using enum Shape;
  using enum Pair;
  constexpr auto Add = Op::Add, Sub = Op::Sub, Mul = Op::Mul, Div = Op::Div;
  for (const Step* s = steps_.data();;) {
    const Step& st = *s++;
    switch (st.form) {
      case form_of(CC, Add): a = cost + cost; continue;
      case form_of(CC, Sub): a = cost - cost; continue;
      case form_of(CC, Mul): a = cost * cost; continue;
      case form_of(CC, Div): a = cost / divisor(cost); continue;
      case form_of(CV, Add): a = cost + v[st.right]; continue;
      case form_of(CV, Sub): a = cost - v[st.right]; continue;
      case form_of(CV, Mul): a = cost * v[st.right]; continue;
      case form_of(CV, Div): a = cost / divisor(v[st.right]); continue;
      case form_of(CK, Add): a = cost + st.constant; continue;
      case form_of(CK, Sub): a = cost - st.constant; continue;
      case form_of(CK, Mul): a = cost * st.constant; continue;
      case form_of(CK, Div): a = cost / st.constant; continue;
      case form_of(VC, Add): a = v[st.left] + cost; continue;
      case form_of(VC, Sub): a = v[st.left] - cost; continue;
      case form_of(VC, Mul): a = v[st.left] * cost; continue;
      case form_of(VC, Div): a = v[st.left] / divisor(cost); continue;
      case form_of(VV, Add): a = v[st.left] + v[st.right]; continue;
      case form_of(VV, Sub): a = v[st.left] - v[st.right]; continue;
      case form_of(VV, Mul): a = v[st.left] * v[st.right]; continue;
      case form_of(VV, Div): a = v[st.left] / divisor(v[st.right]); continue;
      case form_of(VK, Add): a = v[st.left] + st.constant; continue;
      case form_of(VK, Sub): a = v[st.left] - st.constant; continue;
      case form_of(VK, Mul): a = v[st.left] * st.constant; continue;
      case form_of(VK, Div): a = v[st.left] / st.constant; continue;
      case form_of(KC, Add): a = st.constant + cost; continue;
      case form_of(KC, Sub): a = st.constant - cost; continue;
      case form_of(KC, Mul): a = st.constant * cost; continue;
      case form_of(KC, Div): a = st.constant / divisor(cost); continue;
      case form_of(KV, Add): a = st.constant + v[st.right]; continue;
      case form_of(KV, Sub): a = st.constant - v[st.right]; continue;
      case form_of(KV, Mul): a = st.constant * v[st.right]; continue;
      case form_of(KV, Div): a = st.constant / divisor(v[st.right]); continue;
      case form_of(AC, Add): a = a + cost; continue;
      case form_of(AC, Sub): a = a - cost; continue;
      case form_of(AC, Mul): a = a * cost; continue;
      case form_of(AC, Div): a = a / divisor(cost); continue;
      case form_of(AV, Add): a = a + v[st.right]; continue;
      case form_of(AV, Sub): a = a - v[st.right]; continue;
      case form_of(AV, Mul): a = a * v[st.right]; continue;
      case form_of(AV, Div): a = a / divisor(v[st.right]); continue;
      case form_of(AK, Add): a = a + st.constant; continue;
      case form_of(AK, Sub): a = a - st.constant; continue;
      case form_of(AK, Mul): a = a * st.constant; continue;
      case form_of(AK, Div): a = a / st.constant; continue;
      case form_of(CA, Add): a = cost + a; continue;
      case form_of(CA, Sub): a = cost - a; continue;
      case form_of(CA, Mul): a = cost * a; continue;
      case form_of(CA, Div): a = cost / divisor(a); continue;
      case form_of(VA, Add): a = v[st.left] + a; continue;
      case form_of(VA, Sub): a = v[st.left] - a; continue;
      case form_of(VA, Mul): a = v[st.left] * a; continue;
      case form_of(VA, Div): a = v[st.left] / divisor(a); continue;
      case form_of(KA, Add): a = st.constant + a; continue;
      case form_of(KA, Sub): a = st.constant - a; continue;
      case form_of(KA, Mul): a = st.constant * a; continue;
      case form_of(KA, Div): a = st.constant / divisor(a); continue;
      case form_of(FA, Add): a = frame[st.left] + a; continue;
      case form_of(FA, Sub): a = frame[st.left] - a; continue;
      case form_of(FA, Mul): a = frame[st.left] * a; continue;
      case form_of(FA, Div): a = frame[st.left] / divisor(a); continue;
      case kLoadCost: a = cost; continue;
      case kLoadValue: a = v[st.left]; continue;
      case kSave: frame[st.left] = a; continue;
      case term_of(Term::VK, Add, Mul): a = a + (v[st.left] * st.constant); continue;
      case term_of(Term::VK, Sub, Mul): a = a - (v[st.left] * st.constant); continue;
      case term_of(Term::VK, Add, Div): a = a + (v[st.left] / st.constant); continue;
      case term_of(Term::VK, Sub, Div): a = a - (v[st.left] / st.constant); continue;
      case term_of(Term::CK, Add, Mul): a = a + (cost * st.constant); continue;
      case term_of(Term::CK, Sub, Mul): a = a - (cost * st.constant); continue;
      case term_of(Term::CK, Add, Div): a = a + (cost / st.constant); continue;
      case term_of(Term::CK, Sub, Div): a = a - (cost / st.constant); continue;
      case term_of(Term::VV, Add, Mul): a = a + (v[st.left] * v[st.right]); continue;
      case term_of(Term::VV, Sub, Mul): a = a - (v[st.left] * v[st.right]); continue;
      case term_of(Term::VV, Add, Div): a = a + (v[st.left] / divisor(v[st.right])); continue;
      case term_of(Term::VV, Sub, Div): a = a - (v[st.left] / divisor(v[st.right])); continue;
      case term_of(Term::CV, Add, Mul): a = a + (cost * v[st.right]); continue;
      case term_of(Term::CV, Sub, Mul): a = a - (cost * v[st.right]); continue;
      case term_of(Term::CV, Add, Div): a = a + (cost / divisor(v[st.right])); continue;
      case term_of(Term::CV, Sub, Div): a = a - (cost / divisor(v[st.right])); continue;
      case term_of(Term::KV, Add, Mul): a = a + (st.constant * v[st.right]); continue;
      case term_of(Term::KV, Sub, Mul): a = a - (st.constant * v[st.right]); continue;
      case term_of(Term::KV, Add, Div): a = a + (st.constant / divisor(v[st.right])); continue;
      case term_of(Term::KV, Sub, Div): a = a - (st.constant / divisor(v[st.right])); continue;
      case term_of(Term::VC, Add, Mul): a = a + (v[st.left] * cost); continue;
      case term_of(Term::VC, Sub, Mul): a = a - (v[st.left] * cost); continue;
      case term_of(Term::VC, Add, Div): a = a + (v[st.left] / divisor(cost)); continue;
      case term_of(Term::VC, Sub, Div): a = a - (v[st.left] / divisor(cost)); continue;
      case pair_of(AVV, Add, Add): a = (a + v[st.left]) + v[st.right]; continue;
      case pair_of(AVV, Add, Sub): a = (a + v[st.left]) - v[st.right]; continue;
      case pair_of(AVV, Add, Mul): a = (a + v[st.left]) * v[st.right]; continue;
      case pair_of(AVV, Sub, Add): a = (a - v[st.left]) + v[st.right]; continue;
      case pair_of(AVV, Sub, Sub): a = (a - v[st.left]) - v[st.right]; continue;
      case pair_of(AVV, Sub, Mul): a = (a - v[st.left]) * v[st.right]; continue;
      case pair_of(AVV, Mul, Add): a = (a * v[st.left]) + v[st.right]; continue;
      case pair_of(AVV, Mul, Sub): a = (a * v[st.left]) - v[st.right]; continue;
      case pair_of(AVV, Mul, Mul): a = (a * v[st.left]) * v[st.right]; continue;
      case pair_of(AVK, Add, Add): a = (a + v[st.left]) + st.constant; continue;
      case pair_of(AVK, Add, Sub): a = (a + v[st.left]) - st.constant; continue;
      case pair_of(AVK, Add, Mul): a = (a + v[st.left]) * st.constant; continue;
      case pair_of(AVK, Sub, Add): a = (a - v[st.left]) + st.constant; continue;
      case pair_of(AVK, Sub, Sub): a = (a - v[st.left]) - st.constant; continue;
      case pair_of(AVK, Sub, Mul): a = (a - v[st.left]) * st.constant; continue;
      case pair_of(AVK, Mul, Add): a = (a * v[st.left]) + st.constant; continue;
      case pair_of(AVK, Mul, Sub): a = (a * v[st.left]) - st.constant; continue;
      case pair_of(AVK, Mul, Mul): a = (a * v[st.left]) * st.constant; continue;
      case pair_of(AKV, Add, Add): a = (a + st.constant) + v[st.right]; continue;
      case pair_of(AKV, Add, Sub): a = (a + st.constant) - v[st.right]; continue;
      case pair_of(AKV, Add, Mul): a = (a + st.constant) * v[st.right]; continue;
      case pair_of(AKV, Sub, Add): a = (a - st.constant) + v[st.right]; continue;
      case pair_of(AKV, Sub, Sub): a = (a - st.constant) - v[st.right]; continue;
      case pair_of(AKV, Sub, Mul): a = (a - st.constant) * v[st.right]; continue;
      case pair_of(AKV, Mul, Add): a = (a * st.constant) + v[st.right]; continue;
      case pair_of(AKV, Mul, Sub): a = (a * st.constant) - v[st.right]; continue;
      case pair_of(AKV, Mul, Mul): a = (a * st.constant) * v[st.right]; continue;
      case pair_of(CVV, Add, Add): a = (cost + v[st.left]) + v[st.right]; continue;
      case pair_of(CVV, Add, Sub): a = (cost + v[st.left]) - v[st.right]; continue;
      case pair_of(CVV, Add, Mul): a = (cost + v[st.left]) * v[st.right]; continue;
      case pair_of(CVV, Sub, Add): a = (cost - v[st.left]) + v[st.right]; continue;
      case pair_of(CVV, Sub, Sub): a = (cost - v[st.left]) - v[st.right]; continue;
      case pair_of(CVV, Sub, Mul): a = (cost - v[st.left]) * v[st.right]; continue;
      case pair_of(CVV, Mul, Add): a = (cost * v[st.left]) + v[st.right]; continue;
      case pair_of(CVV, Mul, Sub): a = (cost * v[st.left]) - v[st.right]; continue;
      case pair_of(CVV, Mul, Mul): a = (cost * v[st.left]) * v[st.right]; continue;
      case pair_of(CVK, Add, Add): a = (cost + v[st.left]) + st.constant; continue;
      case pair_of(CVK, Add, Sub): a = (cost + v[st.left]) - st.constant; continue;
      case pair_of(CVK, Add, Mul): a = (cost + v[st.left]) * st.constant; continue;
      case pair_of(CVK, Sub, Add): a = (cost - v[st.left]) + st.constant; continue;
      case pair_of(CVK, Sub, Sub): a = (cost - v[st.left]) - st.constant; continue;
      case pair_of(CVK, Sub, Mul): a = (cost - v[st.left]) * st.constant; continue;
      case pair_of(CVK, Mul, Add): a = (cost * v[st.left]) + st.constant; continue;
      case pair_of(CVK, Mul, Sub): a = (cost * v[st.left]) - st.constant; continue;
      case pair_of(CVK, Mul, Mul): a = (cost * v[st.left]) * st.constant; continue;
      case pair_of(CKV, Add, Add): a = (cost + st.constant) + v[st.right]; continue;
      case pair_of(CKV, Add, Sub): a = (cost + st.constant) - v[st.right]; continue;
      case pair_of(CKV, Add, Mul): a = (cost + st.constant) * v[st.right]; continue;
      case pair_of(CKV, Sub, Add): a = (cost - st.constant) + v[st.right]; continue;
      case pair_of(CKV, Sub, Sub): a = (cost - st.constant) - v[st.right]; continue;
      case pair_of(CKV, Sub, Mul): a = (cost - st.constant) * v[st.right]; continue;
      case pair_of(CKV, Mul, Add): a = (cost * st.constant) + v[st.right]; continue;
      case pair_of(CKV, Mul, Sub): a = (cost * st.constant) - v[st.right]; continue;
      case pair_of(CKV, Mul, Mul): a = (cost * st.constant) * v[st.right]; continue;
      case kEnd: break;
    }
    break;
  }
  if (!zero_divisor && std::isfinite(a)) return {Kind::Ok, a};
  // A missing item (NaN) leaves no finite value: it is looked for only here, and comes first.
  if (lacks_item(values)) return {Kind::Invalid, 0};
  return {Kind::DivisionByZero, zero_divisor ? 0 : a};
}

FormulaValue CompiledFormula::Value(double cost, std::span<const double> values) const {
  if (values.size() < runs_in_place_from_) return value_slowly(cost, values);
  std::array<double, kLocalFrame> frame;
  return run(frame.data(), cost, values);
}

[[gnu::noinline]] FormulaValue CompiledFormula::value_slowly(
    double cost, std::span<const double> values) const {
  using Kind = FormulaResult::Kind;
  // A slot past the values is an item the product lacks.
  if (!valid_ || values.size() < slots_needed_ || lacks_item(values)) return {Kind::Invalid, 0};
  if (divides_by_zero_) return {Kind::DivisionByZero, 0};
  if (constant_) return {std::isfinite(*constant_) ? Kind::Ok : Kind::DivisionByZero, *constant_};
  std::vector<double> frame(frame_);
  return run(frame.data(), cost, values);
}

bool CompiledFormula::lacks_item(std::span<const double> values) const {
  return std::any_of(used_.begin(), used_.end(),
                     [&](int slot) { return std::isnan(values[static_cast<std::size_t>(slot)]); });
}

FormulaResult CompiledFormula::invalid_result() const {
  using Kind = FormulaResult::Kind;
  if (!valid_) return {Kind::Invalid, 0, error_};
  return {Kind::Invalid, 0, "item da fórmula não pertence à composição do produto"};
}

// ---- one-off use ---------------------------------------------------------------------------------

namespace {

// The slots of a map's abbreviations and their values by slot.
ItemSlots slots_of(const std::map<std::string, double>& items, std::vector<double>* values) {
  ItemSlots slots;
  for (const auto& [name, value] : items) {
    const int slot = slots.Add(name);
    if (slot < 0 || values == nullptr) continue;
    if (values->size() <= static_cast<std::size_t>(slot)) values->resize(slot + 1, kMissing);
    (*values)[static_cast<std::size_t>(slot)] = value;
  }
  return slots;
}

}  // namespace

FormulaResult EvaluateFormula(std::string_view formula, double cost,
                              const std::map<std::string, double>& items) {
  std::vector<double> values;
  const ItemSlots slots = slots_of(items, &values);
  CompiledFormula compiled;
  compiled.Compile(formula, &slots);
  return compiled.Evaluate(cost, values);
}

bool FormulaIsValid(std::string_view formula, const std::map<std::string, double>& items,
                    std::string* error) {
  const ItemSlots slots = slots_of(items, nullptr);
  CompiledFormula compiled;
  if (compiled.Compile(formula, &slots)) return true;
  if (error != nullptr) *error = compiled.Error();
  return false;
}

bool FormulaParses(std::string_view formula, std::string* error) {
  CompiledFormula compiled;
  if (compiled.Compile(formula, nullptr)) return true;
  if (error != nullptr) *error = compiled.Error();
  return false;
}

}  // namespace pricing
