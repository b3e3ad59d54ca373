#include "pricing/ProductPrice.h"

#include <cstddef>
#include <limits>

#include "pricing/PriceRounding.h"

namespace pricing {

PriceOutcome PriceProduct(std::optional<double> cost, const CompiledFormula* formula,
                          std::span<const std::pair<int, double>> items, std::span<double> values) {
  const auto fail = [](FailureReason reason, std::optional<double> reported = std::nullopt) {
    return PriceOutcome{std::nullopt, reason, reported};
  };
  if (!HasCost(cost)) return fail(FailureReason::NoCost);
  if (formula == nullptr || !formula->Valid()) return fail(FailureReason::NoFormula);
  const double pc = *cost;
  for (const auto& [slot, percent] : items) {
    if (slot >= 0) values[static_cast<std::size_t>(slot)] = pc * percent / 100.0;
  }
  const FormulaResult result = formula->Evaluate(pc, values);
  for (const auto& item : items) {
    if (item.first >= 0) {
      values[static_cast<std::size_t>(item.first)] = std::numeric_limits<double>::quiet_NaN();
    }
  }
  switch (result.kind) {
    case FormulaResult::Kind::Invalid: return fail(FailureReason::NoFormula);
    case FormulaResult::Kind::DivisionByZero: return fail(FailureReason::DivisionByZero);
    case FormulaResult::Kind::Ok: break;
  }
  // Stored to the cent, or not at all: a price the column cannot hold to the cent is reported.
  const std::optional<double> value = RoundPrice(result.value);
  if (!value) {
    return fail(result.value < 0 ? FailureReason::Negative : FailureReason::TooLarge, result.value);
  }
  if (*value < 0) return fail(FailureReason::Negative, *value);
  return PriceOutcome{value, FailureReason::NoCost, std::nullopt};
}

}  // namespace pricing
