/*
 * Keeps a log of drawing calls in place of painting. Each call appends an operation with the brush
 * and font colours in force at that moment, and the text queries read that log, so later colour
 * changes do not alter what was recorded.
 */
#include "platform/Graphics.h"

#include "platform/TextFold.h"

namespace vcl {

void TRecordingCanvas::FillRect(const TRect& rect) {
  TCanvasOp op;
  op.Op = TCanvasOp::Kind::FillRect;
  op.Rect = rect;
  op.BrushColor = Brush.Color;
  op.FontColor = Font.Color;
  ops_.push_back(std::move(op));
}

void TRecordingCanvas::TextOut(int x, int y, const std::string& text) {
  TCanvasOp op;
  op.Op = TCanvasOp::Kind::TextOut;
  op.X = x;
  op.Y = y;
  // "Total" at (10, 4) gives {10, 4, 40, 17}: five characters of 6 pixels, 13 high.
  op.Rect = {x, y, x + TextWidth(text), y + TextHeight(text)};
  op.Text = text;
  op.BrushColor = Brush.Color;
  op.FontColor = Font.Color;
  ops_.push_back(std::move(op));
}

int TRecordingCanvas::TextWidth(const std::string& text) {
  // Counts characters, not bytes: "Não" takes 4 bytes in UTF-8 but measures 18.
  return static_cast<int>(Utf8Length(text)) * 6;
}

int TRecordingCanvas::TextHeight(const std::string& /*text*/) { return 13; }

void TRecordingCanvas::Draw(int x, int y, const TBitmap& bitmap, TColor transparent) {
  TCanvasOp op;
  op.Op = TCanvasOp::Kind::Draw;
  op.X = x;
  op.Y = y;
  op.Rect = {x, y, x + bitmap.Width, y + bitmap.Height};
  op.BrushColor = Brush.Color;
  op.FontColor = Font.Color;
  op.Bitmap = &bitmap;
  op.Picture = bitmap;
  op.Transparent = transparent;
  ops_.push_back(std::move(op));
}

void TRecordingCanvas::DrawFocusRect(const TRect& rect) {
  TCanvasOp op;
  op.Op = TCanvasOp::Kind::DrawFocusRect;
  op.Rect = rect;
  op.BrushColor = Brush.Color;
  op.FontColor = Font.Color;
  ops_.push_back(std::move(op));
}

std::string TRecordingCanvas::LastText() const {
  for (auto it = ops_.rbegin(); it != ops_.rend(); ++it) {
    if (it->Op == TCanvasOp::Kind::TextOut) return it->Text;
  }
  return "";
}

// The pointer leads into the log itself, so further drawing or Clear may invalidate it; LastText
// returns a copy.
const TCanvasOp* TRecordingCanvas::LastTextOp() const {
  for (auto it = ops_.rbegin(); it != ops_.rend(); ++it) {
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
