/*
 * Stores the animation's clip and running state, and notifies the renderer only when a value
 * really changes.
 */
#include "platform/ComCtrls.h"

namespace vcl {

TAnimate::TAnimate(TComponent* owner) : TControl(owner) {}

void TAnimate::SetCommonAVI(TCommonAVI a) {
  if (a == common_avi_) return;
  common_avi_ = a;
  Changed(TProp::Picture);
}

void TAnimate::SetActive(bool v) {
  if (v == active_) return;
  active_ = v;
  Changed(TProp::Active);
}

}  // namespace vcl
