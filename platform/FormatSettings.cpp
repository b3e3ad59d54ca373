#include "platform/FormatSettings.h"

#include <clocale>

namespace vcl {

TFormatSettings LocaleFormatSettings() {
  TFormatSettings s;
  if (const std::lconv* lc = std::localeconv()) {
    if (lc->decimal_point && lc->decimal_point[0] && lc->decimal_point[0] != '.') {
      s.DecimalSeparator = lc->decimal_point[0];
      s.ThousandSeparator =
          lc->thousands_sep && lc->thousands_sep[0] ? lc->thousands_sep[0] : '.';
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
