#pragma once
// An edit box for a number: typing takes digits, one decimal separator and a leading minus.

#include <string>

#include "platform/StdCtrls.h"

namespace frm {

class TNumberEdit : public vcl::TEdit {
 public:
  explicit TNumberEdit(vcl::TComponent* owner);

  int Decimals() const { return decimals_; }
  void SetDecimals(int v);
  // Shows "R$ " before the number.
  bool CurrencySign() const { return currency_sign_; }
  void SetCurrencySign(bool v);
  // Groups the integer part with the session's thousands separator.
  bool ThousandSeparator() const { return thousand_separator_; }
  void SetThousandSeparator(bool v);

  // The number shown: empty or blank text reads 0, and so does a number not begun yet (a minus,
  // a separator, or both, and no digit); the currency sign and thousands separators are
  // ignored. Text that is no number raises vcl::EConvertError.
  double GetNumber() const;
  // Shows the number with FormatFloat, Decimals digits after the separator.
  void SetNumber(double value);
  // The FormatFloat pattern of the settings ("0.0", "#,##0.00", ...).
  std::string Pattern() const;


 protected:
  // Typing takes digits, one decimal separator (a point or comma typed stands for it) and a
  // leading minus, and never more than Decimals digits after the separator; anything else is
  // refused.
  bool InsertTyped(char32_t ch) override;

 private:
  int decimals_ = 2;
  bool currency_sign_ = false;
  bool thousand_separator_ = true;
};

}  // namespace frm
