/*
 * Tries IsValidPercentage at the edges of its range, above zero up to and including 100, and with
 * NaN and infinity, which it must refuse.
 */
#include "pricing/Percentage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Percentage, AboveZeroAndAtMostAHundred) {
  const struct {
    double percent;
    bool valid;
  } cases[] = {
      {0.0, false},
      {-0.0, false},
      {std::numeric_limits<double>::denorm_min(), true},
      {0.5, true},  // below the 1% the messages name
      {100.0, true},
      {std::nextafter(100.0, 200.0), false},
      {-3.0, false},
      {std::numeric_limits<double>::quiet_NaN(), false},
      {std::numeric_limits<double>::infinity(), false},
  };
  // Prints the value because one assertion line serves every row.
  for (const auto& c : cases) EXPECT_EQ(pricing::IsValidPercentage(c.percent), c.valid) << c.percent;
}

}  // namespace
