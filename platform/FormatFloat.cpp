/*
 * Converts doubles to text and back. Formatting works on decimal digits instead of binary
 * arithmetic: the magnitude becomes a digit string with a point position, is rounded there, and is
 * then laid over a parsed pattern section. FormatFloat alone deals with the sign and picks the
 * section, after a first rounding has shown whether the value counts as zero. In the other
 * direction, TryStrToFloat rewrites the text into the form from_chars takes, and StrToFloat turns
 * a refusal into an exception.
 */
#include "platform/FormatFloat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/TextFold.h"

namespace vcl {

namespace {

// A non-negative decimal number: digits with the decimal point after `point` of them
// (point may be negative or past the digits).
struct Decimal {
  // 12.5 has digits starting "125" with point 2; 0.05 has digits starting "5" with point -1.
  std::string digits;
  int point = 0;
};

Decimal to_decimal(double magnitude) {
  Decimal d;
  if (magnitude == 0.0) {
    d.digits = "0";
    d.point = 1;
    return d;
  }
  char buf[40];
  // Precision 14 counts the digits after the first, which makes 15 in all. 2.675 is written
  // "2.67500000000000e+00" and becomes digits "267500000000000" with point 1.
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
  const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = s.find('e');
  for (const char c : s.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  int exponent = 0;
  std::string_view exp_text = s.substr(e + 1);
  // from_chars reads a minus sign but refuses a plus.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  d.point = exponent + 1;
  return d;
}

// Rounds half away from zero to `decimals` digits after the point.
void round_to(Decimal& d, int decimals) {
  // The number of leading digits that survive. For 2.675 to two decimals it is 1 + 2 = 3; the next
  // digit is 5, so "267" becomes "268".
  const int keep = d.point + decimals;
  if (keep >= static_cast<int>(d.digits.size())) return;
  // The first digit lies beyond the place after the rounding place, so the value is under a tenth
  // of a unit and cannot round up: 0.004 to one decimal has keep -1.
  if (keep < 0) {
    d.digits = "0";
    d.point = 1;
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    for (; i >= 0; --i) {
      char& c = d.digits[static_cast<std::size_t>(i)];
      if (c == '9') {
        c = '0';
      } else {
        ++c;
        break;
      }
    }
    if (i < 0) {
      // The carry ran off the front. 9.99 to one decimal goes from "99" to "00" to "100" with
      // point 2; 0.06 keeps no digit and becomes "1" with point 0, that is 0.1.
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    }
  }
  // No digit was kept and none carried in, so the value is written as a plain zero.
  if (d.digits.empty()) {
    d.digits = "0";
    d.point = 1;
  }
}

bool is_zero(const Decimal& d) { return d.digits.find_first_not_of('0') == std::string::npos; }

// Gives an empty string for values below 1; a zero before the separator comes only from the
// pattern's minimum, so 0.5 with "#.##" shows as ",5" in a comma session.
std::string integer_digits(const Decimal& d) {
  std::string out;
  for (int i = 0; i < d.point; ++i)
    out.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0');
  const std::size_t first = out.find_first_not_of('0');
  return first == std::string::npos ? std::string() : out.substr(first);
}

// Places before the first digit or after the last read as zero: 0.05 has point -1, so two decimals
// give "05".
std::string fraction_digits(const Decimal& d, int decimals) {
  std::string out;
  for (int j = 0; j < decimals; ++j) {
    const int i = d.point + j;
    out.push_back(i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)]
                                                                   : '0');
  }
  return out;
}

// Splits on ';' outside quotes.
std::vector<std::string_view> split_sections(std::string_view format) {
  std::vector<std::string_view> out;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (quote) {
      // Only the same kind of quote closes, so an apostrophe inside double quotes is plain text.
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  // Added even when empty, so the result has at least one section and FormatFloat can read the
  // first without a check.
  out.push_back(format.substr(start));
  return out;
}

struct Token {
  enum Kind { Zero, Hash, Point, Literal } kind;
  std::string text;  // literal text
};

// For "#,##0.0#" this holds thousands set, int_slots 4, min_int 1, decimals 2 and min_decimals 1.
struct Pattern {
  std::vector<Token> tokens;
  bool thousands = false;
  int int_slots = 0;
  int min_int = 0;
  int decimals = 0;
  int min_decimals = 0;
};

Pattern parse_pattern(std::string_view section) {
  Pattern p;
  bool after_point = false;
  bool zero_seen = false;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = section.find(c, i + 1);
      const std::size_t stop = end == std::string_view::npos ? section.size() : end;
      p.tokens.push_back({Token::Literal, std::string(section.substr(i + 1, stop - i - 1))});
      // Jumps to the closing quote; without one, the literal runs to the end of the section and
      // the loop stops.
      i = stop;
    } else if (c == '0' || c == '#') {
      p.tokens.push_back({c == '0' ? Token::Zero : Token::Hash, {}});
      if (after_point) {
        ++p.decimals;
        // The last '0' wins and takes in any '#' before it: "0.#0" always shows two decimals.
        if (c == '0') p.min_decimals = p.decimals;
      } else {
        ++p.int_slots;
        if (c == '0') zero_seen = true;
        if (zero_seen) ++p.min_int;
      }
    } else if (c == '.') {
      if (!after_point) p.tokens.push_back({Token::Point, {}});
      after_point = true;
    } else if (c == ',') {
      if (!after_point) p.thousands = true;
    } else {
      // Copied byte by byte; as the order is kept, UTF-8 characters come out whole.
      p.tokens.push_back({Token::Literal, std::string(1, c)});
    }
  }
  return p;
}

