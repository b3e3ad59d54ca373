/*
 * Cleans client text in two ways: VisibleText makes it fit to quote in a message, while the range
 * functions reduce a bound or level to the bare form that is stored and compared. TrimBlanks
 * serves both range functions, so blanks at the ends are tolerated but blanks inside are not. The
 * functions keep no state.
 */
#include "appserver/ArgumentText.h"

#include "platform/TextFold.h"

namespace appserver {
namespace {

constexpr const char* kPlaceholder = "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const vcl::Utf8Char c = vcl::Utf8Decode(text, pos);
    if (!c.valid || is_control(c.code_point)) {
      out += kPlaceholder;
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
  return out;
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

// "10.10-001 " gives "1010001" and "10 10" gives nullopt. Separators alone, or an empty bound,
// give an empty code rather than nullopt, so callers must test for both.
std::optional<std::string> RangeBoundCode(std::string_view bound) {
  std::string code;
  for (const char c : TrimBlanks(bound)) {
    if (is_ascii_alnum(c)) {
      code += c;
    } else if (c != '.' && c != '-' && c != '/') {
      return std::nullopt;
    }
  }
  return code;
}

std::optional<std::string> RangeLevel(std::string_view level) {
  std::string digits = TrimBlanks(level);
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return digits;
}

}  // namespace appserver
