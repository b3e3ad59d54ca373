#include "TNumberEdit.h"

#include <algorithm>

#include "platform/FormatFloat.h"
#include "platform/FormatSettings.h"
#include "platform/TextFold.h"

namespace frm {

namespace {
const char* const kCurrency = "R$";
}

TNumberEdit::TNumberEdit(vcl::TComponent* owner) : vcl::TEdit(owner) {}

void TNumberEdit::SetDecimals(int v) { decimals_ = v < 0 ? 0 : v; }
void TNumberEdit::SetCurrencySign(bool v) { currency_sign_ = v; }
void TNumberEdit::SetThousandSeparator(bool v) { thousand_separator_ = v; }

std::string TNumberEdit::Pattern() const {
  // The inner quotes make the sign literal text in the format. With grouping and two decimals the
  // whole pattern is "R$ "#,##0.00.
  std::string pattern = currency_sign_ ? "\"R$ \"" : "";
  pattern += thousand_separator_ ? "#,##0" : "0";
  if (decimals_ > 0) pattern += "." + std::string(static_cast<std::size_t>(decimals_), '0');
  return pattern;
}

double TNumberEdit::GetNumber() const {
  std::string text = vcl::Trim(Text());
  if (text.starts_with(kCurrency)) text = vcl::Trim(text.substr(2));
  const char thousands = vcl::FormatSettings().ThousandSeparator;
  if (thousand_separator_) std::erase(text, thousands);
  // A sign or a separator typed before any digit is a number not begun yet, as an empty box is.
  const std::string not_begun = std::string("-") + vcl::FormatSettings().DecimalSeparator;
  if (text.empty() || text.find_first_not_of(not_begun) == std::string::npos) return 0.0;
  return vcl::StrToFloat(text);
}

void TNumberEdit::SetNumber(double value) { SetText(vcl::FormatFloat(Pattern(), value)); }

bool TNumberEdit::InsertTyped(char32_t ch) {
  const char32_t decimal = static_cast<unsigned char>(vcl::FormatSettings().DecimalSeparator);
  // The keypad's point stands for the session's decimal separator.
  if ((ch == U'.' || ch == U',') && decimals_ > 0) ch = decimal;
  const std::u32string text = vcl::Utf8ToUtf32(Text());
  const std::size_t start = std::min(SelStart(), text.size());
  const std::size_t stop = std::min(start + SelLength(), text.size());
  const std::u32string outside = text.substr(0, start) + text.substr(stop);
  bool accept = ch >= U'0' && ch <= U'9';
  if (ch == decimal && decimals_ > 0) accept = outside.find(decimal) == std::u32string::npos;
  if (ch == U'-') accept = start == 0 && outside.find(U'-') == std::u32string::npos;
  if (!accept) return false;
  // No more digits after the separator than Decimals, whether a digit goes in after it or the
  // separator goes in before digits.
  std::u32string result = outside;
  result.insert(start, 1, ch);
  if (const std::size_t at = result.find(decimal); at != std::u32string::npos) {
    const auto digits = std::count_if(result.begin() + static_cast<std::ptrdiff_t>(at) + 1, result.end(),
                                      [](char32_t c) { return c >= U'0' && c <= U'9'; });
    if (digits > decimals_) return false;
  }
  return vcl::TEdit::InsertTyped(ch);
}

}  // namespace frm
