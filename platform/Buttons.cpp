#include "platform/Buttons.h"

namespace vcl {

TSpeedButton::TSpeedButton(TComponent* owner) : TControl(owner) {}

void TSpeedButton::SetGlyph(TBitmap b) {
  glyph_ = std::move(b);
  Changed(TProp::Glyph);
}

void TSpeedButton::SetFlat(bool v) {
  if (v == flat_) return;
  flat_ = v;
  Changed(TProp::Style);
}

void TSpeedButton::SetIconName(std::string n) {
  if (n == icon_name_) return;
  icon_name_ = std::move(n);
  Changed(TProp::Glyph);
}

void TSpeedButton::Click() {
  // A tool-bar button leaves the focus where it is: the field being edited keeps it.
  if (!EffectiveEnabled() || !Showing()) return;
  TControl::Click();
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}

void TBitBtn::SetGlyph(TBitmap b) {
  glyph_ = std::move(b);
  Changed(TProp::Glyph);
}

void TBitBtn::SetIconName(std::string n) {
  if (n == icon_name_) return;
  icon_name_ = std::move(n);
  Changed(TProp::Glyph);
}

}  // namespace vcl
