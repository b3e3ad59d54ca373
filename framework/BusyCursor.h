#pragma once
// The busy mouse cursor for the time a screen's creation function runs, back to the default
// cursor on every way out.

#include "platform/Forms.h"

namespace frm {

class BusyCursor {
 public:
  BusyCursor() { vcl::Screen().SetCursor(vcl::TCursor::crHourGlass); }
  ~BusyCursor() { vcl::Screen().SetCursor(vcl::TCursor::crDefault); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace frm
