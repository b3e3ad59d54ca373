#pragma once
// VCL-style alignment: top, bottom, left and right bands, then the client rest, then free bounds.

#include <QRect>

#include <vector>

#include "platform/Controls.h"

namespace vcl::qt {

struct AlignItem {
  TAlign Align = TAlign::alNone;
  QRect Bounds;  // the model's Left/Top/Width/Height
  long Order = 0;  // when it got its alignment: bands set at the same position stack in this order
};

// The rectangle of each item inside `client`. Bands are stacked from their edge by their position
// on the axis (Top for alTop, ...), then in the order they were aligned: a layout written in code,
// where every band keeps Top 0, stacks its bands in the order it aligns them.
std::vector<QRect> ResolveAlign(const QRect& client, const std::vector<AlignItem>& items);

}  // namespace vcl::qt
