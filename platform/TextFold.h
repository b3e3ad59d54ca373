#pragma once
// UTF-8 text helpers: case folding of ASCII and accented Latin letters, trimming, code points.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// One decoded code point. An invalid or truncated sequence yields its first byte alone
// (valid == false, code_point == the byte value, length == 1) so callers can copy it through.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes consumed; 0 only at the end of the text
  bool valid = false;
};

// Decodes the code point starting at byte offset `pos` (strict: no overlong forms,
// surrogates or values past U+10FFFF).
Utf8Char Utf8Decode(std::string_view text, std::size_t pos);

// One key that types a character: a key handler sees its first byte only.
struct TypedKey {
  char32_t code_point = 0;
  char first_byte = 0;
};

// The keys that type the text, one a character, up to the first byte that starts none.
std::vector<TypedKey> KeysOf(std::string_view utf8);

// Appends the UTF-8 form of a code point; invalid code points append U+FFFD.
void Utf8Append(std::string& out, char32_t code_point);
std::string Utf8Encode(char32_t code_point);

// Code points in the text; every invalid byte counts as one.
std::size_t Utf8Length(std::string_view text);

// Byte offset of the code point with this index (text.size() when past the end).
std::size_t Utf8Offset(std::string_view text, std::size_t index);

// Decodes the whole text; invalid bytes become their byte values (0x80..0xFF).
std::u32string Utf8ToUtf32(std::string_view text);
std::string Utf32ToUtf8(std::u32string_view text);

// Case of ASCII and the Latin-1 letters (à..þ, À..Þ); anything else is returned unchanged.
char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);
bool IsLetterChar(char32_t c);  // ASCII or Latin-1 letter
bool IsDigitChar(char32_t c);   // '0'..'9'

std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
bool AnsiSameText(std::string_view a, std::string_view b);
bool AnsiStartsText(std::string_view prefix, std::string_view text);

// Blanks and control characters (bytes up to 0x20, and DEL) are removed from the ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

}  // namespace vcl
