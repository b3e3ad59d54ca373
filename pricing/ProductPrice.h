#pragma once
// One product's price from its cost, its items and its compiled formula, or the reason it gets
// none: the computation the price run makes for every marked product and the formula editor's
// preview makes for the text being composed, so that both give the same price.

#include <optional>
#include <span>
#include <utility>

#include "pricing/FormulaEvaluator.h"

namespace pricing {

// Why a product gets no price; the letters are IDERRO of the failed-products packet, as the
// calculation error report shows them.
enum class FailureReason : char {
  Negative = 'N',
  DivisionByZero = 'Z',
  NoFormula = 'F',  // no formula, or one that does not evaluate for the product
  NoCost = 'C',     // no cost of the chosen cost type at the branch
  TooLarge = 'G',   // a price too large to be stored to the cent (RoundPrice)
};

struct PriceOutcome {
  std::optional<double> price;  // to the cent; nothing when the product gets no price
  FailureReason reason = FailureReason::NoCost;  // why, when there is no price
  std::optional<double> reported;  // the price reported with Negative and TooLarge
};

// Whether a cost read for a product prices it: nothing (no cost row) or a cost of zero, the
// schema's "not costed", does not.
inline bool HasCost(std::optional<double> cost) { return cost && *cost != 0; }

// The price of a product of this cost whose items are (slot, percentage) pairs, under this
// formula (nullptr: the product has none), compiled against the same slots. Each item stands for
// its percentage of the cost. `values` holds a value per slot, NaN for an item the product lacks;
// the items' values are written into it for the evaluation and NaN again afterwards, so that it
// can serve the next product without being cleared. Checked in this order: the cost, the
// formula, its evaluation, the rounding to the cent, the sign.
PriceOutcome PriceProduct(std::optional<double> cost, const CompiledFormula* formula,
                          std::span<const std::pair<int, double>> items, std::span<double> values);

}  // namespace pricing
