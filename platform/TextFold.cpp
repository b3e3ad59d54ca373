#include "platform/TextFold.h"

namespace vcl {

namespace {

// Bytes after the first in a multi-byte sequence have the form 10xxxxxx.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The cast matters where char is signed: a byte such as 0xA9 would be negative, pass the <= 0x20
// test, and trimming would cut the tail off an accented letter.
bool is_trimmed(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= 0x20 || b == 0x7F;
}

// Maps every valid code point through `map`; invalid bytes are copied as they are.
template <typename Map>
std::string map_text(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Char ch = Utf8Decode(text, pos);
    if (ch.valid) {
      Utf8Append(out, map(ch.code_point));
    } else {
      // Copies the raw byte instead of calling Utf8Append, which would encode a stray 0xE9 as the
      // two bytes C3 A9 and change the text.
      out.push_back(text[pos]);
    }
    pos += ch.length;
  }
  return out;
}

}  // namespace

std::vector<TypedKey> KeysOf(std::string_view utf8) {
  std::vector<TypedKey> keys;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Utf8Char c = Utf8Decode(utf8, pos);
    if (c.length == 0) break;
    keys.push_back({c.code_point, utf8[pos]});
    pos += c.length;
  }
  return keys;
}

Utf8Char Utf8Decode(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {};
  const auto b0 = static_cast<unsigned char>(text[pos]);
  // Length 1 makes the caller resume at the very next byte, so a bad lead byte doesn't swallow
  // what follows: C3 41 gives an invalid C3 and then a valid 'A'.
  const Utf8Char invalid{b0, 1, false};
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t length = 0;
  char32_t cp = 0;
  // Smallest code point that needs the chosen length. It exposes overlong forms: C0 AF decodes to
  // 0x2F, below the 0x80 that two bytes require.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return invalid;
  }
  if (pos + length > text.size()) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(b)) return invalid;
    // Each continuation byte adds six low bits. For C3 A9, 0x03 shifted left by 6 is 0xC0, and
    // adding 0x29 gives 0xE9 (é).
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
  return {cp, length, true};
}

void Utf8Append(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, because a surrogate would otherwise be written by the
  // three-byte branch as a sequence Utf8Decode refuses.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf8Encode(char32_t code_point) {
  std::string out;
  Utf8Append(out, code_point);
  return out;
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += Utf8Decode(text, pos).length) ++count;
  return count;
}

// Walks from the start of the text, so the cost grows with the index; calling it for each index in
// a loop is quadratic.
std::size_t Utf8Offset(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < index && pos < text.size(); ++i) pos += Utf8Decode(text, pos).length;
  return pos;
}

std::u32string Utf8ToUtf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char ch = Utf8Decode(text, pos);
    // A stray byte 0xE9 becomes U+00E9 here, the same as a real é, so converting back with
    // Utf32ToUtf8 writes C3 A9 and not the original byte.
    out.push_back(ch.code_point);
    pos += ch.length;
  }
  return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) Utf8Append(out, c);
  return out;
}

char32_t UpperChar(char32_t c) {
  // Both ranges keep the two cases 32 apart. ß (U+00DF) and ÿ (U+00FF) lie outside them and stay
  // as they are, since their capitals are not in Latin-1.
  if (c >= U'a' && c <= U'z') return c - 32;
  // à..þ map to À..Þ; ÷ (U+00F7) has no case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

char32_t LowerChar(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  // × (U+00D7) has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

bool IsLetterChar(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return true;
  return c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7;
}

bool IsDigitChar(char32_t c) { return c >= U'0' && c <= U'9'; }

std::string AnsiUpperCase(std::string_view text) { return map_text(text, UpperChar); }

std::string AnsiLowerCase(std::string_view text) { return map_text(text, LowerChar); }

namespace {

// Compares the first `size` bytes of both texts ignoring case, without allocating (Locate runs
// this for every row). Invalid bytes compare as they are.
bool same_folded(std::string_view a, std::string_view b) {
  // One index serves both texts because every step first checks that the two characters have equal
  // length. If b runs out first, its decoded length is 0 and the result is false.
  std::size_t i = 0;
  while (i < a.size()) {
    const Utf8Char ca = Utf8Decode(a, i);
    const Utf8Char cb = Utf8Decode(b, i);
    if (ca.length != cb.length || ca.valid != cb.valid) return false;
    if (ca.valid ? LowerChar(ca.code_point) != LowerChar(cb.code_point)
                 : a.substr(i, ca.length) != b.substr(i, cb.length))
      return false;
    i += ca.length;
  }
  return true;
}

}  // namespace

bool AnsiSameText(std::string_view a, std::string_view b) {
  // Folding keeps byte lengths (ASCII stays ASCII, Latin-1 letters stay two bytes).
  return a.size() == b.size() && same_folded(a, b);
}

bool AnsiStartsText(std::string_view prefix, std::string_view text) {
  if (prefix.size() > text.size()) return false;
  // A prefix that ends inside a character of the text is no prefix of it.
  std::size_t pos = 0;
  while (pos < prefix.size()) pos += Utf8Decode(text, pos).length;
  // For the prefix byte C3 against "é", the walk jumps to 2, past the prefix size of 1, and the
  // answer is false. Without this test the cut text would also be a lone C3 and would match.
  return pos == prefix.size() && same_folded(prefix, text.substr(0, prefix.size()));
}

std::string TrimLeft(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_trimmed(text[begin])) ++begin;
  return std::string(text.substr(begin));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_trimmed(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string Trim(std::string_view text) {
  // The second loop stops at begin, so a text of blanks alone gives an empty result and not a
  // negative length.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_trimmed(text[begin])) ++begin;
  while (end > begin && is_trimmed(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace vcl
