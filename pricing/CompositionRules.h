#pragma once
// The rules a composition item's percentage keeps before it is stored, as the composition screen
// checks them and the server checks them again: an ordinary item's percentage on its own, a
// discount item's through its product's total of discount percentages.

#include <string_view>

#include "pricing/Percentage.h"

namespace pricing {

// The item kind (IDITFORPRECO) of a discount item; every other kind is an ordinary item.
inline constexpr std::string_view kDiscountItemKind = "D";

constexpr bool IsDiscountItem(std::string_view kind) { return kind == kDiscountItemKind; }

// An item's own percentage: never 0, and an ordinary item's within the bound. A discount item's
// is not bounded by itself (it may be negative): its product's total is.
constexpr bool IsValidItemPercentage(double percent, bool discount) {
  if (percent == 0) return false;
  return discount || IsValidPercentage(percent);
}

// The total of a product's discount percentages at a branch, over all its factors, with the
// item as it is to be stored.
constexpr bool IsValidDiscountTotal(double total) { return IsValidPercentage(total); }

}  // namespace pricing
