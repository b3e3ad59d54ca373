#pragma once
// The busy animation shown over the main window around blocking calls; calls nest.

#include "platform/Forms.h"

namespace Showavi {

// Shows the animation (the backend's ShowBusy) unless it is already showing; each call must be
// matched by one DeactiveShowAvi. main_window may be null; it is repainted first.
void ActiveShowAvi(vcl::TCustomForm* main_window, int kind);
// Hides it when the last open ActiveShowAvi is matched; extra calls do nothing.
void DeactiveShowAvi();
// How many ActiveShowAvi calls are not yet matched.
int BusyDepth();

// Shows the animation for its lifetime: the C++ way to hide it on every way out.
class TShowAviGuard {
 public:
  explicit TShowAviGuard(vcl::TCustomForm* main_window = vcl::Application().MainForm(), int kind = 1);
  ~TShowAviGuard();
  TShowAviGuard(const TShowAviGuard&) = delete;
  TShowAviGuard& operator=(const TShowAviGuard&) = delete;
};

}  // namespace Showavi
