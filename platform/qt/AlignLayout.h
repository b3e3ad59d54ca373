#pragma once
// VCL-style alignment: top, bottom, left and right bands, then the client rest, then free bounds.

#include <QRect>

#include <vector>

#include "platform/Controls.h"

namespace vcl::qt {

struct AlignItem {
  TAlign Align = TAlign::alNone;
  QRect Bounds;  // the model's Left/Top/Width/Height
};

// The rectangle of each item inside `client`, in the order given (the creation order). Aligned
// bands are stacked as the VCL stacks them: by their position on the axis, then creation order.
std::vector<QRect> ResolveAlign(const QRect& client, const std::vector<AlignItem>& items);

}  // namespace vcl::qt