// The value must already be rounded to this pattern's decimals, because further digits are just
// not read.
std::string render(const Pattern& p, const Decimal& value, const TFormatSettings& fs) {
  std::string int_digits = integer_digits(value);
  if (static_cast<int>(int_digits.size()) < p.min_int)
    int_digits.insert(0, static_cast<std::size_t>(p.min_int) - int_digits.size(), '0');
  std::string frac = fraction_digits(value, p.decimals);
  while (static_cast<int>(frac.size()) > p.min_decimals && frac.back() == '0') frac.pop_back();

  const int n = static_cast<int>(int_digits.size());
  std::string out;
  auto emit_digit = [&](int i) {
    out.push_back(int_digits[static_cast<std::size_t>(i)]);
    // Groups are counted from the right, padding included. In 1234567 the digits at 0 and 3 have 6
    // and 3 digits after them, so each is followed by a separator.
    const int from_right = n - 1 - i;
    if (p.thousands && fs.ThousandSeparator != '\0' && from_right > 0 && from_right % 3 == 0)
      out.push_back(fs.ThousandSeparator);
  };
  // The rightmost integer slot takes the last digit; the leftmost takes every extra digit.
  int slot = 0;
  int next_digit = 0;
  std::size_t frac_slot = 0;
  bool int_done = p.int_slots > 0;
  auto emit_all_int = [&]() {
    while (next_digit < n) emit_digit(next_digit++);
  };
  for (const Token& t : p.tokens) {
    switch (t.kind) {
      case Token::Literal:
        out += t.text;
        break;
      case Token::Zero:
      case Token::Hash:
        if (slot < p.int_slots) {
          // Digits this slot shows: those whose place from the right matches it.
          const int slots_right = p.int_slots - slot - 1;
          // 1234 with "#0-0" has three slots: the first takes "12", the second "3" and the last
          // "4", giving "123-4". For a number shorter than the slots, last is not past next_digit
          // and the slot stays empty.
          const int last = n - slots_right;  // digits [next_digit, last) go here
          while (next_digit < last) emit_digit(next_digit++);
          ++slot;
        } else if (frac_slot < frac.size()) {
          out.push_back(frac[frac_slot++]);
        }
        break;
      case Token::Point:
        if (!int_done) {
          // No integer slot: the integer digits stand before the point.
          emit_all_int();
          int_done = true;
        }
        // The separator disappears along with a fraction trimmed to nothing: 5 with "0.##" gives
        // "5".
        if (!frac.empty()) out.push_back(fs.DecimalSeparator);
        break;
    }
  }
  return out;
}

}  // namespace

