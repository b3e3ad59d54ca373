#include "pricing/PriceRounding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace pricing {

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
  constexpr int kDigits = 15;
  // d.dddddddddddddde±x: the 15 significant digits and the power of ten of the first.
  char text[40];
  const auto written = std::to_chars(text, text + sizeof(text), std::fabs(value),
                                     std::chars_format::scientific, kDigits - 1);
  const std::string_view shown(text, static_cast<std::size_t>(written.ptr - text));
  const std::size_t e = shown.find('e');
  std::int64_t digits = 0;
  for (std::size_t i = 0; i < e; ++i) {
    if (shown[i] != '.') digits = digits * 10 + (shown[i] - '0');
  }
  int exponent = 0;
  std::from_chars(shown.data() + e + 1 + (shown[e + 1] == '+' ? 1 : 0), shown.data() + shown.size(),
                  exponent);
  // How many of the digits stand before the cut at `decimals` places.
  const int kept = exponent + 1 + decimals;
  if (kept >= kDigits) return value;
  std::int64_t rounded = 0;
  if (kept >= 0) {
    std::int64_t scale = 1;
    for (int i = 0; i < kDigits - kept; ++i) scale *= 10;
    rounded = digits / scale;
    if ((digits % scale) * 2 >= scale) ++rounded;
  }
  // rounded × 10^-decimals, read back as the nearest double.
  const std::string decimal = std::to_string(rounded) + "e" + std::to_string(-decimals);
  double result = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), result);
  if (result == 0) return 0;  // no negative zero
  return value < 0 ? -result : result;
}

}  // namespace pricing
