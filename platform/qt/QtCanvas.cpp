/*
 * Draws a control's owner-painted content through a borrowed QPainter, which must outlive the
 * canvas. Font and Brush are read afresh at each call, and their colours resolved against the
 * palette copied at construction. Text output leaves its font and pen set on the painter, while
 * measuring leaves the painter untouched.
 */
#include "platform/qt/QtCanvas.h"

#include <QFontMetrics>

#include "platform/qt/Icons.h"
#include "platform/qt/Palette.h"

namespace vcl::qt {

QtCanvas::QtCanvas(QPainter& painter, const QPalette& palette, const QFont& base_font)
    : painter_(painter), palette_(palette), base_font_(base_font) {
  Font.Color = clWindowText;
}

void QtCanvas::FillRect(const TRect& rect) {
  painter_.fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()),
                    ToQColor(Brush.Color, palette_));
}

void QtCanvas::use_font() {
  painter_.setFont(ToQFont(Font, base_font_));
  painter_.setPen(ToQColor(Font.Color, palette_));
}

void QtCanvas::TextOut(int x, int y, const std::string& text) {
  use_font();
  const QFontMetrics metrics(painter_.font());
  // TextWidth passes its text through the same conversion, so measured and drawn widths agree.
  const QString t = FontText(Font, text);
  // TextOut fills the text's box with the brush, as the VCL's opaque text does.
  const QRect box(x, y, metrics.horizontalAdvance(t), metrics.height());
  // With clNone the box stays unfilled and what lies beneath shows through.
  if (Brush.Color != clNone) painter_.fillRect(box, ToQColor(Brush.Color, palette_));
  painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t);
}

int QtCanvas::TextWidth(const std::string& text) {
  return QFontMetrics(ToQFont(Font, base_font_)).horizontalAdvance(FontText(Font, text));
}

int QtCanvas::TextHeight(const std::string& text) {
  (void)text;
  // One line's height whatever the text, even empty.
  return QFontMetrics(ToQFont(Font, base_font_)).height();
}

void QtCanvas::Draw(int x, int y, const TBitmap& bitmap, TColor transparent) {
  if (bitmap.Empty()) return;
  painter_.drawImage(QPoint(x, y), ToQImage(bitmap, transparent));
}

void QtCanvas::DrawFocusRect(const TRect& rect) {
  QPen pen(ToQColor(Font.Color, palette_));
  pen.setStyle(Qt::DotLine);
  painter_.save();
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
  // A one-pixel outline covers one pixel more than the rectangle's size: width 10 is passed as 9
  // and paints 10.
  painter_.drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
  painter_.restore();
}

}  // namespace vcl::qt
