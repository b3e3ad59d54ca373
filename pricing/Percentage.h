#pragma once
// The bound of a composition item's percentage, which a product's total of discount percentages
// keeps too: above 0 and at most 100. The screens, the server and its statements all take it
// from here.

namespace pricing {

inline constexpr double kPercentageAbove = 0;    // excluded
inline constexpr double kPercentageAtMost = 100;  // included

// False for a value that is no number.
constexpr bool IsValidPercentage(double percent) {
  return percent > kPercentageAbove && percent <= kPercentageAtMost;
}

}  // namespace pricing
