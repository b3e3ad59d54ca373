#include "platform/FormatSettings.h"

#include <clocale>
#include <cstring>

namespace vcl {

namespace {

// A separator that is not one plain ASCII character (e.g. a narrow no-break space in UTF-8)
// cannot be held in a char; taking its first byte would write broken UTF-8.
bool is_single_ascii_char(const char* s) {
  return s && s[0] && std::strlen(s) == 1 && static_cast<unsigned char>(s[0]) < 0x80;
}

}  // namespace

TFormatSettings LocaleFormatSettings() {
  TFormatSettings s;
  if (const std::lconv* lc = std::localeconv()) {
    // The "C"/POSIX locale (a point) keeps the pt-BR session: comma decimal, point thousands.
    if (is_single_ascii_char(lc->decimal_point) && lc->decimal_point[0] != '.') {
      s.DecimalSeparator = lc->decimal_point[0];
      s.ThousandSeparator = is_single_ascii_char(lc->thousands_sep) &&
                                    lc->thousands_sep[0] != s.DecimalSeparator
                                ? lc->thousands_sep[0]
                                : '.';
    }
  }
  return s;
}

TFormatSettings& FormatSettings() {
  // The session's settings; the shell may replace them at start.
  static TFormatSettings settings = LocaleFormatSettings();
  return settings;
}

}  // namespace vcl
