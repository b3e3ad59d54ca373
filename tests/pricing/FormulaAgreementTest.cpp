// The editor's rules and the price run's parser agree: over many generated texts, the rules
// accept exactly what the parser reads.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "pricing/CodePoints.h"
#include "pricing/FormulaEvaluator.h"
#include "pricing/FormulaRules.h"

namespace {

using pricing::FormulaFault;

// An abbreviation may end with a digit, or with a letter outside ASCII.
const std::vector<std::string> kItems = {"MO", "FR", "D1", "MÃ"};

// Cut into characters (UTF-8 sequences), or into bytes.
std::vector<std::string> units(const std::string& text, bool characters) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = characters ? pricing::CodePointAt(text, at).size : 1;
    out.push_back(text.substr(at, size));
    at += size;
  }
  return out;
}

class Texts {
 public:
  // Edits by characters, as the editor makes them, or by bytes, as any client may.
  Texts(std::vector<std::string> pieces, bool characters)
      : pieces_(std::move(pieces)), characters_(characters) {}

  // A well-formed formula, then a few edits of the kinds a user makes: a character erased
  // (leaving half a token), a piece inserted anywhere, two neighbours swapped.
  std::string Next() {
    std::vector<std::string> text = units(expression(0), characters_);
    for (int edits = pick(4); edits > 0 && !text.empty(); --edits) {
      const auto at = static_cast<std::ptrdiff_t>(pick(static_cast<int>(text.size())));
      switch (pick(3)) {
        case 0:
          text.erase(text.begin() + at);
          break;
        case 1: {
          const auto piece = units(pieces_[static_cast<std::size_t>(pick(static_cast<int>(pieces_.size())))],
                                   characters_);
          text.insert(text.begin() + at, piece.begin(), piece.end());
          break;
        }
        default:
          if (static_cast<std::size_t>(at) + 1 < text.size()) std::swap(text[at], text[at + 1]);
          break;
      }
    }
    std::string joined;
    for (std::size_t i = 0; i < text.size() && i < 255; ++i) joined += text[i];
    return joined;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string operand(int depth) {
    switch (pick(depth > 4 ? 3 : 4)) {
      case 0: {
        std::string number = std::to_string(pick(1000));
        if (pick(3) == 0) number += "," + std::to_string(pick(100));
        return number;
      }
      case 1:
        return "PC";
      case 2:
        return kItems[static_cast<std::size_t>(pick(static_cast<int>(kItems.size())))];
      default:
        return "(" + expression(depth + 1) + ")";
    }
  }

  std::string expression(int depth) {
    std::string text = operand(depth);
    for (int n = pick(4); n > 0; --n) text += std::string(1, "+-*/"[pick(4)]) + operand(depth);
    return text;
  }

  std::vector<std::string> pieces_;
  bool characters_;
  std::mt19937 random_{20240611};
};

bool parses(const std::string& text) {
  std::map<std::string, double> items;
  for (const auto& a : kItems) items[a] = 1;
  return pricing::FormulaIsValid(text, items);
}

bool names_everything(const std::string& text) {
  if (text.find("PC") == std::string::npos) return false;
  for (const auto& a : kItems) {
    if (text.find(a) == std::string::npos) return false;
  }
  return true;
}

TEST(FormulaAgreement, OverTheEditorsCharactersTheRulesAcceptWhatTheParserReads) {
  // Digits, comma, operators, parentheses, "PC", the abbreviations and what erasing leaves.
  Texts texts({"0", "7", ",", "+", "-", "*", "/", "(", ")", "PC", "MO", "FR", "D1", "MÃ", "P", "C", "M",
               "O", "F", "R", "D", "Ã"},
              true);
  int accepted = 0, refused = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string text = texts.Next();
    if (text.empty()) continue;
    const auto fault = pricing::CheckFormula(text, kItems);
    // The run reads exactly what passes the structure and item rules; that "PC" and every item
    // are used is the editor's demand alone.
    const bool readable = !fault || *fault == FormulaFault::CostMissing || *fault == FormulaFault::ItemMissing;
    ASSERT_EQ(readable, parses(text)) << text;
    (readable ? accepted : refused)++;
  }
  // Both sides of the boundary were visited often.
  EXPECT_GT(accepted, 5000);
  EXPECT_GT(refused, 5000);
}

TEST(FormulaAgreement, WhatTheServerStoresThePriceRunReads) {
  // Characters no editor writes as well: a point, blanks, letters in the other case, strangers,
  // and bytes of a character cut apart.
  Texts texts({"1", ",", ".", " ", "+", "*", "(", ")", "PC", "pc", "Mo", "mo", "FR", "D1", "MÃ", "mã", "XY",
               "P", "M", "\xc3\xa9", "\xc3"},
              false);
  int stored = 0, readable = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string text = texts.Next();
    // The parser skips blanks; the server takes none.
    const bool reads = text.find(' ') == std::string::npos && parses(text);
    // A product's formula names "PC" and every item; an item may carry one that the run reads.
    const bool storable = !pricing::CheckStoredFormula(text, kItems);
    ASSERT_EQ(storable, reads && names_everything(text)) << text;
    const bool carried = !pricing::CheckReadableFormula(text, kItems);
    ASSERT_EQ(carried, reads) << text;
    stored += storable;
    readable += carried;
  }
  // Both sides of both boundaries were visited (naming all four items is rarer than reading).
  EXPECT_GT(stored, 250);
  EXPECT_GT(readable, stored + 1000);
}

}  // namespace