std::string FormatFloat(const std::string& format, double value, const TFormatSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (format.empty()) return FloatToStr(value, settings);

  const std::vector<std::string_view> sections = split_sections(format);
  const Decimal magnitude = to_decimal(std::fabs(value));
  const Pattern first = parse_pattern(sections[0]);

  Decimal rounded = magnitude;
  round_to(rounded, first.decimals);
  // Zero is judged by the first section's decimals, before the sign is looked at: -0.004 with
  // "0.00;(0.00)" gives "0,00" in a comma session, without brackets.
  if (is_zero(rounded)) {
    if (sections.size() > 2 && !sections[2].empty()) {
      const Pattern zero = parse_pattern(sections[2]);
      Decimal z = magnitude;
      // Starts again from the unrounded magnitude, as this section may have more decimals: 0.004
      // with "0.00;;0.000" shows "0,004".
      round_to(z, zero.decimals);
      return render(zero, z, settings);
    }
    return render(first, rounded, settings);
  }
  if (value < 0) {
    if (sections.size() > 1 && !sections[1].empty()) {
      const Pattern negative = parse_pattern(sections[1]);
      Decimal nv = magnitude;
      round_to(nv, negative.decimals);
      // No "-" is added, since the section carries its own mark: -5 with "0;(0)" gives "(5)".
      return render(negative, nv, settings);
    }
    return "-" + render(first, rounded, settings);
  }
  return render(first, rounded, settings);
}

std::string FormatFloat(const std::string& format, double value) {
  return FormatFloat(format, value, FormatSettings());
}

std::string FloatToStr(double value, const TFormatSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buf[64];
  const double magnitude = std::fabs(value);
  // Besides readability, the bounds keep the fixed form short enough for the buffer; 1e308 written
  // out would need 309 digits.
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e15);
  const auto res = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  // Negative zero is written with its sign, which is dropped here.
  if (s == "-0") s = "0";
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      out.push_back(settings.DecimalSeparator);
    } else if (c == 'e') {
      // "1e+20" -> "1E20", "2.5e-07" -> "2,5E-7"
      out.push_back('E');
      std::size_t j = i + 1;
      if (s[j] == '-') out.push_back('-');
      if (s[j] == '+' || s[j] == '-') ++j;
      while (j + 1 < s.size() && s[j] == '0') ++j;
      out.append(s, j, std::string::npos);
      break;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

// Leaves value untouched when it returns false, so a caller's default survives.
bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& settings) {
  const std::string t = Trim(text);
  // Checks the shape first: from_chars alone would take "inf", "nan" and a bare point.
  std::string plain;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    // A leading plus is dropped because from_chars would refuse it; the exponent's sign may stay.
    if (t[i] == '-') plain.push_back('-');
    ++i;
  }
  auto take_digits = [&]() {
    int count = 0;
    for (; i < t.size() && IsDigitChar(static_cast<unsigned char>(t[i])); ++i, ++count)
      plain.push_back(t[i]);
    return count;
  };
  int mantissa_digits = take_digits();
  if (i < t.size() && t[i] == settings.DecimalSeparator) {
    plain.push_back('.');
    ++i;
    mantissa_digits += take_digits();
  }
  // One digit on either side of the separator is enough, so "5," and ",5" pass but a lone
  // separator does not.
  if (mantissa_digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    plain.push_back('e');
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain.push_back(t[i++]);
    if (take_digits() == 0) return false;
  }
  if (i != t.size()) return false;
  double parsed = 0.0;
  const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  // Catches well-formed text whose number does not fit a double, such as "1E999".
  if (res.ec != std::errc() || res.ptr != plain.data() + plain.size() || !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}

bool TryStrToFloat(const std::string& text, double& value) {
  return TryStrToFloat(text, value, FormatSettings());
}

double StrToFloat(const std::string& text, const TFormatSettings& settings) {
  double value = 0.0;
  if (!TryStrToFloat(text, value, settings))
    throw EConvertError("'" + text + "' não é um valor numérico válido.");
  return value;
}

double StrToFloat(const std::string& text) { return StrToFloat(text, FormatSettings()); }

}  // namespace vcl
