#pragma once
// The one shape of a screen unit's finalisation: its window, when one is left open, goes before
// the unit's code; then every piece of its unit state returns to the empty value it had when the
// module was loaded (texts empty, flags false, numbers 0, variants unassigned).

#include "platform/Forms.h"

namespace Pkg_ped05906 {

// Destroys the unit's window now; its destructor clears the reference (and the unit's flag).
template <class Form>
void ReleaseUnitWindow(Form*& window) {
  if (window == nullptr) return;
  window->Release();
  vcl::Application().ProcessReleases();
  window = nullptr;
}

template <class... State>
void ReleaseUnitState(State&... state) {
  ((state = State{}), ...);
}

}  // namespace Pkg_ped05906
