#include "platform/FormatFloat.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"

namespace vcl {
namespace {

constexpr TFormatSettings kPtBr{',', '.'};
constexpr TFormatSettings kEnUs{'.', ','};

TEST(FormatFloat, PatternsWithPtBrSeparators) {
  struct Row {
    std::string_view format;
    double value;
    std::string_view text;
  };
  const Row rows[] = {
      {"###0.00", -12.5, "-12,50"},
      {"###0.00", 1234.5, "1234,50"},
      {"###0.00", 1234567.891, "1234567,89"},  // the integer part never loses digits
      {"#,##0.00", 1234.5, "1.234,50"},
      {"#,##0.00", 1234567.5, "1.234.567,50"},
      {"#,##0.00", -1234567.5, "-1.234.567,50"},
      {"#,##0.00", 999.999, "1.000,00"},  // carry into a new group
      {"#,##0.00", 0, "0,00"},
      {"0,000", 1234567, "1.234.567"},
      {"0.00", 2.675, "2,68"},  // half away from zero on the decimal value
      {"0.00", 1.005, "1,01"},
      {"0.00", -2.675, "-2,68"},
      {"0.00", 0.125, "0,13"},
      {"0.00", 0.005, "0,01"},  // the carry makes a new leading digit
      {"0.00", 0.00499, "0,00"},
      {"0.00", 9.995, "10,00"},
      {"0", 0.5, "1"},
      {"0", -0.5, "-1"},
      {"0", 2.5, "3"},
      {"0.00", -0.001, "0,00"},  // rounds to zero: no sign
      {"0.0", 0.1 + 0.2, "0,3"},
      {"0.##", 1.5, "1,5"},
      {"0.##", 2, "2"},  // no fraction: no separator
      {"#.##", 0.5, ",5"},
      {"#", 0, ""},
      {"000", 7, "007"},
      {"#0.0#", 3.14159, "3,14"},
      {"0.000", 1e-7, "0,000"},
      {"0", 1e20, "100000000000000000000"},
      {"0.00", 123456789012.345, "123456789012,35"},
      {".00", 12.5, "12,50"},  // no integer slot: the digits stand before the point
      {"\"R$ \"#,##0.00", 1500, "R$ 1.500,00"},
      {"'R$ '#,##0.00", -1500, "-R$ 1.500,00"},
      {"0.00\" kg\"", 3, "3,00 kg"},
      {"0.0%", 12.34, "12,3%"},
      {"00-00", 1234, "12-34"},  // literals between digit slots
      {"00-00", 123456, "1234-56"},
      {"\"a;b\"0", 5, "a;b5"},  // a quoted ; does not split sections
      {"0.00;(0.00)", -3.5, "(3,50)"},
      {"0.00;(0.00)", 3.5, "3,50"},
      {"0.00;(0.00);\"zero\"", 0, "zero"},
      {"0.00;(0.00);\"zero\"", 0.004, "zero"},  // zero after rounding with the first section
      {"0.00;;\"zero\"", -1, "-1,00"},          // empty negative section: the first one
      {"0.00;(0.00);", 0, "0,00"},              // empty zero section
      {"", 1.5, "1,5"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(FormatFloat(std::string(r.format), r.value, kPtBr), r.text) << r.format << " " << r.value;
}

TEST(FormatFloat, OtherSeparatorsAndSpecialValues) {
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, kEnUs), "1,234.50");
  EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN(), kPtBr), "NAN");
  EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity(), kPtBr), "-INF");
  // The session default is pt-BR when the process runs under the "C" locale.
  EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  EXPECT_EQ(FormatSettings().ThousandSeparator, '.');
  EXPECT_EQ(FormatFloat("###0.00", -12.5), "-12,50");
}

TEST(FormatFloat, FloatToStrIsShortestRoundTrip) {
  struct Row {
    double value;
    std::string_view text;
  };
  const Row rows[] = {
      {0, "0"},          {-0.0, "0"},           {1.5, "1,5"},     {-12.5, "-12,5"},
      {100, "100"},      {1000000, "1000000"},  {0.1, "0,1"},     {0.1 + 0.2, "0,30000000000000004"},
      {1e20, "1E20"},    {2.5e-7, "2,5E-7"},    {-1e-10, "-1E-10"}, {123456789012345, "123456789012345"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(FloatToStr(r.value, kPtBr), r.text);
    EXPECT_EQ(StrToFloat(std::string(r.text), kPtBr), r.value) << r.text;
  }
  EXPECT_EQ(FloatToStr(1.5, kEnUs), "1.5");
}

TEST(FormatFloat, StrToFloatAcceptsOnlyNumbers) {
  struct Good {
    std::string_view text;
    double value;
  };
  const Good good[] = {{"12,5", 12.5}, {" -3 ", -3}, {"+7", 7}, {",5", 0.5}, {"5,", 5},
                       {"1E3", 1000}, {"1,5e-2", 0.015}, {"\t42\n", 42}};
  for (const auto& g : good) EXPECT_EQ(StrToFloat(std::string(g.text), kPtBr), g.value) << g.text;

  for (const std::string_view bad : {"", " ", "abc", "1.234", "1.234,5", "12,5,0", ",", "-", "1e",
                                     "inf", "nan", "0x10", "1 2", "1e999", "R$ 5"}) {
    double v = 0;
    EXPECT_FALSE(TryStrToFloat(std::string(bad), v, kPtBr)) << bad;
  }
  try {
    StrToFloat("12a", kPtBr);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12a' não é um valor numérico válido.");
  }
  EXPECT_EQ(StrToFloat("1.5", kEnUs), 1.5);
  EXPECT_THROW(StrToFloat("1,5", kEnUs), EConvertError);
}

}  // namespace
}  // namespace vcl
