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

// ---- the compiler ------------------------------------------------------------------------------

// Recursive descent over the editor's grammar, writing the program in postfix order.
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
    return true;
  }

 private:
  static constexpr int kMaxDepth = 200;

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
  void emit(Op op, int slot = 0, double number = 0) {
    out_.code_.push_back({op, slot, number});
    if (op == Op::Number || op == Op::Cost || op == Op::Item) {
      out_.depth_ = std::max(out_.depth_, ++stack_);
    } else {
      --stack_;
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
      emit(Op::Cost);
      return true;
    }
    const int slot = slots_ == nullptr ? 0 : slots_->SlotOf(token);
    if (slot < 0) return fail("item " + std::string(token) + " não pertence à composição");
    if (std::find(out_.used_.begin(), out_.used_.end(), slot) == out_.used_.end()) {
      out_.used_.push_back(slot);
    }
    emit(Op::Item, slot);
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
    emit(Op::Number, 0, read_number(text_.substr(start, pos_ - start)));
    return true;
  }

  std::string_view text_;
  const ItemSlots* slots_;
  CompiledFormula& out_;
  std::size_t pos_ = 0;
  int stack_ = 0;
};

bool CompiledFormula::Compile(std::string_view text, const ItemSlots* slots) {
  code_.clear();
  used_.clear();
  error_.clear();
  depth_ = 0;
  valid_ = Compiler(text, slots, *this).Run();
  return valid_;
}

// ---- evaluation --------------------------------------------------------------------------------

FormulaResult CompiledFormula::Evaluate(double cost, std::span<const double> values) const {
  using Kind = FormulaResult::Kind;
  if (!valid_) return {Kind::Invalid, 0, error_};
  // An item the product lacks makes the formula invalid for it, whatever comes first.
  for (const int slot : used_) {
    if (static_cast<std::size_t>(slot) >= values.size() || std::isnan(values[slot])) {
      return {Kind::Invalid, 0, "item da fórmula não pertence à composição do produto"};
    }
  }
  constexpr int kLocalDepth = 64;
  if (depth_ <= kLocalDepth) {
    std::array<double, kLocalDepth> stack;
    return evaluate_on(stack.data(), cost, values);
  }
  std::vector<double> stack(static_cast<std::size_t>(depth_));
  return evaluate_on(stack.data(), cost, values);
}

FormulaResult CompiledFormula::evaluate_on(double* stack, double cost,
                                           std::span<const double> values) const {
  using Kind = FormulaResult::Kind;
  int top = 0;
  for (const Instruction& in : code_) {
    switch (in.op) {
      case Op::Number: stack[top++] = in.number; break;
      case Op::Cost: stack[top++] = cost; break;
      case Op::Item: stack[top++] = values[static_cast<std::size_t>(in.slot)]; break;
      case Op::Add: --top; stack[top - 1] += stack[top]; break;
      case Op::Sub: --top; stack[top - 1] -= stack[top]; break;
      case Op::Mul: --top; stack[top - 1] *= stack[top]; break;
      case Op::Div:
        --top;
        if (stack[top] == 0) return {Kind::DivisionByZero, 0, {}};
        stack[top - 1] /= stack[top];
        break;
    }
  }
  const double value = stack[0];
  return {std::isfinite(value) ? Kind::Ok : Kind::DivisionByZero, value, {}};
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
