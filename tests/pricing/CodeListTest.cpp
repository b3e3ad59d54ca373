/*
 * Checks how a separated list of codes is split and joined again; the caller passes predicates
 * telling separators and blanks, and a tab counts as a blank here.
 */
#include "pricing/CodeList.h"

#include <gtest/gtest.h>

namespace {

using Codes = std::vector<std::string>;

bool comma(char c) { return c == ','; }
bool blank(char c) { return c == ' ' || c == '\t'; }

TEST(CodeList, SplitKeepsTheFirstOccurrenceInOrderAndJoinsWithoutBlanks) {
  const struct {
    const char* list;
    Codes codes;
  } cases[] = {
      {"", {}},
      {" , ,, ", {}},
      {"003,001,002", {"003", "001", "002"}},
      {" 00 2 ,001,002,001 ", {"002", "001"}},  // blanks inside a code are dropped too
      {"001,", {"001"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pricing::SplitCodes(c.list, comma, blank), c.codes) << c.list;
  }
  // Commas go only between codes, so an empty list gives an empty text.
  EXPECT_EQ(pricing::JoinCodes({"002", "001"}), "002,001");
  EXPECT_EQ(pricing::JoinCodes({}), "");
}

}  // namespace
