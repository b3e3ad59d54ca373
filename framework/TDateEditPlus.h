#pragma once
// A masked date box (dd/mm/yyyy) that starts with today's date.

#include <string>
#include <vector>

#include "platform/Mask.h"
#include "platform/Variant.h"

namespace frm {

class TDateEditPlus : public vcl::TMaskEdit {
 public:
  explicit TDateEditPlus(vcl::TComponent* owner);

  // True when no digit has been typed.
  bool IsEmpty() const;
  // The date shown; vcl::EConvertError "'texto' não é uma data válida." when the text is no
  // valid date. An empty box gives TDateTime{0}.
  vcl::TDateTime GetDate() const;
  // Shows the date part of the value.
  void SetDate(vcl::TDateTime value);
  // Raises vcl::EConvertError (as GetDate) unless the box is empty or holds a valid date.
  void CheckValidDate() const;

  // Display settings the renderer may use; no effect on the value.
  vcl::TColor ValidColor() const { return valid_color_; }
  void SetValidColor(vcl::TColor c) { valid_color_ = c; }
  // The weekday names of its calendar, Sunday first.
  const std::vector<std::string>& DayNames() const { return day_names_; }
  void SetDayNames(std::vector<std::string> names) { day_names_ = std::move(names); }

 private:
  vcl::TColor valid_color_ = vcl::clWindowText;
  std::vector<std::string> day_names_;
};

}  // namespace frm
