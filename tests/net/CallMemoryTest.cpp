/*
 * Checks a budget of bytes shared by calls: what fits is granted at once, and what does not waits
 * in line until bytes given back, or a withdrawal ahead of it, let its callback run.
 */
#include "net/CallMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CallMemory, PartsThatDoNotFitWaitTheirTurnFirstComeFirstServed) {
  net::CallMemory memory(100);
  std::vector<std::string> granted;
  const auto note = [&](std::string who) { return [&granted, who] { granted.push_back(who); }; };

  EXPECT_TRUE(memory.Take(1, 60, note("1")));
  EXPECT_FALSE(memory.Take(2, 50, note("2")));
  // Small enough to fit, but behind one that waits: it waits too, so 2 is not passed over.
  EXPECT_FALSE(memory.Take(3, 10, note("3")));
  EXPECT_FALSE(memory.Take(4, 30, note("4")));
  EXPECT_EQ(memory.Held(), 60u);

  // All 100 bytes are free again, and 50, 10 and 30 fit in that order, 90 in all.
  memory.Give(60);
  EXPECT_EQ(granted, (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(memory.Held(), 90u);
  EXPECT_FALSE(memory.Withdraw(2)) << "already granted";

  EXPECT_FALSE(memory.Take(5, 80, note("5")));
  // With 90 held, 5 bytes would fit, but the 80 ahead do not.
  EXPECT_FALSE(memory.Take(6, 5, note("6")));
  EXPECT_TRUE(memory.Withdraw(5));  // what held 6 back
  EXPECT_EQ(granted.back(), "6");
  EXPECT_EQ(memory.Held(), 95u);

  memory.Give(50);
  memory.Give(10);
  memory.Give(30);
  memory.Give(5);
  EXPECT_EQ(memory.Held(), 0u);
  EXPECT_EQ(granted.size(), 4u) << "5 was withdrawn";
}

}  // namespace
