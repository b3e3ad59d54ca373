/*
 * Keeps the date only as the masked text and parses it again on each read.
 */
#include "TDateEditPlus.h"

#include <algorithm>

#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "platform/TextFold.h"

namespace frm {

TDateEditPlus::TDateEditPlus(vcl::TComponent* owner) : vcl::TMaskEdit(owner) {
  SetEditMask("99/99/9999;1;_");
  SetDate(vcl::Date());
}

bool TDateEditPlus::IsEmpty() const {
  const std::string text = Text();
  // The mask can leave slashes and blanks in the text, so only digits count: "  /  /    " is
  // empty.
  return std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

vcl::TDateTime TDateEditPlus::GetDate() const {
  if (IsEmpty()) return vcl::TDateTime{0};
  vcl::TDateTime value;
  if (!vcl::TryStrToDate(vcl::Trim(Text()), value)) {
    throw vcl::EConvertError("'" + EditText() + "' não é uma data válida.");
  }
  return value;
}

void TDateEditPlus::SetDate(vcl::TDateTime value) { SetText(vcl::DateToStr(vcl::DateOf(value))); }

void TDateEditPlus::CheckValidDate() const {
  // The value is dropped; the call is made for the exception it raises.
  if (!IsEmpty()) GetDate();
}

}  // namespace frm
