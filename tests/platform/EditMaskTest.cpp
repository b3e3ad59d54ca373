/*
 * Checks how an edit mask turns text between three forms: the stored value, the shown text that
 * stops at the last filled slot, and the edit text that has a blank in each open slot. A mask is
 * written as body;save;blank, and the middle section decides whether literals stay in the stored
 * value. TypeChar and Backspace take the text and the caret and return both, so a caller has to
 * feed the result of one key into the next. An empty optional means that the key was refused.
 */
#include "platform/EditMask.h"

#include <gtest/gtest.h>

namespace vcl {
namespace {

constexpr std::string_view kProductMask = "99.99.999;0; ";
// The > upper-cases what follows and takes up no position, so this mask has 4 positions, not 5.
constexpr std::string_view kBranchMask = ">aaaa;0; ";
constexpr std::string_view kItemMask = "999;0; ";

TEST(EditMask, ParsesSectionsOfTheMask) {
  struct Row {
    std::string_view mask;
    bool empty;
    bool save;
    char32_t blank;
    // Counts the characters of the full shown text, literals included: (99)9999-9999 has 10 slots
    // and 3 literals, so 13.
    std::size_t positions;
    // Runs of slots parted by literals: 99.99.999 has 3, a mask of literals alone has 0.
    int levels;
  };
  // An absent section takes its default: literals are saved and the blank is an underscore. An
  // empty blank section, as in 000;0; gives the underscore too.
  const Row rows[] = {
      {"", true, true, U'_', 0, 0},
      {kProductMask, false, false, U' ', 9, 3},
      {kBranchMask, false, false, U' ', 4, 1},
      {kItemMask, false, false, U' ', 3, 1},
      {"(99)9999-9999", false, true, U'_', 13, 3},
      {"99/99/9999;1;_", false, true, U'_', 10, 3},
      {"000;1", false, true, U'_', 3, 1},
      {"000;0;", false, false, U'_', 3, 1},
      {"\\99;0;*", false, false, U'*', 2, 1},  // escaped 9 is a literal
      {"a\\;a;0;#", false, false, U'#', 3, 2},  // escaped ; does not end the body
      {"<>9ç9;0;·", false, false, U'·', 3, 2},
      {"--", false, true, U'_', 2, 0},
  };
  for (const auto& r : rows) {
    const TEditMask m(r.mask);
    SCOPED_TRACE(r.mask);
    EXPECT_EQ(m.IsEmpty(), r.empty);
    EXPECT_EQ(m.SaveLiterals(), r.save);
    EXPECT_EQ(m.Blank(), r.blank);
    EXPECT_EQ(m.Positions(), r.positions);
    EXPECT_EQ(m.CodeLevels(), r.levels);
  }
}

TEST(EditMask, FormatShowsStoredText) {
  struct Row {
    std::string_view mask;
    std::string_view stored;
    std::string_view shown;
  };
  // In the product mask a point is written only once a digit follows it, so 1020 gives 10.20 and
  // 102 gives 10.2. In >l<l<>l the marks act in turn: a is raised, b is lowered, and <> ends the
  // conversion, so c stays as it is.
  const Row rows[] = {
      {kProductMask, "1020304", "10.20.304"},
      {kProductMask, "1020", "10.20"},  // upper level of the product tree
      {kProductMask, "10", "10"},
      {kProductMask, "102", "10.2"},
      {kProductMask, "", ""},
      {kProductMask, "10.20.304", "10.20.304"},  // already carries its literals
      {kProductMask, "10203049", "10.20.304"},   // too long: the rest is dropped
      {kBranchMask, "ab1", "AB1"},
      {kBranchMask, "çãoz", "ÇÃOZ"},
      {"<LLL", "AbÇ", "abç"},
      {">l<l<>l", "abc", "Abc"},
      {kItemMask, "7", "7"},
      {"(99)9999-9999", "(11)3333-4444", "(11)3333-4444"},
      {"(99)9999-9999", "1133334444", "(11)3333-4444"},
      {"(99)", "12", "(12)"},  // all slots filled: trailing literal shows
      {"(99)", "1", "(1"},
      {"99/99/9999;1;_", "01/02", "01/02"},
      {"99/99/9999;1;_", "01/02/", "01/02/"},  // stored with its literal: shown as is
      {"", "qualquer coisa", "qualquer coisa"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(TEditMask(r.mask).Format(r.stored), r.shown) << r.mask << " / " << r.stored;
    EXPECT_EQ(FormatMaskText(std::string(r.mask), std::string(r.stored)), r.shown);
  }
}

TEST(EditMask, EditTextAndUnformatRoundTrip) {
  struct Row {
    std::string_view mask;
    std::string_view stored;
    std::string_view edit_text;
    // Case conversion sticks: ab is shown as AB and comes back as AB.
    std::string_view unformatted;  // of edit_text
  };
  const Row rows[] = {
      {kProductMask, "1020", "10.20.   ", "1020"},
      {kProductMask, "1020304", "10.20.304", "1020304"},
      {kProductMask, "", "  .  .   ", ""},
      {kBranchMask, "ab", "AB  ", "AB"},
      {kItemMask, "12", "12 ", "12"},
      {"99/99/9999;1;_", "01/02", "01/02/____", "01/02"},
      {"99/99/9999;1;_", "01/02/2026", "01/02/2026", "01/02/2026"},
      {"(99)", "12", "(12)", "(12)"},
      {"(99)", "1", "(1_)", "(1"},
  };
  for (const auto& r : rows) {
    const TEditMask m(r.mask);
    SCOPED_TRACE(std::string(r.mask) + " / " + std::string(r.stored));
    EXPECT_EQ(m.EditText(r.stored), r.edit_text);
    // The mask must not be laid over the text twice: the literals are already in place and the
    // blanks have to keep their slots.
    EXPECT_EQ(m.EditText(r.edit_text), r.edit_text);  // a shown text is taken as it is
    EXPECT_EQ(m.Unformat(r.edit_text), r.unformatted);
  }
}

TEST(EditMask, UnformatDropsEmptySlots) {
  const TEditMask product(kProductMask);
  // The digits close up, so the place of the empty slot is lost: 1345 would be shown as 13.45.
  EXPECT_EQ(product.Unformat("1 .34.5  "), "1345");
  EXPECT_EQ(product.Unformat("10.2"), "102");  // a cut shown text
  // Kept literals: an empty slot inside keeps the place of what follows it.
  const TEditMask date("99/99/9999;1;_");
  EXPECT_EQ(date.Unformat("1_/02/____"), "1 /02");
  EXPECT_EQ(date.Format("1 /02"), "1 /02");
  // The stored space becomes the mask's blank again here, while Format leaves it a space.
  EXPECT_EQ(date.EditText("1 /02"), "1_/02/____");
}

// A 0 slot must be filled and a 9 slot may stay open, so the phone is complete with its last four
// slots blank.
TEST(EditMask, IsCompleteNeedsEveryRequiredSlot) {
  const TEditMask phone("(00)0000-9999;1;_");
  EXPECT_TRUE(phone.IsComplete("(11)3333-____"));
  EXPECT_FALSE(phone.IsComplete("(11)333_-4444"));
  EXPECT_FALSE(phone.IsComplete(""));
  EXPECT_TRUE(TEditMask(kItemMask).IsComplete(""));  // only optional slots
  EXPECT_TRUE(TEditMask("").IsComplete(""));
  EXPECT_EQ(phone.EmptyText(), "(__)____-____");
  EXPECT_EQ(TEditMask(kProductMask).EmptyText(), "  .  .   ");
}

TEST(EditMask, TypingFollowsTheSlots) {
  const TEditMask product(kProductMask);
  std::string text = product.EmptyText();
  std::size_t caret = 0;
  // The array of a string literal ends in a zero, which would otherwise be typed as an eighth
  // character.
  for (const char32_t ch : U"1020304") {
    if (ch == 0) break;
    // After 10 the caret is 2, on the point; the next digit fills position 3 and leaves the caret
    // at 4.
    const auto r = product.TypeChar(text, caret, ch);
    ASSERT_TRUE(r.has_value());
    text = r->text;
    caret = r->caret;
  }
  EXPECT_EQ(text, "10.20.304");
  EXPECT_EQ(caret, 9u);
  EXPECT_EQ(product.Unformat(text), "1020304");
  EXPECT_FALSE(product.TypeChar(text, caret, U'5'));  // past the end

  struct Row {
    std::string_view mask;
    std::string_view shown;
    std::size_t caret;
    char32_t ch;
    // Empty when the key is refused; new_caret is then not compared.
    std::optional<std::string_view> text;
    std::size_t new_caret;
  };
  // A # slot takes a sign where a 9 slot does not. A space in a c slot is accepted and moves the
  // caret, though the text looks unchanged.
  const Row rows[] = {
      {kProductMask, "1 .  .   ", 2, U'5', "1 .5 .   ", 4},       // skips the literal
      {kProductMask, "10.  .   ", 2, U'.', "10.  .   ", 3},       // typing the literal moves on
      {kProductMask, "10.  .   ", 3, U'x', std::nullopt, 0},      // a letter in a digit slot
      {kBranchMask, "    ", 0, U'ç', "Ç   ", 1},
      {kBranchMask, "A   ", 1, U'-', std::nullopt, 0},
      {"#99", "___", 0, U'-', "-__", 1},
      {"#99", "___", 1, U'-', std::nullopt, 0},
      {"LL", "__", 0, U'7', std::nullopt, 0},
      {"cc;1;_", "__", 0, U' ', "__", 1},
      {"cc;1;_", "__", 0, U'\t', std::nullopt, 0},
      {"", "ab", 1, U'x', "axb", 2},  // no mask: plain insertion
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.mask) + " / " + std::string(r.shown));
    const auto got = TEditMask(r.mask).TypeChar(r.shown, r.caret, r.ch);
    // Has to end the test on a mismatch, since the lines below read r.text whenever got holds a
    // value.
    ASSERT_EQ(got.has_value(), r.text.has_value());
    if (got) {
      EXPECT_EQ(got->text, *r.text);
      EXPECT_EQ(got->caret, r.new_caret);
    }
  }
}

TEST(EditMask, BackspaceEmptiesTheSlotBefore) {
  const TEditMask product(kProductMask);
  // Caret 6 follows the point at 5, so the slot emptied is 4. A blank takes the digit's place and
  // the text keeps its length.
  auto r = product.Backspace("10.20.304", 6);  // just after the second point
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "10.2 .304");
  EXPECT_EQ(r->caret, 4u);
  EXPECT_FALSE(product.Backspace("10.20.304", 0));
  EXPECT_FALSE(TEditMask("(99)").Backspace("(12)", 1));  // only a literal before
  // Without a mask the character is removed and the text gets shorter. The caret counts
  // characters, not bytes: 3 stands just after the ã.
  r = TEditMask("").Backspace("ação", 3);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "aço");
  EXPECT_FALSE(TEditMask("").Backspace("", 0));
}

}  // namespace
}  // namespace vcl
