#include "TNumberEdit.h"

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
  if (text.empty()) return 0.0;
  return vcl::StrToFloat(text);
}

void TNumberEdit::SetNumber(double value) { SetText(vcl::FormatFloat(Pattern(), value)); }

void TNumberEdit::KeyPress(char& key) {
  const char decimal = vcl::FormatSettings().DecimalSeparator;
  const auto c = static_cast<unsigned char>(key);
  if (c >= 0x20) {
    // The keypad's point stands for the session's decimal separator.
    if ((key == '.' || key == ',') && decimals_ > 0) key = decimal;
    const std::string text = Text();
    const std::size_t start = vcl::Utf8Offset(text, SelStart());
    const std::size_t stop = vcl::Utf8Offset(text, SelStart() + SelLength());
    const std::string outside = text.substr(0, start) + text.substr(stop);
    bool accept = key >= '0' && key <= '9';
    if (key == decimal && decimals_ > 0) accept = outside.find(decimal) == std::string::npos;
    if (key == '-') accept = start == 0 && outside.find('-') == std::string::npos;
    if (!accept) {
      key = 0;
      return;
    }
  }
  vcl::TEdit::KeyPress(key);
}

}  // namespace frm
