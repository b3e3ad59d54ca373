#pragma once
// Dates as TDateTime (days since 1899-12-30, time as the fraction) and the session's clock.

#include <functional>
#include <string>

#include "platform/Variant.h"

namespace vcl {

// Now from the session's clock: the system clock in local time unless a ScopedClock is active.
TDateTime Now();
// Today, without the time.
TDateTime Date();

// Replaces the session's clock for its lifetime (tests); the previous clock comes back on
// destruction, so scopes nest.
class ScopedClock {
 public:
  explicit ScopedClock(TDateTime fixed);
  explicit ScopedClock(std::function<TDateTime()> clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::function<TDateTime()> previous_;
};

// Years 1..9999; anything else raises EConvertError.
TDateTime EncodeDate(int year, int month, int day);
// The date part is the whole part of the value (toward zero, as for dates before 1899-12-30);
// a value outside years 1..9999 (or not a number) raises EConvertError.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
TDateTime DateOf(TDateTime value);

// "dd/mm/yyyy".
std::string DateToStr(TDateTime value);
// Day/month/year with one or two digits for day and month and a year of four digits, or of two
// (taken within fifty years of the current year, as the session's clock tells), blanks around
// ignored. EConvertError "'x' não é uma data válida."
TDateTime StrToDate(const std::string& text);
bool TryStrToDate(const std::string& text, TDateTime& value);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
// Keeps the time of day.
TDateTime IncDay(TDateTime value, int days);

}  // namespace vcl
