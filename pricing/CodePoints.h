#pragma once
// Texts read as characters: the code points of UTF-8, as the formula rules and the price run's
// parser count them (an item abbreviation such as "MÃ" is two characters, not three bytes).

#include <cstddef>
#include <string>
#include <string_view>

namespace pricing {

struct CodePoint {
  char32_t value = 0;
  std::size_t size = 0;  // bytes it takes in the text
};

// The character that starts at byte `at` (before the end of the text). A byte that starts no
// well-formed sequence is a character of its own, U+DC00 plus the byte, which no well-formed
// text holds: every text splits into characters, and a broken one never matches a real one.
inline CodePoint CodePointAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  const CodePoint broken{0xDC00u + lead, 1};
  // The sequence's length, the bits of the lead byte it keeps and its smallest value.
  struct Form {
    std::size_t size;
    char32_t bits;
    char32_t least;
  };
  Form form{};
  if (lead >= 0xC2 && lead <= 0xDF) {
    form = {2, 0x1F, 0x80};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    form = {3, 0x0F, 0x800};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    form = {4, 0x07, 0x10000};
  } else {
    return broken;
  }
  const std::size_t size = form.size;
  char32_t value = lead & form.bits;
  if (at + size > text.size()) return broken;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return broken;
    value = value << 6 | (byte(at + i) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  if (value < form.least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return broken;
  return {value, size};
}

inline std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint c = CodePointAt(text, at);
    out.push_back(c.value);
    at += c.size;
  }
  return out;
}

}  // namespace pricing
