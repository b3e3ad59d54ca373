#pragma once
// The formula editor's checks of a price formula text, shared by the editor and the server.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pricing {

enum class FormulaFault { Invalid, UnknownItem, CostMissing, ItemMissing };

// The editor's two checks in their order (structure rules, then items); the first failure,
// or std::nullopt when the text passes. `abbreviations` are the SGITFORPRECO of the product's
// items in data-set order.
std::optional<FormulaFault> CheckFormula(std::string_view text,
                                         const std::vector<std::string>& abbreviations);

// What the server stores: the editor's checks, and only what the editor can write. A character
// other than a digit, ",", an operator or a parenthesis and not a letter gives Invalid (a point,
// a blank); a token starting with a letter must be "PC" or an abbreviation in exact case, else
// UnknownItem (the editor's item check ignores case, but the price run does not).
std::optional<FormulaFault> CheckStoredFormula(std::string_view text,
                                               const std::vector<std::string>& abbreviations);

// "Fórmula inválida.", "Item de Composição não cadastrado.",
// "O preço do produto deve ser utilizado na fórmula.",
// "Todos os itens de composição devem ser utilizados na fórmula."
const char* FormulaFaultText(FormulaFault fault);

}  // namespace pricing
