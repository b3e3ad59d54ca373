#include "pricing/FormulaEvaluator.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace pricing {
namespace {

struct Invalid {
  std::string what;
};
struct DivisionByZero {};

class Parser {
 public:
  Parser(std::string_view text, double cost, const std::map<std::string, double>& items)
      : text_(text), cost_(cost), items_(items) {}

  double Run() {
    skip();
    if (pos_ >= text_.size()) throw Invalid{"fórmula vazia"};
    const double value = expression(0);
    skip();
    if (pos_ < text_.size()) throw Invalid{"caractere inesperado na posição " + std::to_string(pos_ + 1)};
    // Only once the whole text has parsed: a fault after the division is the formula's fault.
    if (division_by_zero_) throw DivisionByZero{};
    return value;
  }

 private:
  static constexpr int kMaxDepth = 200;

  void skip() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  char peek() {
    skip();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  double expression(int depth) {
    double value = term(depth);
    for (char op = peek(); op == '+' || op == '-'; op = peek()) {
      ++pos_;
      const double right = term(depth);
      value = op == '+' ? value + right : value - right;
    }
    return value;
  }

  double term(int depth) {
    double value = operand(depth);
    for (char op = peek(); op == '*' || op == '/'; op = peek()) {
      ++pos_;
      const double right = operand(depth);
      if (op == '*') {
        value *= right;
      } else {
        if (right == 0) division_by_zero_ = true;
        value = right == 0 ? 0 : value / right;
      }
    }
    return value;
  }

  double operand(int depth) {
    if (depth > kMaxDepth) throw Invalid{"parênteses demais"};
    const char c = peek();
    if (c == '(') {
      ++pos_;
      const double value = expression(depth + 1);
      if (peek() != ')') throw Invalid{"parêntese sem fechamento"};
      ++pos_;
      return value;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) return number();
    if (std::isalpha(static_cast<unsigned char>(c))) {
      if (pos_ + 1 >= text_.size()) throw Invalid{"item incompleto"};
      const std::string token(text_.substr(pos_, 2));
      pos_ += 2;
      if (token == "PC") return cost_;
      const auto found = items_.find(token);
      if (found == items_.end()) throw Invalid{"item " + token + " não pertence à composição"};
      return found->second;
    }
    throw Invalid{c == '\0' ? std::string("operando faltando no fim")
                            : "operando esperado na posição " + std::to_string(pos_ + 1)};
  }

  double number() {
    std::string digits;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      digits += text_[pos_++];
    }
    if (pos_ < text_.size() && text_[pos_] == ',') {
      ++pos_;
      if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
        throw Invalid{"número sem casas decimais"};
      }
      digits += '.';
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
        digits += text_[pos_++];
      }
    }
    double value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);  // locale-free
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool division_by_zero_ = false;
  double cost_;
  const std::map<std::string, double>& items_;
};

}  // namespace

FormulaResult EvaluateFormula(std::string_view formula, double cost,
                              const std::map<std::string, double>& items) {
  FormulaResult result;
  try {
    result.value = Parser(formula, cost, items).Run();
    result.kind = std::isfinite(result.value) ? FormulaResult::Kind::Ok
                                              : FormulaResult::Kind::DivisionByZero;
  } catch (const Invalid& e) {
    result.kind = FormulaResult::Kind::Invalid;
    result.error = e.what;
  } catch (const DivisionByZero&) {
    result.kind = FormulaResult::Kind::DivisionByZero;
  }
  return result;
}

bool FormulaIsValid(std::string_view formula, const std::map<std::string, double>& items,
                    std::string* error) {
  // Every operand 1 so that only the structure and the names count, never a division by zero.
  std::map<std::string, double> ones;
  for (const auto& [name, value] : items) ones[name] = 1;
  const FormulaResult r = EvaluateFormula(formula, 1, ones);
  if (r.kind == FormulaResult::Kind::Invalid && error) *error = r.error;
  return r.kind != FormulaResult::Kind::Invalid;
}

}  // namespace pricing
