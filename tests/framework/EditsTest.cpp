/*
 * Checks the number and date edits in both directions, from value to Brazilian text and from text
 * back to value. Setting the text directly skips the filter that typing goes through, so reading
 * has to cope with unfinished or wrong input by itself: it gives zero for blank or barely begun
 * text and throws for the rest. The typing tests set decimals, text and selection first, then send
 * characters and compare what was let in.
 */
#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "framework/TDateEditPlus.h"
#include "framework/TNumberEdit.h"
#include "platform/DateUtils.h"
#include "platform/Exceptions.h"

namespace {

class EditsTest : public framework_test::HeadlessTest {};

TEST_F(EditsTest, NumberEditFormatsAndReadsItsNumber) {
  frm::TNumberEdit edit(nullptr);
  // The one edit is reused, so each row sets all three options before the number. 12.35 is held in
  // binary slightly below the half and must still show as "12,4".
  const struct {
    int decimals;
    bool currency;
    bool thousands;
    double value;
    const char* shown;
  } cases[] = {
      {2, false, true, 1234.5, "1.234,50"},
      {1, false, false, 12.35, "12,4"},
      {1, false, false, 100, "100,0"},
      {0, false, true, 1234567, "1.234.567"},
      {2, true, true, -1234.5, "-R$ 1.234,50"},
  };
  for (const auto& c : cases) {
    edit.SetDecimals(c.decimals);
    edit.SetCurrencySign(c.currency);
    edit.SetThousandSeparator(c.thousands);
    edit.SetNumber(c.value);
    EXPECT_EQ(edit.Text(), c.shown) << edit.Pattern();
    if (!c.currency) {
      // Reading gives the number as shown, not as set: "12,4" is 0.05 away from 12.35, hence the
      // tolerance.
      EXPECT_NEAR(edit.GetNumber(), c.value, 0.051) << c.shown;
    }
  }
  edit.SetCurrencySign(true);
  edit.SetText("R$ 1.234,50");
  EXPECT_DOUBLE_EQ(edit.GetNumber(), 1234.5);
  edit.SetText("   ");
  EXPECT_DOUBLE_EQ(edit.GetNumber(), 0.0);
  edit.SetText("abc");
  // Text with letters throws instead of reading 0, which would pass for a real entry.
  EXPECT_THROW(edit.GetNumber(), vcl::EConvertError);
  // What typing lets through before a digit comes is no number yet: it reads 0.
  for (const char* unfinished : {"-", ",", "-,", " - "}) {
    edit.SetText(unfinished);
    EXPECT_DOUBLE_EQ(edit.GetNumber(), 0.0) << "'" << unfinished << "'";
  }
}

TEST_F(EditsTest, NumberEditTypingTakesDigitsOneSeparatorAndALeadingMinus) {
  frm::TNumberEdit edit(nullptr);
  edit.SetDecimals(1);
  edit.SetThousandSeparator(false);
  // The "a" is dropped and the point becomes the decimal comma, giving "-12,5". After that the
  // second separator, the 3 beyond the one decimal and the minus that is not in front are all
  // refused.
  edit.TypeText("-1a2.5,3-");
  EXPECT_EQ(edit.Text(), "-12,5") << "one decimal, as Decimals says";
  EXPECT_DOUBLE_EQ(edit.GetNumber(), -12.5);

  frm::TNumberEdit whole(nullptr);
  whole.SetDecimals(0);
  // Without decimals the comma is dropped and the digits close up.
  whole.TypeText("7,5");
  EXPECT_EQ(whole.Text(), "75");
}

// What counts is the text a key would leave, not where the caret is. A comma after the 1 of "1234"
// would make "1,234": refused with one decimal, taken with three. In the last row the 7 replaces
// the whole selection, and the final 5 finds both decimals used.
TEST_F(EditsTest, NumberEditTypingKeepsToItsDecimalsWhereverTheCaretIs) {
  const struct {
    int decimals;
    const char* before;
    std::size_t start, length;
    const char* typed;
    const char* after;
  } cases[] = {
      {1, "12,5", 4, 0, "3", "12,5"},    // the decimal place is taken
      {1, "12,5", 2, 0, "3", "123,5"},   // the integer part has room
      {1, "12,5", 3, 1, "7", "12,7"},    // a selected decimal is replaced
      {1, "1234", 1, 0, ",", "1234"},    // a separator that would leave three decimals
      {1, "1234", 3, 0, ",", "123,4"},
      {3, "1234", 1, 0, ",", "1,234"},
      {2, "0,25", 0, 4, "7,125", "7,12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
    frm::TNumberEdit edit(nullptr);
    edit.SetDecimals(c.decimals);
    edit.SetThousandSeparator(false);
    edit.SetText(c.before);
    edit.SetSelStart(c.start);
    edit.SetSelLength(c.length);
    edit.TypeText(c.typed);
    EXPECT_EQ(edit.Text(), c.after);
  }
}

TEST_F(EditsTest, DateEditStartsTodayAndChecksItsDate) {
  // The clock has to be fixed before the edit is made, because the constructor fills in today's
  // date.
  vcl::ScopedClock clock(vcl::EncodeDate(2026, 12, 18));
  frm::TDateEditPlus edit(nullptr);
  EXPECT_EQ(edit.Text(), "18/12/2026");
  EXPECT_EQ(edit.GetDate(), vcl::EncodeDate(2026, 12, 18));

  // The 0.75 is a time of day, 18:00, which the text leaves out.
  edit.SetDate(vcl::TDateTime{vcl::EncodeDate(2024, 3, 5).value + 0.75});
  EXPECT_EQ(edit.Text(), "05/03/2024");
  EXPECT_NO_THROW(edit.CheckValidDate());

  edit.SetText("31/02/2024");
  EXPECT_THROW(edit.CheckValidDate(), vcl::EConvertError);
  EXPECT_THROW(edit.GetDate(), vcl::EConvertError);
  // The day comes first, so this is month 13 and is not turned round into 13 December.
  edit.SetText("12/13/2024");
  EXPECT_THROW(edit.CheckValidDate(), vcl::EConvertError);

  // Empty is allowed and means no date: the check passes and the value is 0.
  edit.SetText("");
  EXPECT_TRUE(edit.IsEmpty());
  EXPECT_NO_THROW(edit.CheckValidDate());
  EXPECT_EQ(edit.GetDate(), vcl::TDateTime{0});
}

}  // namespace
