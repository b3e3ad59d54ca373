/*
 * Checks a list that maps unique string keys to integers and keeps the order in which they were
 * first added. Lookups go by key or by position, and removing a key moves the later ones up, so
 * positions have no gaps. Asking for an index or membership never throws on a miss, while asking
 * for a value or a position that is not there does.
 */
#include "framework/Lib01900.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"

namespace {

TEST(TKeyList, KeysStayUniqueAndKeepTheirOrder) {
  Lib01900::TKeyList list;
  list.Add("0000000003", 0);
  list.Add("0000000001", 0);
  list.Add("0000000003", 5);  // a second add replaces the value
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Value("0000000003"), 5);
  // The replaced key kept position 0; had it moved to the end, this would be 0.
  EXPECT_EQ(list.IndexOf("0000000001"), 1);
  EXPECT_TRUE(list.Contains("0000000001"));

  EXPECT_TRUE(list.Remove("0000000003"));
  EXPECT_FALSE(list.Remove("0000000003"));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.IndexOf("0000000001"), 0);
  EXPECT_EQ(list.IndexOf("0000000003"), -1);
  EXPECT_EQ(list.Key(0), "0000000001");
  // Misses are the platform's errors, which the dispatcher shows.
  EXPECT_THROW(list.Value("0000000003"), vcl::EInvalidOperation);
  EXPECT_THROW(list.Key(1), vcl::EInvalidOperation);
  EXPECT_THROW(list.Key(-1), vcl::EInvalidOperation);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.Contains("0000000001"));
  list.Add("0000000001", 1);
  EXPECT_EQ(list.IndexOf("0000000001"), 0);
}

TEST(TKeyList, RemovingManyKeepsTheOrderOfTheRest) {
  Lib01900::TKeyList list;
  for (int i = 0; i < 1000; ++i) list.Add(std::to_string(i), i);
  for (int i = 0; i < 1000; i += 2) ASSERT_TRUE(list.Remove(std::to_string(i)));
  list.Add("0", 7);  // back, at the end
  // The 500 odd keys remain, plus "0" at position 500. An odd key n now stands at (n - 1) / 2, so
  // "501" is at 250 and "999" at 499.
  ASSERT_EQ(list.Count(), 501);
  EXPECT_EQ(list.Key(0), "1");
  EXPECT_EQ(list.Key(499), "999");
  EXPECT_EQ(list.IndexOf("0"), 500);
  EXPECT_EQ(list.IndexOf("501"), 250);
  EXPECT_EQ(list.Value("0"), 7);
  for (int i = 1; i < 1000; i += 2) ASSERT_TRUE(list.Remove(std::to_string(i)));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Key(0), "0");

  // Marking and unmarking one row over and over: one entry, found each time.
  for (int i = 0; i < 10000; ++i) {
    list.Add("0000000007", i);
    ASSERT_TRUE(list.Contains("0000000007"));
    ASSERT_TRUE(list.Remove("0000000007"));
  }
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(list.Contains("0000000007"));
  list.Reserve(5000);
  EXPECT_EQ(list.Value("0"), 7) << "room made keeps what is there";
}

}  // namespace
