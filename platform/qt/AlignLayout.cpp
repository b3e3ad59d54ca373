#include "platform/qt/AlignLayout.h"

#include <algorithm>
#include <numeric>

namespace vcl::qt {

namespace {

// Whether a goes before b in the stacking of their common alignment.
bool stacks_before(TAlign align, const QRect& a, const QRect& b) {
  switch (align) {
    case TAlign::alTop: return a.top() < b.top();
    case TAlign::alBottom: return a.top() + a.height() > b.top() + b.height();
    case TAlign::alLeft: return a.left() < b.left();
    case TAlign::alRight: return a.left() + a.width() > b.left() + b.width();
    default: return false;
  }
}

}  // namespace

std::vector<QRect> ResolveAlign(const QRect& client, const std::vector<AlignItem>& items) {
  std::vector<QRect> out(items.size());
  int left = client.left();
  int top = client.top();
  int right = client.left() + client.width();
  int bottom = client.top() + client.height();

  for (const TAlign align : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight}) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].Align == align) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (stacks_before(align, items[a].Bounds, items[b].Bounds)) return true;
      if (stacks_before(align, items[b].Bounds, items[a].Bounds)) return false;
      return items[a].Order < items[b].Order;
    });
    // Top and bottom bands keep their height across the room left, left and right bands their width.
    const bool across = align == TAlign::alTop || align == TAlign::alBottom;
    for (const std::size_t i : order) {
      const QRect& b = items[i].Bounds;
      const int w = std::max(0, right - left);
      const int h = std::max(0, bottom - top);
      const int band = across ? std::min(b.height(), h) : std::min(b.width(), w);
      switch (align) {
        case TAlign::alTop: out[i] = QRect(left, top, w, band); top += band; break;
        case TAlign::alBottom: bottom -= band; out[i] = QRect(left, bottom, w, band); break;
        case TAlign::alLeft: out[i] = QRect(left, top, band, h); left += band; break;
        case TAlign::alRight: right -= band; out[i] = QRect(right, top, band, h); break;
        default: break;
      }
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].Align == TAlign::alClient) {
      out[i] = QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
    } else if (items[i].Align == TAlign::alNone) {
      out[i] = items[i].Bounds;
    }
  }
  return out;
}

}  // namespace vcl::qt
