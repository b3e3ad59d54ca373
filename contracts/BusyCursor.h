#pragma once
// The busy mouse cursor for the time a creation function runs, back to default on every way out.

#include "platform/Forms.h"

namespace contracts {

class BusyCursor {
 public:
  BusyCursor() { vcl::Screen().SetCursor(vcl::TCursor::crHourGlass); }
  ~BusyCursor() { vcl::Screen().SetCursor(vcl::TCursor::crDefault); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace contracts
