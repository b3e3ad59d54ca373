/*
 * Constructors and setters of simple visual controls. A setter stores the new value before calling
 * Changed, and the panel setters and SetTransparent stay silent when the value is already set.
 */
#include "platform/ExtCtrls.h"

namespace vcl {

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {}

void TPanel::SetBevelInner(TBevelCut b) {
  if (b == bevel_inner_) return;
  bevel_inner_ = b;
  Changed(TProp::Style);
}

void TPanel::SetBevelOuter(TBevelCut b) {
  if (b == bevel_outer_) return;
  bevel_outer_ = b;
  Changed(TProp::Style);
}

void TPanel::SetBorderWidth(int w) {
  if (w == border_width_) return;
  border_width_ = w;
  Changed(TProp::Style);
}

TSplitter::TSplitter(TComponent* owner) : TControl(owner) {}

TImage::TImage(TComponent* owner) : TControl(owner) {}

// Pictures are not compared, so every call reports a change.
void TImage::SetPicture(TBitmap b) {
  picture_ = std::move(b);
  Changed(TProp::Picture);
}

void TImage::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  Changed(TProp::Transparent);
}

TBevel::TBevel(TComponent* owner) : TControl(owner) {}

}  // namespace vcl
