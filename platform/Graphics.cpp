/*
 * Keeps a log of drawing calls instead of painting. Each call copies the current brush and font
 * colours into an entry through operation() and appends it to ops_, so later colour changes leave
 * earlier entries alone. The text queries read that log back, and text is measured with fixed
 * sizes that ignore Font.
 */
#include "platform/Graphics.h"

#include "platform/TextFold.h"

namespace vcl {

namespace {

// An operation of `kind` over `rect`, with the colours the canvas holds when it is drawn.
TCanvasOp operation(TCanvasOp::Kind kind, const TRect& rect, TColor brush, TColor font) {
  TCanvasOp op;
  op.Op = kind;
  op.Rect = rect;
  op.BrushColor = brush;
  op.FontColor = font;
  return op;
}

}  // namespace

void TRecordingCanvas::FillRect(const TRect& rect) {
  ops_.push_back(operation(TCanvasOp::Kind::FillRect, rect, Brush.Color, Font.Color));
}

void TRecordingCanvas::TextOut(int x, int y, const std::string& text) {
  // With the fixed metrics, "abc" at (10, 20) is logged with the rectangle {10, 20, 28, 33}: 3 * 6
  // wide and 13 high.
  TCanvasOp op =
      operation(TCanvasOp::Kind::TextOut, {x, y, x + TextWidth(text), y + TextHeight(text)},
                Brush.Color, Font.Color);
  op.X = x;
  op.Y = y;
  op.Text = text;
  ops_.push_back(std::move(op));
}

int TRecordingCanvas::TextWidth(const std::string& text) {
  return static_cast<int>(Utf8Length(text)) * 6;
}

int TRecordingCanvas::TextHeight(const std::string& /*text*/) { return 13; }

void TRecordingCanvas::Draw(int x, int y, const TBitmap& bitmap, TColor transparent) {
  TCanvasOp op = operation(TCanvasOp::Kind::Draw, {x, y, x + bitmap.Width, y + bitmap.Height},
                           Brush.Color, Font.Color);
  op.X = x;
  op.Y = y;
  op.Bitmap = &bitmap;
  op.Picture = bitmap;
  op.Transparent = transparent;
  ops_.push_back(std::move(op));
}

void TRecordingCanvas::DrawFocusRect(const TRect& rect) {
  ops_.push_back(operation(TCanvasOp::Kind::DrawFocusRect, rect, Brush.Color, Font.Color));
}

std::string TRecordingCanvas::LastText() const {
  const TCanvasOp* op = LastTextOp();
  return op != nullptr ? op->Text : "";
}

const TCanvasOp* TRecordingCanvas::LastTextOp() const {
  for (auto it = ops_.rbegin(); it != ops_.rend(); ++it) {
    // The pointer leads into ops_, so a later drawing call or Clear() can leave it dangling;
    // LastText() returns a copy instead.
    if (it->Op == TCanvasOp::Kind::TextOut) return &*it;
  }
  return nullptr;
}

std::vector<std::string> TRecordingCanvas::Texts() const {
  std::vector<std::string> out;
  for (const auto& op : ops_) {
    if (op.Op == TCanvasOp::Kind::TextOut) out.push_back(op.Text);
  }
  return out;
}

}  // namespace vcl
