#pragma once
// The session's number and date format settings (decimal and thousands separators).

namespace vcl {

struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
};

// The session's settings: pt-BR (comma, point) unless the locale or the
// shell says otherwise.
TFormatSettings& FormatSettings();

// Settings taken from the process locale (LC_NUMERIC), pt-BR when it has none.
TFormatSettings LocaleFormatSettings();

}  // namespace vcl
