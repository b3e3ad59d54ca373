/*
 * Turns a button's name or glyph bitmap into a QIcon. A glyph that isn't empty wins; otherwise the
 * name is reduced to a canonical key, looked up first among the painters and then among the
 * style's standard pixmaps, and ends as a null icon when neither knows it. Painters draw in a
 * logical square of 20 by 20 units, which the caller scales to the pixmap's real size. They may
 * leave pen, brush and font changed, because a fresh QPainter is made for each pixmap.
 */
#include "platform/qt/Icons.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <functional>
#include <initializer_list>
#include <map>

namespace vcl::qt {

namespace {

using Painter = std::function<void(QPainter&)>;

QPen pen(const QColor& c, qreal w = 2.2) {
  QPen p(c, w);
  p.setCapStyle(Qt::RoundCap);
  p.setJoinStyle(Qt::RoundJoin);
  return p;
}

const QColor kGreen(0x2e, 0x8b, 0x3a);
const QColor kRed(0xc6, 0x28, 0x28);
const QColor kBlue(0x1f, 0x5f, 0xb0);
const QColor kGrey(0x55, 0x5b, 0x66);
const QColor kAmber(0xc7, 0x8a, 0x00);

// Straight strokes of one pen.
void strokes(QPainter& p, const QColor& color, qreal width, std::initializer_list<QLineF> lines) {
  // The pen stays set on the painter afterwards, and the brush is left untouched.
  p.setPen(pen(color, width));
  for (const QLineF& line : lines) p.drawLine(line);
}

void sheet(QPainter& p) {
  p.setPen(pen(kGrey, 1.2));
  p.setBrush(QColor(0xfa, 0xfa, 0xfa));
  // Edges on half units centre the thin pen on a pixel column or row at size 20, which keeps the
  // outline crisp.
  p.drawRect(QRectF(4.5, 2.5, 11, 15));
}

const std::map<QString, Painter>& icon_painters() {
  // Keys must be lower case, because canonical() lowers the name before the lookup. The map is
  // built on the first call and the returned reference stays valid afterwards.
  static const std::map<QString, Painter> painters = {
      {"insert", [](QPainter& p) { strokes(p, kGreen, 3, {{10, 4, 10, 16}, {4, 10, 16, 10}}); }},
      {"edit", [](QPainter& p) {
         strokes(p, kBlue, 3, {{5, 15, 15, 5}});
         strokes(p, kAmber, 2, {{3.5, 16.5, 5.5, 14.5}});
       }},
      {"delete", [](QPainter& p) { strokes(p, kRed, 3, {{4, 10, 16, 10}}); }},
      {"find", [](QPainter& p) {
         p.setPen(pen(kGrey, 2));
         p.setBrush(QColor(0xdd, 0xee, 0xff));
         p.drawEllipse(QRectF(3, 3, 10, 10));
         strokes(p, kGrey, 3, {{12, 12, 17, 17}});
       }},
      {"refresh", [](QPainter& p) {
         p.setPen(pen(kBlue, 2.2));
         p.setBrush(Qt::NoBrush);
         // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
         // This arc starts at 60 degrees and ends at 340, leaving an 80 degree gap at the right;
         // the arrow head sits on the 60 degree end, near (13, 4.8).
         p.drawArc(QRectF(4, 4, 12, 12), 60 * 16, 280 * 16);
         p.setBrush(kBlue);
         p.setPen(Qt::NoPen);
         QPolygonF head;
         head << QPointF(13, 1.5) << QPointF(17.5, 5.5) << QPointF(12, 7.5);
         p.drawPolygon(head);
       }},
      {"confirm", [](QPainter& p) {
         p.setPen(pen(kGreen, 3));
         p.drawPolyline(QPolygonF() << QPointF(4, 10.5) << QPointF(8.5, 15) << QPointF(16, 5));
       }},
      {"cancel", [](QPainter& p) { strokes(p, kRed, 3, {{5, 5, 15, 15}, {15, 5, 5, 15}}); }},
      {"print", [](QPainter& p) {
         p.setPen(pen(kGrey, 1.2));
         p.setBrush(QColor(0xfa, 0xfa, 0xfa));
         p.drawRect(QRectF(6.5, 2.5, 7, 5));
         p.setBrush(QColor(0xb0, 0xb6, 0xc0));
         p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);
         // Painted after the body, so this sheet covers the body's lower edge and seems to come
         // out of it.
         p.setBrush(QColor(0xfa, 0xfa, 0xfa));
         p.drawRect(QRectF(6.5, 12.5, 7, 5));
       }},
      {"help", [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(kBlue);
         p.drawEllipse(QRectF(2, 2, 16, 16));
         p.setPen(Qt::white);
         QFont f = QApplication::font();
         f.setBold(true);
         // A pixel size follows the painter's scale, giving 12 pixels on the small pixmap and 24
         // on the large one; a point size would also depend on the screen's resolution.
         f.setPixelSize(12);
         p.setFont(f);
         p.drawText(QRectF(2, 2, 16, 16), Qt::AlignCenter, "?");
       }},
      {"close", [](QPainter& p) {
         p.setPen(pen(kGrey, 1.4));
         p.setBrush(QColor(0xe8, 0xd8, 0xb8));
         p.drawRect(QRectF(3.5, 2.5, 9, 15));
         strokes(p, kRed, 2.2, {{10, 10, 17, 10}});
         // The arrow head takes the red pen that strokes() has just left set, so the order of
         // these two calls matters.
         p.drawPolyline(QPolygonF() << QPointF(14.5, 7) << QPointF(17.5, 10) << QPointF(14.5, 13));
       }},
      {"search", [](QPainter& p) {
         p.setPen(pen(kGrey, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(3, 3, 9, 9));
         strokes(p, kGrey, 2.5, {{11, 11, 16, 16}});
       }},
      {"calc", [](QPainter& p) {
         p.setPen(pen(kGrey, 1.2));
         p.setBrush(QColor(0xe6, 0xe9, 0xee));
         p.drawRoundedRect(QRectF(4.5, 2.5, 11, 15), 1.5, 1.5);
         p.setBrush(QColor(0xc8, 0xe6, 0xc9));
         p.drawRect(QRectF(6.5, 4.5, 7, 3));
         p.setPen(Qt::NoPen);
         p.setBrush(kGrey);
         // Keys start at x 6.5, 9.1 and 11.7 and at y 9.5, 12 and 14.5, so the last one ends at
         // (13.3, 16), inside the body.
         for (int r = 0; r < 3; ++r)
           for (int c = 0; c < 3; ++c) p.drawRect(QRectF(6.5 + c * 2.6, 9.5 + r * 2.5, 1.6, 1.5));
       }},
      {"auto", [](QPainter& p) {
         sheet(p);
         p.setPen(pen(kGreen, 1.6));
         for (int r = 0; r < 3; ++r) p.drawLine(QPointF(7, 6.5 + r * 3.5), QPointF(13, 6.5 + r * 3.5));
         p.setPen(Qt::NoPen);
         p.setBrush(kAmber);
         QPolygonF bolt;
         bolt << QPointF(14, 9) << QPointF(10.5, 14.5) << QPointF(13, 14.5) << QPointF(11.5, 19)
              << QPointF(17.5, 12.5) << QPointF(15, 12.5) << QPointF(17, 9);
         // Drawn last to lie over the sheet, whose right and bottom edges it overhangs.
         p.drawPolygon(bolt);
       }},
      {"formula", [](QPainter& p) {
         p.setPen(kBlue);
         QFont f = QApplication::font();
         f.setItalic(true);
         f.setBold(true);
         f.setPixelSize(14);
         p.setFont(f);
         p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, "fx");
       }},
      {"erase", [](QPainter& p) {
         // A key with a cross, pointing left: what backspace keys show.
         p.setPen(QPen(kGrey, 1.5));
         p.drawPolygon(QPolygonF({{2, 10}, {7, 4}, {18, 4}, {18, 16}, {7, 16}}));
         strokes(p, kRed, 2, {{9, 7, 15, 13}, {15, 7, 9, 13}});
       }},
      {"ellipsis", [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(kGrey);
         // The dots span 3.5 to 16.5, centred across the square but below its middle, like dots on
         // a text line.
         for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(3.5 + i * 5, 12, 3, 3));
       }},
  };
  return painters;
}

