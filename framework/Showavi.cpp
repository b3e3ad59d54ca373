#include "Showavi.h"

#include "platform/Backend.h"

namespace Showavi {

namespace {
int depth = 0;  // part of the busy animation's session state
}

void ActiveShowAvi(vcl::TCustomForm* main_window, int kind) {
  if (depth++ > 0) return;
  if (main_window != nullptr) main_window->Repaint();
  vcl::Application().Backend().ShowBusy(kind);
}

void DeactiveShowAvi() {
  // With a count of -1, the next animation would be shown but its matching call would not hide it.
  if (depth == 0) return;
  if (--depth == 0) vcl::Application().Backend().HideBusy();
}

int BusyDepth() { return depth; }

TShowAviGuard::TShowAviGuard(vcl::TCustomForm* main_window, int kind) { ActiveShowAvi(main_window, kind); }

TShowAviGuard::~TShowAviGuard() { DeactiveShowAvi(); }

}  // namespace Showavi
