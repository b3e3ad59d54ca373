#include "platform/TextFold.h"

#include <gtest/gtest.h>

namespace vcl {
namespace {

struct CaseRow {
  std::string_view text;
  std::string_view upper;
  std::string_view lower;
};

TEST(TextFold, UpperAndLowerCaseOfPortugueseText) {
  const CaseRow rows[] = {
      {"", "", ""},
      {"Ação", "AÇÃO", "ação"},
      {"pão de açúcar", "PÃO DE AÇÚCAR", "pão de açúcar"},
      {"áàâãä éèêë íìîï óòôõö úùûü çñ", "ÁÀÂÃÄ ÉÈÊË ÍÌÎÏ ÓÒÔÕÖ ÚÙÛÜ ÇÑ",
       "áàâãä éèêë íìîï óòôõö úùûü çñ"},
      {"ÁÀÂÃÄ ÉÈÊË ÍÌÎÏ ÓÒÔÕÖ ÚÙÛÜ ÇÑ", "ÁÀÂÃÄ ÉÈÊË ÍÌÎÏ ÓÒÔÕÖ ÚÙÛÜ ÇÑ",
       "áàâãä éèêë íìîï óòôõö úùûü çñ"},
      // Signs without case and characters outside Latin-1 stay as they are.
      {"1×2÷3 €ß", "1×2÷3 €ß", "1×2÷3 €ß"},
      // Invalid bytes pass through untouched, the rest is still converted.
      {"a\xC3z\xFF\xE2\x82", "A\xC3Z\xFF\xE2\x82", "a\xC3z\xFF\xE2\x82"},
      // An overlong 'A' (C1 81) is not a letter.
      {"\xC1\x81x", "\xC1\x81X", "\xC1\x81x"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(AnsiUpperCase(row.text), row.upper) << row.text;
    EXPECT_EQ(AnsiLowerCase(row.text), row.lower) << row.text;
  }
}

TEST(TextFold, SameTextAndStartsTextIgnoreCase) {
  EXPECT_TRUE(AnsiSameText("João", "JOÃO"));
  EXPECT_TRUE(AnsiSameText("", ""));
  EXPECT_FALSE(AnsiSameText("Joao", "JOÃO"));  // accents are not folded away
  EXPECT_FALSE(AnsiSameText("ab", "abc"));

  EXPECT_TRUE(AnsiStartsText("ação", "AÇÃO DO CLIENTE"));
  EXPECT_TRUE(AnsiStartsText("", "x"));
  EXPECT_TRUE(AnsiStartsText("Ab", "ab"));
  EXPECT_FALSE(AnsiStartsText("abc", "ab"));
  EXPECT_FALSE(AnsiStartsText("b", "ab"));
  // Half of "á" (its first byte) is not a prefix of "á".
  EXPECT_FALSE(AnsiStartsText("\xC3", "\xC3\xA1"));
  EXPECT_TRUE(AnsiStartsText("A", "a\x80"));  // a stray byte after a whole character
  EXPECT_TRUE(AnsiSameText("a\xFFÇ", "A\xFFç"));
  EXPECT_FALSE(AnsiSameText("a\xFF", "a\xFE"));
}

TEST(TextFold, TrimRemovesBlanksAndControlsAtTheEndsOnly) {
  EXPECT_EQ(Trim("  \t\r\n a b \x7F\x01 "), "a b");
  EXPECT_EQ(TrimLeft("\t a b "), "a b ");
  EXPECT_EQ(TrimRight("\t a b \n"), "\t a b");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim(" ção "), "ção");  // multi-byte characters are never cut
}

TEST(TextFold, CodePointHelpers) {
  EXPECT_EQ(Utf8Length("ação"), 4u);
  EXPECT_EQ(Utf8Length("a\xFF\xC3"), 3u);  // each invalid byte counts once
  EXPECT_EQ(Utf8Length("€𝄞"), 2u);
  EXPECT_EQ(Utf8Offset("ação", 2), 3u);
  EXPECT_EQ(Utf8Offset("ação", 9), 6u);

  EXPECT_EQ(Utf8ToUtf32("aç€𝄞"), U"aç€𝄞");
  EXPECT_EQ(Utf32ToUtf8(U"aç€𝄞"), "aç€𝄞");
  EXPECT_EQ(Utf8Encode(0xD800), "\xEF\xBF\xBD");  // a lone surrogate cannot be encoded

  // Encoded surrogates and truncated sequences decode as single invalid bytes.
  for (const std::string_view bad : {"\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80", "\x80"}) {
    const Utf8Char ch = Utf8Decode(bad, 0);
    EXPECT_FALSE(ch.valid);
    EXPECT_EQ(ch.length, 1u);
    EXPECT_EQ(ch.code_point, static_cast<unsigned char>(bad[0]));
  }
  EXPECT_EQ(Utf8Decode("", 0).length, 0u);
}

}  // namespace
}  // namespace vcl
