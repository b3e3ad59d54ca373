#include "pricing/PriceRounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace pricing {
namespace {

// The decimal a double stands for at `significant` digits: the digits as one integer and the
// power of ten of the first.
struct Reading {
  std::int64_t digits = 0;
  int exponent = 0;
};

Reading read(double magnitude, int significant) {
  // d.ddd...e±x
  char text[48];
  const auto written = std::to_chars(text, text + sizeof(text), magnitude, std::chars_format::scientific,
                                     significant - 1);
  const std::string_view shown(text, static_cast<std::size_t>(written.ptr - text));
  const std::size_t e = shown.find('e');
  Reading r;
  for (std::size_t i = 0; i < e; ++i) {
    if (shown[i] != '.') r.digits = r.digits * 10 + (shown[i] - '0');
  }
  std::from_chars(shown.data() + e + 1 + (shown[e + 1] == '+' ? 1 : 0), shown.data() + shown.size(),
                  r.exponent);
  return r;
}

std::int64_t power_of_ten(int n) {
  std::int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

double RoundHalfAwayFromZero(double value, int decimals) {
  if (!std::isfinite(value) || value == 0) return value;
  // Away from the half the binary value rounds as its decimal does: the plain way is exact there.
  // (Below 1e9 the two differ by less than 1e-6 of a unit of the last place kept.)
  if (decimals >= 0 && decimals <= 6) {
    double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const double scaled = std::fabs(value) * scale;
    const double whole = std::floor(scaled);
    const double part = scaled - whole;
    if (scaled < 1e9 && std::fabs(part - 0.5) > 1e-6) {
      const double result = (part < 0.5 ? whole : whole + 1) / scale;
      if (result == 0) return 0;
      return value < 0 ? -result : result;
    }
  }
  constexpr int kReliable = 15;  // digits every double holds
  constexpr int kExact = 17;     // digits that tell every double apart
  const double magnitude = std::fabs(value);
  // Enough digits to show the place after the cut, at least the reliable ones.
  const int first = read(magnitude, kExact).exponent;
  const int significant = std::clamp(first + 1 + decimals + 1, kReliable, kExact);
  const Reading shown = read(magnitude, significant);
  // How many of the digits stand before the cut at `decimals` places.
  const int kept = shown.exponent + 1 + decimals;
  if (kept > significant) return value;
  std::int64_t rounded = 0;
  if (kept == significant) {
    rounded = shown.digits;  // the reading stops at the cut: it is the rounding
  } else if (kept >= 0) {
    const std::int64_t scale = power_of_ten(significant - kept);
    rounded = shown.digits / scale;
    if ((shown.digits % scale) * 2 >= scale) ++rounded;
  }
  // rounded × 10^-decimals, read back as the nearest double.
  const std::string decimal = std::to_string(rounded) + "e" + std::to_string(-decimals);
  double result = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), result);
  if (result == 0) return 0;  // no negative zero
  return value < 0 ? -result : result;
}

std::optional<double> RoundPrice(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = RoundHalfAwayFromZero(value, 2);
  if (std::fabs(rounded) >= kPriceLimit) return std::nullopt;
  return rounded;
}

}  // namespace pricing
