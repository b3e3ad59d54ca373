/*
 * Declares simple visual controls that hold appearance settings and pass their owner to the base
 * class. Readers are inline, while changes go through setters that report them.
 */
#pragma once
// Panels, splitters, images and bevels.

#include "platform/Controls.h"
#include "platform/Graphics.h"

namespace vcl {

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TCustomControl {
 public:
  explicit TPanel(TComponent* owner);
  bool AcceptsFocus() const override { return false; }
  TBevelCut BevelInner() const { return bevel_inner_; }
  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelInner(TBevelCut b);
  void SetBevelOuter(TBevelCut b);
  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int w);

 private:
  TBevelCut bevel_inner_ = TBevelCut::bvNone;
  // A new panel has a raised outer edge and no inner one; these starting values are not reported
  // as changes.
  TBevelCut bevel_outer_ = TBevelCut::bvRaised;
  int border_width_ = 0;
};

class TSplitter : public TControl {
 public:
  explicit TSplitter(TComponent* owner);
};

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  // The reference is to the member itself, so a later SetPicture changes what it shows; copy the
  // bitmap to keep the old one.
  const TBitmap& Picture() const { return picture_; }
  void SetPicture(TBitmap b);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);

 private:
  TBitmap picture_;
  bool transparent_ = false;
};

class TBevel : public TControl {
 public:
  explicit TBevel(TComponent* owner);
};

}  // namespace vcl
