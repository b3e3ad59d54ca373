#pragma once
// The owner-draw canvas over a QPainter, in the coordinates of the widget being painted.

#include <QPainter>
#include <QPalette>

#include "platform/Graphics.h"

namespace vcl::qt {

class QtCanvas : public TCanvas {
 public:
  QtCanvas(QPainter& painter, const QPalette& palette, const QFont& base_font);
  void FillRect(const TRect& rect) override;
  void TextOut(int x, int y, const std::string& text) override;
  int TextWidth(const std::string& text) override;
  int TextHeight(const std::string& text) override;
  void Draw(int x, int y, const TBitmap& bitmap, TColor transparent) override;
  void DrawFocusRect(const TRect& rect) override;

 private:
  void use_font();
  QPainter& painter_;
  QPalette palette_;
  QFont base_font_;
};

}  // namespace vcl::qt
