#include "pricing/FormulaRules.h"

#include <algorithm>

#include "pricing/CodePoints.h"

namespace pricing {
namespace {

// The rules count characters, not bytes: an abbreviation may hold a letter outside ASCII ("MÃ").
using Text = std::u32string;
using View = std::u32string_view;

// The rules search a working copy of the text in which each occurrence already dealt with has
// its first character overwritten, so that the next search finds the next occurrence. The
// overwrite character matters: the rule on what precedes a "(" lets it follow one.
constexpr char32_t kDone = U'.';

bool is_one_of(View copy, std::size_t pos, std::string_view set) {
  return pos < copy.size() && copy[pos] < 0x80 &&
         set.find(static_cast<char>(copy[pos])) != std::string_view::npos;
}

// Character at pos (0-based), or nothing when pos is outside the text.
bool absent(View copy, std::size_t pos) { return pos >= copy.size(); }

std::size_t count(View text, char32_t c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

bool operators_followed_well(View text) {
  for (const char symbol : std::string_view("(*/+-,")) {
    Text copy(text);
    for (auto pos = copy.find(static_cast<char32_t>(symbol)); pos != Text::npos;
         pos = copy.find(static_cast<char32_t>(symbol))) {
      if (is_one_of(copy, pos + 1, "/*+.-,)")) return false;
      copy[pos] = kDone;
    }
  }
  return true;
}

bool ends_well(View text) {
  return text.empty() || (!is_one_of(text, text.size() - 1, "/*+-,(") && !is_one_of(text, 0, "/*+-,)"));
}

bool one_comma_per_number(View text) {
  Text copy(text);
  for (auto pos = copy.find(U','); pos != Text::npos; pos = copy.find(U',')) {
    // The scan stops short of the last character.
    for (std::size_t i = pos + 1; i + 1 < copy.size(); ++i) {
      if (is_one_of(copy, i, "/*+-()")) break;
      if (copy[i] == U',') return false;
    }
    copy[pos] = kDone;
  }
  return true;
}

bool parentheses_pair(View text) {
  if (count(text, U'(') != count(text, U')')) return false;
  Text copy(text);
  for (std::size_t i = copy.size(); i-- > 0;) {
    if (copy[i] != U'(') continue;
    const auto close = copy.find(U')', i + 1);
    if (close == Text::npos) return false;
    copy[i] = kDone;
    copy[close] = kDone;
  }
  return true;
}

bool parentheses_neighbours(View text) {
  // Both halves share one copy: a ")" dealt with in the first half reads as "." in the second.
  Text copy(text);
  for (auto pos = copy.find(U')'); pos != Text::npos; pos = copy.find(U')')) {
    if (!absent(copy, pos + 1) && !is_one_of(copy, pos + 1, "/*)-+")) return false;
    copy[pos] = kDone;
  }
  for (auto pos = copy.find(U'('); pos != Text::npos; pos = copy.find(U'(')) {
    if (pos > 0 && !is_one_of(copy, pos - 1, "/*(-+.")) return false;
    copy[pos] = kDone;
  }
  return true;
}

// Every occurrence of a two-character operand in `copy` stands between operators, parentheses
// or the ends of the text.
bool operand_neighbours(Text& copy, View operand) {
  if (operand.empty()) return true;
  for (auto pos = copy.find(operand); pos != Text::npos; pos = copy.find(operand)) {
    if (!absent(copy, pos + 2) && !is_one_of(copy, pos + 2, "/*)-+")) return false;
    if (pos > 0 && !is_one_of(copy, pos - 1, "/*(-+")) return false;
    copy[pos] = kDone;
  }
  return true;
}

bool structure_holds(View text, const std::vector<Text>& abbreviations) {
  if (!operators_followed_well(text) || !ends_well(text) || !one_comma_per_number(text) ||
      !parentheses_pair(text) || !parentheses_neighbours(text)) {
    return false;
  }
  Text cost_copy(text);
  if (!operand_neighbours(cost_copy, U"PC")) return false;
  Text items_copy(text);  // one copy for all the items
  return std::all_of(abbreviations.begin(), abbreviations.end(),
                     [&](const Text& a) { return operand_neighbours(items_copy, a); });
}

bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// Upper case of the letters of ASCII and Latin-1, the alphabet of the items' names.
char32_t upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - U'a' + U'A';
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

bool same_ignoring_case(View a, View b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char32_t x, char32_t y) { return upper(x) == upper(y); });
}

// A character the editor writes outside an item: digits, the comma, operators, parentheses.
bool is_editor_symbol(char32_t c) {
  return (c >= U'0' && c <= U'9') ||
         (c < 0x80 && std::string_view(",+-*/()").find(static_cast<char>(c)) != std::string_view::npos);
}

std::optional<FormulaFault> items_hold(View text, const std::vector<Text>& abbreviations) {
  for (std::size_t i = 0; i < text.size();) {
    if (!is_ascii_letter(text[i])) {
      // Outside ASCII a character can only be what is left of an item whose letter was erased.
      if (text[i] >= 0x80) return FormulaFault::UnknownItem;
      ++i;
      continue;
    }
    const View token = text.substr(i, 2);
    const bool known = std::any_of(abbreviations.begin(), abbreviations.end(), [&](const Text& a) {
      return same_ignoring_case(token, a) || same_ignoring_case(token, U"PC");
    });
    if (!known) return FormulaFault::UnknownItem;
    i += 2;
  }
  if (text.find(U"PC") == View::npos) return FormulaFault::CostMissing;
  for (const auto& a : abbreviations) {
    // An empty abbreviation never occurs, as the editor's search for it finds nothing.
    if (a.empty() || text.find(a) == View::npos) return FormulaFault::ItemMissing;
  }
  return std::nullopt;
}

std::optional<FormulaFault> check_formula(View text, const std::vector<Text>& abbreviations) {
  if (!structure_holds(text, abbreviations)) return FormulaFault::Invalid;
  return items_hold(text, abbreviations);
}

// Only what the editor writes: its symbols, and items (a letter and the character after it, which
// an abbreviation may take from outside ASCII). A point, a blank, or a character outside ASCII
// anywhere else is no formula.
bool editor_characters(View text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_ascii_letter(text[i])) {
      if (i + 1 < text.size() && text[i + 1] < 0x80 && !is_ascii_letter(text[i + 1]) &&
          !is_editor_symbol(text[i + 1])) {
        return false;
      }
      ++i;
    } else if (!is_editor_symbol(text[i])) {
      return false;
    }
  }
  return true;
}