QString canonical(const QString& raw) {
  // Lookup is a single step, so an alias must point straight at a painter or standard key, not at
  // another alias. For example " Incluir " is trimmed and lowered to "incluir", then becomes
  // "insert". A name without an alias passes through in its lowered form.
  static const std::map<QString, QString> aliases = {
      {"incluir", "insert"},   {"new", "insert"},       {"add", "insert"},
      {"alterar", "edit"},     {"excluir", "delete"},   {"remove", "delete"},
      {"procurar", "find"},    {"locate", "find"},      {"verificar", "refresh"},
      {"atualizar", "refresh"}, {"confirmar", "confirm"}, {"ok", "confirm"},
      {"post", "confirm"},     {"cancelar", "cancel"},  {"imprimir", "print"},
      {"ajuda", "help"},       {"fechar", "close"},     {"exit", "close"},
      {"pesquisar", "search"}, {"pesquisa", "search"},  {"calcular", "calc"},
      {"calculate", "calc"},   {"cadastro", "auto"},    {"cadautomatico", "auto"},
      {"automatic", "auto"},   {"fx", "formula"},       {"formula_edit", "formula"},
      {"apagar", "erase"},     {"backspace", "erase"},
  };
  const QString name = raw.trimmed().toLower();
  const auto it = aliases.find(name);
  return it == aliases.end() ? name : it->second;
}

}  // namespace

