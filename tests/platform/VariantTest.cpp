/*
 * Checks how Variant converts, compares and indexes values. The tests share a fixture that
 * replaces the global format settings with comma decimals and puts the old ones back afterwards,
 * so text such as "12,5" means 12.5 on every machine.
 */
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

using namespace vcl;

namespace {

// Every case runs with pt-BR separators, whatever the machine's locale.
struct Variants : ::testing::Test {
  TFormatSettings saved = FormatSettings();
  // FormatSettings() hands out the shared settings themselves, so without the restore in TearDown
  // later tests would inherit these separators.
  void SetUp() override { FormatSettings() = TFormatSettings{',', '.'}; }
  void TearDown() override { FormatSettings() = saved; }
};

}  // namespace

TEST_F(Variants, ConversionsFollowAutomationRules) {
  // Null refuses AsString while VarToStr turns it into an empty text; an Empty value converts to
  // "" without an error.
  EXPECT_THROW(Variant(Null).AsString(), EConvertError);
  EXPECT_EQ(VarToStr(Variant(Null)), "");
  EXPECT_EQ(Variant().AsString(), "");
  EXPECT_EQ(Variant(12.5).AsString(), "12,5");
  EXPECT_EQ(Variant("12,5").AsDouble(), 12.5);
  EXPECT_EQ(Variant(" 42 ").AsInteger(), 42);
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_THROW(Variant("doze").AsDouble(), EConvertError);
  EXPECT_THROW(Variant(1e300).AsInteger(), EConvertError);
  EXPECT_THROW(Variant(Null).AsDouble(), EConvertError);
  EXPECT_EQ(Variant("texto").AsStringRef(), "texto");
  EXPECT_THROW(Variant(1).AsStringRef(), EConvertError);
}

TEST_F(Variants, ComparisonsMixKindsAsAutomationDoes) {
  EXPECT_EQ(Variant(Null), Variant(Null));
  EXPECT_NE(Variant(Null), Variant(""));
  EXPECT_LT(Variant(Null), Variant(0));
  EXPECT_EQ(Variant(3), Variant(3.0));
  EXPECT_EQ(Variant("3"), Variant(3));
  EXPECT_GT(Variant("10"), Variant(9));  // as numbers, not as the texts "10" < "9"
  EXPECT_LT(Variant("abc"), Variant("abd"));
  // Empty equals the empty text, whereas Null above does not.
  EXPECT_EQ(Variant(), Variant(""));
  EXPECT_EQ(VarArrayOf({1, "a"}), VarArrayOf({1, "a"}));
  EXPECT_NE(VarArrayOf({1}), VarArrayOf({1, 2}));
}

TEST_F(Variants, ArraysAreBoundChecked) {
  const Variant a = VarArrayOf({1, Variant(Null), "x"});
  EXPECT_EQ(a.ArrayLength(), 3u);
  EXPECT_TRUE(a[1].IsNull());
  EXPECT_THROW(a[3], EConvertError);
  EXPECT_THROW(Variant(1)[0], EConvertError);
  // Copies share the elements and never see each other's changes: arrays are values.
  Variant b = a;
  // Assigning to b replaces its whole array, and a must still hold 1 at index 0.
  b = VarArrayOf({2});
  EXPECT_EQ(a[0].AsInteger(), 1);
}
