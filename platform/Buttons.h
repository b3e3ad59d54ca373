#pragma once
// Speed buttons (never take the focus) and bitmap buttons.

#include "platform/Graphics.h"
#include "platform/StdCtrls.h"

namespace vcl {

class TSpeedButton : public TControl {
 public:
  explicit TSpeedButton(TComponent* owner);
  const TBitmap& Glyph() const { return glyph_; }
  void SetGlyph(TBitmap b);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  // The standard icon the renderer shows when there is no glyph ("insert", "edit", ...).
  const std::string& IconName() const { return icon_name_; }
  void SetIconName(std::string n);
  // Runs OnClick when enabled (with every parent) and showing; the focus does not move.
  void Click() override;

 private:
  TBitmap glyph_;
  bool flat_ = true;
  std::string icon_name_;
};

class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* owner);
  const TBitmap& Glyph() const { return glyph_; }
  void SetGlyph(TBitmap b);
  const std::string& IconName() const { return icon_name_; }
  void SetIconName(std::string n);

 private:
  TBitmap glyph_;
  std::string icon_name_;
};

}  // namespace vcl
