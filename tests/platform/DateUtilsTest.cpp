/*
 * Dates are doubles that count days from 30/12/1899, with the time of day as the fraction, and
 * these tests fix the arithmetic, the text form and the clock around that representation. Below
 * zero the fraction still counts forward in the day, so the sign applies to the whole days only;
 * several expectations depend on this. ScopedClock replaces the source of Now() and Date() for its
 * lifetime, which also makes the reading of two-digit years repeatable.
 */
#include "platform/DateUtils.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"

namespace vcl {
namespace {

TEST(DateUtils, EncodeAndDecodeKnownDays) {
  struct Row {
    int y, m, d;
    double serial;
    // Runs from 1 for Sunday to 7 for Saturday; day 0 was a Saturday.
    int day_of_week;
  };
  // 1900 was not a leap year, so 1 March is 2 + 31 + 28 = 61. The last two rows are the ends of
  // the supported range, years 1 and 9999.
  const Row rows[] = {
      {1899, 12, 30, 0, 7},       {1899, 12, 31, 1, 1},  {1900, 1, 1, 2, 2},
      {1900, 3, 1, 61, 5},        {2000, 2, 29, 36585, 3}, {2026, 12, 18, 46374, 6},
      {1899, 12, 29, -1, 6},      {1, 1, 1, -693593, 2},  {9999, 12, 31, 2958465, 6},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.serial);
    EXPECT_EQ(EncodeDate(r.y, r.m, r.d).value, r.serial);
    // For serial -1 the value passed is -1.75, which is 29/12/1899 at 18:00. Adding 0.75 instead
    // would give -0.25, a time on day 0.
    int y = 0, m = 0, d = 0;
    // The time does not change the day; before day 0 it is the fraction's magnitude.
    DecodeDate(TDateTime{r.serial < 0 ? r.serial - 0.75 : r.serial + 0.75}, y, m, d);
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(m, r.m);
    EXPECT_EQ(d, r.d);
    EXPECT_EQ(DayOfWeek(TDateTime{r.serial}), r.day_of_week);
  }
}

TEST(DateUtils, InvalidDatesRaise) {
  // Besides impossible days and months, this covers the years just outside 1 to 9999 and
  // 29/02/1900, since a century year is leap only when divisible by 400.
  for (const auto& [y, m, d] : {std::tuple{2023, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 1},
                                {2024, 1, 0}, {0, 1, 1}, {10000, 1, 1}, {1900, 2, 29}}) {
    EXPECT_THROW(EncodeDate(y, m, d), EConvertError) << y << "-" << m << "-" << d;
  }
  EXPECT_EQ(EncodeDate(2024, 2, 29).value + 1, EncodeDate(2024, 3, 1).value);
  int y = 0, m = 0, d = 0;
  // NaN and values far outside the range must raise before being turned into a day number.
  EXPECT_THROW(DecodeDate(TDateTime{std::nan("")}, y, m, d), EConvertError);
  EXPECT_THROW(DecodeDate(TDateTime{1e12}, y, m, d), EConvertError);
  EXPECT_THROW(DateToStr(TDateTime{-1e9}), EConvertError);
}

TEST(DateUtils, TextConversions) {
  // The window opens 50 years before the clock's year, so "76" reads as 1976 and "75" as 2075.
  // Without a fixed clock these expectations would shift each year.
  const ScopedClock clock(EncodeDate(2026, 12, 18));  // two-digit years: 1976..2075
  struct Row {
    std::string_view text;
    int y, m, d;
  };
  const Row good[] = {
      {"18/12/2026", 2026, 12, 18}, {"1/2/2026", 2026, 2, 1},   {" 01/02/26 ", 2026, 2, 1},
      {"29/02/2024", 2024, 2, 29},  {"5/6/75", 2075, 6, 5},     {"5/6/76", 1976, 6, 5},
      {"31/12/99", 1999, 12, 31},   {"01/01/0001", 1, 1, 1},
  };
  for (const auto& g : good) {
    TDateTime v;
    ASSERT_TRUE(TryStrToDate(std::string(g.text), v)) << g.text;
    EXPECT_EQ(v, EncodeDate(g.y, g.m, g.d)) << g.text;
  }
  // A year needs two or four digits, so "202" and "20245" are both refused, as are signs, other
  // separators and a trailing time.
  for (const std::string_view bad : {"", "  ", "29/02/2023", "31/04/2024", "00/01/2024", "1/13/2024",
                                     "1/1/202", "1/1/2", "1/1/20245", "123/1/2024", "1-1-2024",
                                     "1/1/2024x", "a/b/c", "1/1", "18/12/2026 10:00", "+1/1/2024"}) {
    TDateTime v;
    EXPECT_FALSE(TryStrToDate(std::string(bad), v)) << bad;
  }
  try {
    StrToDate("32/01/2024");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'32/01/2024' não é uma data válida.");
  }

  EXPECT_EQ(DateToStr(EncodeDate(2026, 1, 5)), "05/01/2026");
  // The time is cut off, not rounded: 0.999 of a day is still the same date.
  EXPECT_EQ(DateToStr(TDateTime{EncodeDate(2026, 1, 5).value + 0.999}), "05/01/2026");
  // The year is padded to four digits; written as "33" it would be read back through the two-digit
  // window.
  EXPECT_EQ(DateToStr(EncodeDate(33, 3, 3)), "03/03/0033");
  EXPECT_EQ(StrToDate(DateToStr(EncodeDate(1900, 3, 1))), EncodeDate(1900, 3, 1));
}

TEST(DateUtils, ClockIsInjectableAndRestored) {
  const TDateTime before = Now();
  {
    const ScopedClock fixed(TDateTime{46374.75});
    EXPECT_EQ(Now().value, 46374.75);
    EXPECT_EQ(Date().value, 46374.0);
    {
      // Captured by reference, so it must be declared before the clock that uses it. The values
      // 100 and then 101 show that the function is called afresh for each Now().
      int calls = 0;
      const ScopedClock ticking([&calls] { return TDateTime{100.0 + calls++}; });
      EXPECT_EQ(Now().value, 100.0);
      EXPECT_EQ(Now().value, 101.0);
    }
    EXPECT_EQ(Now().value, 46374.75);  // the outer clock is back
  }
  // The system clock again: local time, close to what it said before.
  const TDateTime after = Now();
  EXPECT_GE(after.value, before.value);
  EXPECT_LT(after.value - before.value, 1.0);
  EXPECT_GT(after.value, EncodeDate(2020, 1, 1).value);
  EXPECT_EQ(Date().value, std::trunc(Now().value));
}

TEST(DateUtils, IncDayKeepsTheTime) {
  const TDateTime t{EncodeDate(2024, 2, 28).value + 0.5};
  EXPECT_EQ(IncDay(t, 1).value, EncodeDate(2024, 2, 29).value + 0.5);
  EXPECT_EQ(IncDay(t, 2).value, EncodeDate(2024, 3, 1).value + 0.5);
  // 28 days back from 28 February is 31 January, and 31 more is 31 December.
  EXPECT_EQ(IncDay(t, -59).value, EncodeDate(2023, 12, 31).value + 0.5);
  EXPECT_EQ(DateOf(t), EncodeDate(2024, 2, 28));
  // Across day 0 the time of day stays 18:00.
  EXPECT_EQ(IncDay(TDateTime{0.75}, -1).value, -1.75);
  // Plain addition would give -0.75. The day and the time are moved apart: day -1 plus 1 is day 0,
  // and 0.75 is put back.
  EXPECT_EQ(IncDay(TDateTime{-1.75}, 1).value, 0.75);
  // Day -2 at 06:00 plus 3 is day 1 at 06:00, hence 1.25 and not 0.75.
  EXPECT_EQ(IncDay(TDateTime{-2.25}, 3).value, 1.25);
}

}  // namespace
}  // namespace vcl
