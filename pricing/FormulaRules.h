#pragma once
// The formula editor's checks of a price formula text, shared by the editor and the server.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pricing {

enum class FormulaFault { Invalid, UnknownItem, CostMissing, ItemMissing };

// The texts are UTF-8 and the rules count characters (code points), not bytes: an abbreviation is
// a letter and any one character after it ("MO", "D1", "MÃ").

// The editor's two checks in their order (structure rules, then items); the first failure,
// or std::nullopt when the text passes. `abbreviations` are the SGITFORPRECO of the product's
// items in data-set order. Outside ASCII a character that is not the second of an item is what
// is left of an erased item: UnknownItem, as a lone "C" is.
std::optional<FormulaFault> CheckFormula(std::string_view text,
                                         const std::vector<std::string>& abbreviations);

// What the server stores as a product's formula: the editor's checks, and only what the editor
// can write. A character other than a digit, ",", an operator, a parenthesis or a letter gives
// Invalid (a point, a blank), but for the second character of an item, which may lie outside
// ASCII; a token starting with a letter must be "PC" or an abbreviation in exact case, else
// UnknownItem (the editor's item check ignores case, but the price run does not).
std::optional<FormulaFault> CheckStoredFormula(std::string_view text,
                                               const std::vector<std::string>& abbreviations);

// What the price run can read for a composition of these items: the characters of
// CheckStoredFormula and the editor's structure rules (Invalid), then its exact tokens
// (UnknownItem). "PC" and every item need not be named: an item added to a composition carries
// the formula its product has, which does not name it yet. An empty text reads as nothing:
// Invalid.
std::optional<FormulaFault> CheckReadableFormula(std::string_view text,
                                                 const std::vector<std::string>& abbreviations);

// "Fórmula inválida.", "Item de Composição não cadastrado.",
// "O preço do produto deve ser utilizado na fórmula.",
// "Todos os itens de composição devem ser utilizados na fórmula."
const char* FormulaFaultText(FormulaFault fault);

}  // namespace pricing
