// The editor's rules and the price run's parser agree: over many generated texts, the rules
// accept exactly what the parser reads.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "pricing/FormulaEvaluator.h"
#include "pricing/FormulaRules.h"

namespace {

using pricing::FormulaFault;

const std::vector<std::string> kItems = {"MO", "FR", "D1"};

class Texts {
 public:
  explicit Texts(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

  // A well-formed formula, then a few edits of the kinds a user makes: a character erased
  // (leaving half a token), a piece inserted anywhere, two neighbours swapped.
  std::string Next() {
    std::string text = expression(0);
    for (int edits = pick(4); edits > 0 && !text.empty(); --edits) {
      const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
      switch (pick(3)) {
        case 0:
          text.erase(at, 1);
          break;
        case 1:
          text.insert(at, pieces_[static_cast<std::size_t>(pick(static_cast<int>(pieces_.size())))]);
          break;
        default:
          if (at + 1 < text.size()) std::swap(text[at], text[at + 1]);
          break;
      }
    }
    return text.size() > 255 ? text.substr(0, 255) : text;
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
  Texts texts({"0", "7", ",", "+", "-", "*", "/", "(", ")", "PC", "MO", "FR", "D1", "P", "C", "M", "O",
               "F", "R", "D"});
  int accepted = 0, refused = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string text = texts.Next();
    if (text.empty()) continue;
    const auto fault = pricing::CheckFormula(text, kItems);
    // The rules' first two steps are the grammar; "PC" and every item used is theirs alone.
    const bool readable = !fault || *fault == FormulaFault::CostMissing || *fault == FormulaFault::ItemMissing;
    ASSERT_EQ(readable, parses(text)) << text;
    (readable ? accepted : refused)++;
  }
  // Both sides of the boundary were visited often.
  EXPECT_GT(accepted, 5000);
  EXPECT_GT(refused, 5000);
}

TEST(FormulaAgreement, WhatTheServerStoresThePriceRunReads) {
  // Characters no editor writes as well: a point, blanks, letters in the other case, strangers.
  Texts texts({"1", ",", ".", " ", "+", "*", "(", ")", "PC", "pc", "Mo", "mo", "FR", "D1", "XY", "P", "\xc3\xa9"});
  int stored = 0;
  for (int i = 0; i < 40000; ++i) {
    const std::string text = texts.Next();
    const bool storable = !pricing::CheckStoredFormula(text, kItems);
    // The parser skips blanks; the server takes none.
    const bool expected = text.find(' ') == std::string::npos && parses(text) && names_everything(text);
    ASSERT_EQ(storable, expected) << text;
    stored += storable;
  }
  EXPECT_GT(stored, 1000);
}

}  // namespace
