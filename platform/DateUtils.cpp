/*
 * Converts between calendar dates and TDateTime day counts, where day 0 is 1899-12-30, and parses
 * and formats dates as dd/mm/yyyy. Calendar arithmetic goes through days counted from 1970-01-01
 * and is shifted by a constant offset. The current time comes from a replaceable clock shared by
 * the whole process; Now, Date and the reading of two-digit years all depend on it, so a
 * ScopedClock changes all three while it lives.
 */
#include "platform/DateUtils.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/FormatFloat.h"
#include "platform/TextFold.h"

namespace vcl {

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end; January and February belong to
  // the year before.
  y -= m <= 2;
  // Integer division rounds toward zero, so negative years are shifted first to round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0, and 1 January gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01: era 4, year 369 of the era, day 135080 of the era; 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so the last day of a leap year doesn't spill
  // into the next.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the following civil year, undoing the shift made in
  // days_from_civil.
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr std::int64_t kEpochOffset = days_from_civil(1899, 12, 30);  // day 0 in Unix days
constexpr double kMinDate = -693593.0;  // 0001-01-01
constexpr double kMaxDate = 2958466.0;  // 10000-01-01, exclusive

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

bool is_valid_date(int y, int m, int d) {
  // The month is tested before days_in_month, which uses it as an array index.
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

std::string two_digits(int v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string date_text(int y, int m, int d) {
  std::string year = std::to_string(y);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return two_digits(d) + "/" + two_digits(m) + "/" + year;
}

TDateTime system_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const double days = static_cast<double>(
      days_from_civil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)) - kEpochOffset);
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                         static_cast<double>(ms) / 1000.0;
  return TDateTime{days + seconds / 86400.0};
}

// The session's clock; empty means the system clock.
struct Clock {
  std::mutex mutex;
  std::function<TDateTime()> function;
};

Clock& session_clock() {
  static Clock clock;
  return clock;
}

// Returns the function that was installed before, so the caller can put it back.
std::function<TDateTime()> swap_clock(std::function<TDateTime()> next) {
  Clock& c = session_clock();
  const std::lock_guard lock(c.mutex);
  std::swap(c.function, next);
  return next;
}

// Reads digits into `value`; false unless their count is within [min, max].
bool read_number(const std::string& s, std::size_t& i, std::size_t min, std::size_t max, int& value) {
  // Stops after `max` digits and fails if another digit follows: "123" with a maximum of 2 is
  // refused, not read as 12. `i` moves even on failure.
  const std::size_t start = i;
  value = 0;
  while (i < s.size() && IsDigitChar(static_cast<unsigned char>(s[i])) && i - start < max)
    value = value * 10 + (s[i++] - '0');
  return i - start >= min && (i >= s.size() || !IsDigitChar(static_cast<unsigned char>(s[i])));
}

}  // namespace

TDateTime Now() {
  std::function<TDateTime()> clock;
  {
    Clock& c = session_clock();
    const std::lock_guard lock(c.mutex);
    // Copied under the lock but called after it is released, so a clock function may itself call
    // Now without deadlocking.
    clock = c.function;
  }
  return clock ? clock() : system_now();
}

TDateTime Date() { return DateOf(Now()); }

ScopedClock::ScopedClock(TDateTime fixed) : ScopedClock([fixed] { return fixed; }) {}

ScopedClock::ScopedClock(std::function<TDateTime()> clock) : previous_(swap_clock(std::move(clock))) {}

// Restores the clock found at construction, so nested scopes must end in reverse order.
ScopedClock::~ScopedClock() { swap_clock(std::move(previous_)); }

TDateTime EncodeDate(int year, int month, int day) {
  if (!is_valid_date(year, month, day))
    throw EConvertError("'" + date_text(year, month, day) + "' não é uma data válida.");
  return TDateTime{static_cast<double>(
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset)};
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const double whole = std::trunc(value.value);
  // Written as a negated range so that NaN is refused too, before the cast to an integer.
  if (!(whole >= kMinDate && whole < kMaxDate))
    throw EConvertError("'" + FloatToStr(value.value) + "' não é uma data válida.");
  civil_from_days(static_cast<std::int64_t>(whole) + kEpochOffset, year, month, day);
}

TDateTime DateOf(TDateTime value) { return TDateTime{std::trunc(value.value)}; }

std::string DateToStr(TDateTime value) {
  int y = 0, m = 0, d = 0;
  DecodeDate(value, y, m, d);
  return date_text(y, m, d);
}

// `value` is written only on success.
bool TryStrToDate(const std::string& text, TDateTime& value) {
  const std::string s = Trim(text);
  std::size_t i = 0;
  int d = 0, m = 0, y = 0;
  if (!read_number(s, i, 1, 2, d) || i >= s.size() || s[i++] != '/') return false;
  if (!read_number(s, i, 1, 2, m) || i >= s.size() || s[i++] != '/') return false;
  const std::size_t year_start = i;
  if (!read_number(s, i, 2, 4, y) || i != s.size()) return false;
  const std::size_t year_digits = i - year_start;
  if (year_digits == 3) return false;
  if (year_digits == 2) {
    int current = 0, cm = 0, cd = 0;
    DecodeDate(Date(), current, cm, cd);
    // Two-digit years fall in the 100 years starting 50 years ago. In 2024 the pivot is 1974: "74"
    // gives 1974, while "73" gives 1973, which is below it and becomes 2073.
    const int pivot = current - 50;
    y += pivot / 100 * 100;
    if (y < pivot) y += 100;
  }
  // Checked here because EncodeDate would throw on a date such as 31/02.
  if (!is_valid_date(y, m, d)) return false;
  value = EncodeDate(y, m, d);
  return true;
}

TDateTime StrToDate(const std::string& text) {
  TDateTime value;
  if (!TryStrToDate(text, value)) throw EConvertError("'" + text + "' não é uma data válida.");
  return value;
}

int DayOfWeek(TDateTime value) {
  // Day 0 (1899-12-30) was a Saturday.
  const auto day = static_cast<std::int64_t>(std::trunc(value.value));
  // Sunday is 1 and Saturday 7. The second modulo handles days before day 0: -1 gives 6, a Friday.
  return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

TDateTime IncDay(TDateTime value, int days) {
  // Before day 0 the time is the fraction's magnitude (-1.25 is 1899-12-29 06:00), so a plain
  // sum would turn the time around when crossing day 0.
  const double day = std::trunc(value.value) + days;
  const double time = std::fabs(value.value - std::trunc(value.value));
  // Moving -1.25 by 2 days gives day 1 and time 0.25, so 1.25, still 06:00; a plain sum would give
  // 0.75, 18:00 on the day before.
  return TDateTime{day < 0 ? day - time : day + time};
}

}  // namespace vcl
