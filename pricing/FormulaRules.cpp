#include "pricing/FormulaRules.h"

#include <algorithm>

namespace pricing {
namespace {

// The rules search a working copy of the text in which each occurrence already dealt with has
// its first character overwritten, so that the next search finds the next occurrence. The
// overwrite character matters: rule 7 lets a "(" follow one.
constexpr char kDone = '.';

bool is_one_of(std::string_view copy, std::size_t pos, std::string_view set) {
  return pos < copy.size() && set.find(copy[pos]) != std::string_view::npos;
}

// Character at pos (0-based), or nothing when pos is outside the text.
bool absent(std::string_view copy, std::size_t pos) { return pos >= copy.size(); }

bool operators_followed_well(std::string_view text) {
  for (const char symbol : std::string_view("(*/+-,")) {
    std::string copy(text);
    for (auto pos = copy.find(symbol); pos != std::string::npos; pos = copy.find(symbol)) {
      if (is_one_of(copy, pos + 1, "/*+.-,)")) return false;
      copy[pos] = kDone;
    }
  }
  return true;
}

bool ends_well(std::string_view text) {
  return text.empty() || (!is_one_of(text, text.size() - 1, "/*+-,(") && !is_one_of(text, 0, "/*+-,)"));
}

bool one_comma_per_number(std::string_view text) {
  std::string copy(text);
  for (auto pos = copy.find(','); pos != std::string::npos; pos = copy.find(',')) {
    // The scan stops short of the last character.
    for (std::size_t i = pos + 1; i + 1 < copy.size(); ++i) {
      if (is_one_of(copy, i, "/*+-()")) break;
      if (copy[i] == ',') return false;
    }
    copy[pos] = kDone;
  }
  return true;
}

bool parentheses_pair(std::string_view text) {
  if (std::count(text.begin(), text.end(), '(') != std::count(text.begin(), text.end(), ')')) {
    return false;
  }
  std::string copy(text);
  for (std::size_t i = copy.size(); i-- > 0;) {
    if (copy[i] != '(') continue;
    const auto close = copy.find(')', i + 1);
    if (close == std::string::npos) return false;
    copy[i] = kDone;
    copy[close] = kDone;
  }
  return true;
}

bool parentheses_neighbours(std::string_view text) {
  // Both halves share one copy: a ")" dealt with in the first half reads as "." in the second.
  std::string copy(text);
  for (auto pos = copy.find(')'); pos != std::string::npos; pos = copy.find(')')) {
    if (!absent(copy, pos + 1) && !is_one_of(copy, pos + 1, "/*)-+")) return false;
    copy[pos] = kDone;
  }
  for (auto pos = copy.find('('); pos != std::string::npos; pos = copy.find('(')) {
    if (pos > 0 && !is_one_of(copy, pos - 1, "/*(-+.")) return false;
    copy[pos] = kDone;
  }
  return true;
}

// Every occurrence of a two-character operand in `copy` stands between operators, parentheses
// or the ends of the text.
bool operand_neighbours(std::string& copy, std::string_view operand) {
  if (operand.empty()) return true;
  for (auto pos = copy.find(operand); pos != std::string::npos; pos = copy.find(operand)) {
    if (!absent(copy, pos + 2) && !is_one_of(copy, pos + 2, "/*)-+")) return false;
    if (pos > 0 && !is_one_of(copy, pos - 1, "/*(-+")) return false;
    copy[pos] = kDone;
  }
  return true;
}

bool structure_holds(std::string_view text, const std::vector<std::string>& abbreviations) {
  if (!operators_followed_well(text) || !ends_well(text) || !one_comma_per_number(text) ||
      !parentheses_pair(text) || !parentheses_neighbours(text)) {
    return false;
  }
  std::string cost_copy(text);
  if (!operand_neighbours(cost_copy, "PC")) return false;
  std::string items_copy(text);  // one copy for all the items
  return std::all_of(abbreviations.begin(), abbreviations.end(),
                     [&](const std::string& a) { return operand_neighbours(items_copy, a); });
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

std::optional<FormulaFault> items_hold(std::string_view text, const std::vector<std::string>& abbreviations) {
  for (std::size_t i = 0; i < text.size();) {
    if (!is_ascii_letter(text[i])) {
      ++i;
      continue;
    }
    const std::string_view token = text.substr(i, 2);
    const bool known = std::any_of(abbreviations.begin(), abbreviations.end(), [&](const std::string& a) {
      return same_ignoring_case(token, a) || same_ignoring_case(token, "PC");
    });
    if (!known) return FormulaFault::UnknownItem;
    i += 2;
  }
  if (text.find("PC") == std::string_view::npos) return FormulaFault::CostMissing;
  for (const auto& a : abbreviations) {
    // An empty abbreviation never occurs, as the editor's search for it finds nothing.
    if (a.empty() || text.find(a) == std::string_view::npos) return FormulaFault::ItemMissing;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FormulaFault> CheckFormula(std::string_view text, const std::vector<std::string>& abbreviations) {
  if (!structure_holds(text, abbreviations)) return FormulaFault::Invalid;
  return items_hold(text, abbreviations);
}

std::optional<FormulaFault> CheckStoredFormula(std::string_view text,
                                               const std::vector<std::string>& abbreviations) {
  const auto editor_writes = [](char c) {
    return (c >= '0' && c <= '9') || std::string_view(",+-*/()").find(c) != std::string_view::npos ||
           is_ascii_letter(c);
  };
  if (!std::all_of(text.begin(), text.end(), editor_writes)) return FormulaFault::Invalid;
  if (const auto fault = CheckFormula(text, abbreviations)) return fault;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_ascii_letter(text[i])) continue;
    const std::string_view token = text.substr(i, 2);
    if (token != "PC" && std::find(abbreviations.begin(), abbreviations.end(), token) == abbreviations.end()) {
      return FormulaFault::UnknownItem;
    }
    ++i;
  }
  return std::nullopt;
}

const char* FormulaFaultText(FormulaFault fault) {
  switch (fault) {
    case FormulaFault::Invalid:
      return "Fórmula inválida.";
    case FormulaFault::UnknownItem:
      return "Item de Composição não cadastrado.";
    case FormulaFault::CostMissing:
      return "O preço do produto deve ser utilizado na fórmula.";
    case FormulaFault::ItemMissing:
      return "Todos os itens de composição devem ser utilizados na fórmula.";
  }
  return "Fórmula inválida.";
}

}  // namespace pricing
