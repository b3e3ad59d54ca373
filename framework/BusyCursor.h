#pragma once
// The busy mouse cursor while a screen's creation function creates and shows its window; the
// cursor that was there before comes back on every way out.

#include "platform/Forms.h"

namespace frm {

class BusyCursor {
 public:
  BusyCursor() : before_(vcl::Screen().Cursor()) { vcl::Screen().SetCursor(vcl::TCursor::crHourGlass); }
  ~BusyCursor() { vcl::Screen().SetCursor(before_); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  // Shows the dialog modally: busy until it is up (shown and activated), then the normal cursor
  // for as long as the user works in it.
  vcl::TModalResult ShowModal(vcl::TCustomForm& dialog) const {
    return dialog.ShowModal([] { vcl::Screen().SetCursor(vcl::TCursor::crDefault); });
  }

 private:
  vcl::TCursor before_;
};

}  // namespace frm
