#pragma once
// Number formatting with display patterns, and number/text conversion with the session separators.

#include <string>

#include "platform/FormatSettings.h"

namespace vcl {

// Formats with a pattern of up to three sections, "positive;negative;zero". In a section: `0` a
// digit always shown, `#` a digit shown when significant, `.` the place of the decimal separator
// (the first one counts), `,` before the decimal point: group the integer part with the thousands
// separator, text in double or single quotes is copied, any other character is copied as well.
// The leftmost `0` of the integer part and the rightmost `0` of the fraction set how many digits
// are always shown; the integer part never loses digits. An empty negative or zero section uses the
// first; a negative value formatted with the first section gets a leading "-", and a value that
// rounds to zero never shows a sign. An empty pattern gives FloatToStr.
//
// Rounding is half away from zero on the decimal value: the double is first written with 15
// significant digits (all that a double holds reliably), and that decimal text is rounded. So
// 2.675 with "0.00" gives "2,68" and 1.005 gives "1,01", as typed, although their binary values
// lie just below the half.
//
// NaN and infinities give "NAN", "INF" and "-INF". Exponent patterns are not supported.
std::string FormatFloat(const std::string& format, double value);
std::string FormatFloat(const std::string& format, double value, const TFormatSettings& settings);

// Shortest text that reads back as the same double, with the session's decimal separator; plain
// digits from 1e-5 up to 1e15, an exponent beyond ("1E20", "2,5E-7").
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);

// Reads an optional sign, digits with the session's decimal separator and an optional exponent,
// blanks around ignored. Thousands separators and a point under a comma session are refused, so
// "1.234" is never read as a small number. EConvertError "'x' não é um valor numérico válido."
double StrToFloat(const std::string& text);
double StrToFloat(const std::string& text, const TFormatSettings& settings);
bool TryStrToFloat(const std::string& text, double& value);
bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& settings);

}  // namespace vcl
