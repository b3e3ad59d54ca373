/*
 * Checks which percentages a composition item may carry, for ordinary items and discounts, what
 * total a discount may reach, and which type code marks a discount.
 */
#include "pricing/CompositionRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(CompositionRules, AnOrdinaryItemIsBoundedByItselfADiscountThroughItsTotal) {
  const struct {
    double percent;
    bool ordinary, discount;
  } cases[] = {
      {0.0, false, false},  // never 0, whatever the kind
      {-0.0, false, false},
      {0.5, true, true},
      {100.0, true, true},
      {100.01, false, true},
      {-5.0, false, true},  // a negative discount: its product's total decides
      {std::numeric_limits<double>::quiet_NaN(), false, true},  // and so is its total: none
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pricing::IsValidItemPercentage(c.percent, false), c.ordinary) << c.percent;
    EXPECT_EQ(pricing::IsValidItemPercentage(c.percent, true), c.discount) << c.percent;
  }
  // A discount's item check lets -5 and NaN through, so this check on the total has to refuse
  // them; 100 itself still passes.
  EXPECT_TRUE(pricing::IsValidDiscountTotal(100.0));
  EXPECT_FALSE(pricing::IsValidDiscountTotal(0.0));
  EXPECT_FALSE(pricing::IsValidDiscountTotal(-5.0));
  EXPECT_FALSE(pricing::IsValidDiscountTotal(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(pricing::IsDiscountItem("D"));
  // The code is compared with its case, so "d" marks an ordinary item.
  EXPECT_FALSE(pricing::IsDiscountItem("d"));
  EXPECT_FALSE(pricing::IsDiscountItem(""));
}

}  // namespace
