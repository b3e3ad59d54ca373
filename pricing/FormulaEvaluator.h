#pragma once
// Evaluates a price formula: numbers with a decimal comma, "PC", item abbreviations, + - * / ( ).

#include <map>
#include <string>
#include <string_view>

namespace pricing {

struct FormulaResult {
  enum class Kind { Ok, DivisionByZero, Invalid };
  Kind kind = Kind::Invalid;
  double value = 0;
  std::string error;  // what made the formula invalid
};

// items maps an abbreviation (SGITFORPRECO) to its value. The grammar is the editor's: no sign
// before an operand, no implicit multiplication; blanks are skipped.
FormulaResult EvaluateFormula(std::string_view formula, double cost,
                              const std::map<std::string, double>& items);

// True when the formula parses and names only "PC" and the given abbreviations.
bool FormulaIsValid(std::string_view formula, const std::map<std::string, double>& items,
                    std::string* error = nullptr);

}  // namespace pricing