// Every token that starts with a letter is "PC" or an abbreviation in exact case, as the price
// run reads them.
std::optional<FormulaFault> exact_items(View text, const std::vector<Text>& abbreviations) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_ascii_letter(text[i])) {
      if (text[i] >= 0x80) return FormulaFault::UnknownItem;
      continue;
    }
    const View token = text.substr(i, 2);
    if (token != U"PC" && std::find(abbreviations.begin(), abbreviations.end(), token) == abbreviations.end()) {
      return FormulaFault::UnknownItem;
    }
    ++i;
  }
  return std::nullopt;
}

std::vector<Text> code_points(const std::vector<std::string>& abbreviations) {
  std::vector<Text> out;
  out.reserve(abbreviations.size());
  for (const auto& a : abbreviations) out.push_back(CodePoints(a));
  return out;
}

}  // namespace

std::optional<FormulaFault> CheckFormula(std::string_view text, const std::vector<std::string>& abbreviations) {
  return check_formula(CodePoints(text), code_points(abbreviations));
}

std::optional<FormulaFault> CheckStoredFormula(std::string_view text,
                                               const std::vector<std::string>& abbreviations) {
  const Text t = CodePoints(text);
  const std::vector<Text> items = code_points(abbreviations);
  if (!editor_characters(t)) return FormulaFault::Invalid;
  if (const auto fault = check_formula(t, items)) return fault;
  return exact_items(t, items);
}

std::optional<FormulaFault> CheckReadableFormula(std::string_view text,
                                                 const std::vector<std::string>& abbreviations) {
  const Text t = CodePoints(text);
  const std::vector<Text> items = code_points(abbreviations);
  if (t.empty() || !editor_characters(t) || !structure_holds(t, items)) return FormulaFault::Invalid;
  return exact_items(t, items);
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