QImage ToQImage(const TBitmap& bitmap, TColor transparent) {
  QImage image(bitmap.Width, bitmap.Height, QImage::Format_ARGB32);
  for (int y = 0; y < bitmap.Height; ++y) {
    for (int x = 0; x < bitmap.Width; ++x) {
      // Pixels are stored row by row; widening before the multiplication keeps the product out of
      // int range limits.
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.Width) +
                            static_cast<std::size_t>(x);
      // A pixel array shorter than the stated size reads as black for the rest, and that black is
      // still compared with the transparent colour.
      const TColor c = i < bitmap.Pixels.size() ? bitmap.Pixels[i] : clBlack;
      if (c == transparent) {
        image.setPixel(x, y, qRgba(0, 0, 0, 0));
      } else {
        // The low byte is red, so 0x000080FF gives red 255, green 128, blue 0. qRgb makes the
        // pixel fully opaque.
        image.setPixel(x, y, qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                  static_cast<int>((c >> 16) & 0xFF)));
      }
    }
  }
  return image;
}

QIcon IconFor(const QString& name, const TBitmap& glyph) {
  if (!glyph.Empty()) {
    // The VCL takes the bottom-left pixel of a glyph as its transparent colour.
    const TColor corner = glyph.Pixels.empty()
                              ? clNone
                              : glyph.Pixels[static_cast<std::size_t>(glyph.Height - 1) *
                                             static_cast<std::size_t>(glyph.Width)];
    // In a 16 by 16 glyph the corner is index 15 * 16 = 240. Pixels of that colour turn clear
    // wherever they lie, also inside the drawing.
    return QIcon(QPixmap::fromImage(ToQImage(glyph, corner)));
  }
  if (name.isEmpty()) return {};
  const QString key = canonical(name);
  const auto& painters = icon_painters();
  const auto it = painters.find(key);
  if (it != painters.end()) {
    QIcon icon;
    // Two sizes let QIcon serve high-density screens without stretching the small pixmap.
    for (const int size : {20, 40}) {
      QPixmap pixmap(size, size);
      // A new pixmap has undefined contents, so it must be cleared before painting.
      pixmap.fill(Qt::transparent);
      QPainter p(&pixmap);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(size / 20.0, size / 20.0);
      it->second(p);
      // Painting has to finish before the icon takes its copy of the pixmap.
      p.end();
      icon.addPixmap(pixmap);
    }
    return icon;
  }
  static const std::map<QString, QStyle::StandardPixmap> standard = {
      {"open", QStyle::SP_DialogOpenButton}, {"save", QStyle::SP_DialogSaveButton},
      {"first", QStyle::SP_MediaSkipBackward}, {"prior", QStyle::SP_MediaSeekBackward},
      {"next", QStyle::SP_MediaSeekForward}, {"last", QStyle::SP_MediaSkipForward},
      {"info", QStyle::SP_MessageBoxInformation}, {"warning", QStyle::SP_MessageBoxWarning},
  };
  const auto s = standard.find(key);
  // The table holds only enum values; the icon is fetched from the application's current style on
  // each call, so it follows a style change.
  if (s != standard.end()) return QApplication::style()->standardIcon(s->second);
  return {};
}

}  // namespace vcl::qt
