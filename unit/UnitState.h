#pragma once
// The unit's window and state as every screen unit keeps them. The window a unit creates once is
// created when the unit has none; a destroyed window leaves no reference behind. Finalisation has
// one shape: the window, when one is left open, goes before the unit's code; then every piece of
// the unit state returns to the empty value it had when the module was loaded (texts empty,
// flags false, numbers 0, variants unassigned).

#include "platform/Forms.h"

namespace unit {

// The unit's one window, created (and `created` set) unless there is one. A window destroyed
// without its close handling leaves no reference behind, so both are looked at.
template <class Form>
Form& UnitWindow(Form*& window, bool& created) {
  if (!created || window == nullptr) {
    window = &vcl::Application().CreateForm<Form>();
    created = true;
  }
  return *window;
}

// Run by the window's destructor: the unit forgets the window, and clears `created` when given,
// unless its reference is already another window's.
template <class Form>
void ForgetUnitWindow(Form*& window, const Form* destroyed, bool* created = nullptr) {
  if (window != destroyed) return;
  window = nullptr;
  if (created != nullptr) *created = false;
}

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

}  // namespace unit
