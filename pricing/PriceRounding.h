#pragma once
// Rounding of prices as a person reads them: half away from zero on the decimal value.

#include <optional>

namespace pricing {

// The value at `decimals` places, half away from zero on its decimal value: the double is read
// as the decimal it stands for, with the 15 significant digits a double holds reliably, so 1,005
// gives 1,01 and -2,675 gives -2,68, although their binary values lie just below the half. Where
// 15 digits do not reach the place after the cut (1234567890123,455 needs 16), the double is read
// with as many as do, up to the 17 that tell every double apart. Where 17 reach the cut but not the
// place after it (from 10^14 at two places) the double is rounded on its own value; where they do
// not reach the cut (from 10^15) it comes back unchanged, as do NaN and infinities.
double RoundHalfAwayFromZero(double value, int decimals = 2);

// Prices are stored as doubles (REAL on SQLite, DOUBLE PRECISION on PostgreSQL). A double holds
// every decimal of 15 significant digits exactly, so every price of up to 13 digits and its cents.
inline constexpr double kPriceLimit = 1e13;  // the first amount beyond 9.999.999.999.999,99

// The price rounded to the cent; nothing when the rounded price is not below kPriceLimit in
// magnitude (a double no longer holds every cent there) or is no number.
std::optional<double> RoundPrice(double value);

}  // namespace pricing
