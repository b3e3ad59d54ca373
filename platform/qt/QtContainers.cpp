// Containers: panels, group boxes, scroll boxes and any other windowed control that holds
// children, with the part of each that its children are aligned in; and splitters, which resize
// the control they are aligned against.

#include <QFrame>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <qdrawutil.h>

#include <algorithm>

#include "platform/ExtCtrls.h"
#include "platform/StdCtrls.h"
#include "platform/qt/Palette.h"
#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

// A panel: bevel frame and centred caption, as the VCL draws it.
class PanelWidget : public QFrame {
 public:
  using QFrame::QFrame;
  QString caption;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (caption.isEmpty()) return;
    QPainter p(this);
    p.drawText(contentsRect(), Qt::AlignCenter, caption);
  }
};

// Dragging resizes the control the splitter is aligned against (through the model).
class SplitterWidget : public QFrame {
 public:
  std::function<void(int)> on_drag;  // delta along the splitter's axis
  bool vertical_bar = false;         // alLeft/alRight: drags horizontally

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    origin_ = e->globalPosition().toPoint();
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPoint now = e->globalPosition().toPoint();
    const int delta = vertical_bar ? now.x() - origin_.x() : now.y() - origin_.y();
    if (delta != 0 && on_drag) {
      on_drag(delta);
      origin_ = now;
    }
  }

 private:
  QPoint origin_;
};

// A group box as the VCL lays it out: its children are placed from the box's top-left corner,
// and the frame's top line runs through the middle of the caption, which interrupts it (as Qt's
// common style draws a group box). The application's style may draw the caption above the frame
// instead, which pushes the frame down across children placed for the line.
class GroupBoxWidget : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

  // Where the caption goes: at the left, as wide as its text with a blank either side.
  QRect CaptionRect() const {
    if (title().isEmpty()) return {};
    const QFontMetrics fm = fontMetrics();
    const int pad = fm.horizontalAdvance(u' ');
    return {kCaptionIndent, 0, fm.horizontalAdvance(title()) + 2 * pad, fm.height()};
  }
  // The frame's top is the caption's middle (the box's top edge without one).
  int FrameTop() const { return title().isEmpty() ? 0 : fontMetrics().height() / 2; }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter p(this);
    const QRect caption = CaptionRect();
    p.save();
    if (!caption.isEmpty()) p.setClipRegion(QRegion(rect()).subtracted(caption));
    qDrawShadeRect(&p, rect().adjusted(0, FrameTop(), 0, 0), palette(), true, 1, 0);
    p.restore();
    if (caption.isEmpty()) return;
    style()->drawItemText(&p, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), title(),
                          QPalette::WindowText);
  }

 private:
  static constexpr int kCaptionIndent = 6;
};

// A container widget holds its children itself and never the focus.
template <class W>
W* holder(Binding& b, QWidget* parent) {
  auto* w = new W(parent);
  w->setFocusPolicy(Qt::NoFocus);
  b.container = w;
  return w;
}

// Any windowed control of no kind of its own: a plain panel that holds children.
class ContainerKind : public ControlKind {
 public:
  QWidget* Create(Renderer& /*r*/, Binding& b, QWidget* parent) const override { return holder<PanelWidget>(b, parent); }

  void Apply(Renderer& /*r*/, Binding& b, TProp prop) const override {
    if (prop != TProp::Caption) return;
    auto* panel = static_cast<PanelWidget*>(b.widget.data());
    panel->caption = StripAccelerator(Q(b.control->Caption()));
    panel->update();
  }

  bool IsContainer() const override { return true; }
};

// Its bevels give the frame; its children stay inside the border width.
class PanelKind : public ContainerKind {
 public:
  void Apply(Renderer& r, Binding& b, TProp prop) const override {
    ContainerKind::Apply(r, b, prop);
    if (prop != TProp::Style && prop != TProp::BorderStyle && prop != TProp::Caption) return;
    auto* panel = static_cast<PanelWidget*>(b.widget.data());
    auto& model = static_cast<TPanel&>(*b.control);
    const TBevelCut outer = model.BevelOuter();
    panel->setFrameShape(outer == TBevelCut::bvNone && model.BevelInner() == TBevelCut::bvNone ? QFrame::NoFrame
                                                                                             : QFrame::Panel);
    panel->setFrameShadow(outer == TBevelCut::bvLowered ? QFrame::Sunken : QFrame::Raised);
    panel->setLineWidth(1);
  }

  // A panel paints its own background, as the VCL's does: one shown over other controls (a
  // progress panel in front of the fields) hides them.
  void ApplyColor(Binding& b) const override {
    ContainerKind::ApplyColor(b);
    b.widget->setAutoFillBackground(true);
  }

  QRect ClientRect(const Binding& b) const override {
    const int border = static_cast<const TPanel&>(*b.control).BorderWidth();
    return b.container->contentsRect().adjusted(border, border, -border, -border);
  }
};

// Aligned children go inside the frame and below the caption; the others where designed.
class GroupBoxKind : public ControlKind {
 public:
  QWidget* Create(Renderer& /*r*/, Binding& b, QWidget* parent) const override {
    auto* box = holder<GroupBoxWidget>(b, parent);
    box->setContentsMargins(0, 0, 0, 0);
    return box;
  }

  void Apply(Renderer& /*r*/, Binding& b, TProp prop) const override {
    if (prop != TProp::Caption) return;
    auto* box = static_cast<GroupBoxWidget*>(b.widget.data());
    box->setTitle(StripAccelerator(Q(b.control->Caption())));
    box->update();
  }

  bool IsContainer() const override { return true; }
  QRect ClientRect(const Binding& b) const override {
    const auto& box = static_cast<const GroupBoxWidget&>(*b.container);
    const int top = box.title().isEmpty() ? kFrame : box.fontMetrics().height() + kFrame;
    return box.rect().adjusted(kFrame, top, -kFrame, -kFrame);
  }

 private:
  static constexpr int kFrame = 2;  // the etched line, and a pixel inside it
};

// Its children go on an inner widget as large as they need (only as wide as the box when it
// scrolls vertically only).
class ScrollBoxKind : public ControlKind {
 public:
  QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const override {
    auto* area = new QScrollArea(parent);
    auto* inner = new QWidget;
    area->setWidget(inner);
    area->setWidgetResizable(false);
    area->setFocusPolicy(Qt::NoFocus);
    if (static_cast<const TScrollBox&>(*b.control).VertScrollOnly()) {
      area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    r.Own(inner, *b.control);
    b.container = inner;
    return area;
  }

  // Scrolling vertically only (or no longer) changes how wide its children may be, and
  // whether a horizontal bar may show.
  void Apply(Renderer& r, Binding& b, TProp prop) const override {
    if (prop != TProp::ScrollBars) return;
    const bool vert_only = static_cast<const TScrollBox&>(*b.control).VertScrollOnly();
    static_cast<QScrollArea*>(b.widget.data())
        ->setHorizontalScrollBarPolicy(vert_only ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    r.Relayout(static_cast<TWinControl&>(*b.control));
  }

  bool IsContainer() const override { return true; }
  QRect ClientRect(const Binding& b) const override {
    return QRect(QPoint(0, 0), static_cast<QScrollArea*>(b.widget.data())->viewport()->size());
  }
  void FitExtent(Binding& b, const QRect& client, const QRect& extent) const override {
    const bool vert_only = static_cast<const TScrollBox&>(*b.control).VertScrollOnly();
    b.container->resize(vert_only ? client.width() : std::max(client.width(), extent.right() + 1),
                        std::max(client.height(), extent.bottom() + 1));
  }
};

// The neighbour is the control of the same alignment that touches the splitter's inner side.
void drag_splitter(Renderer& r, TControl& splitter, int delta) {
  TWinControl* parent = splitter.Parent();
  Binding* sb = r.Find(&splitter);
  const TAlign align = splitter.Align();
  const bool across = align == TAlign::alTop || align == TAlign::alBottom;
  if (!parent || !sb || !sb->widget || (!across && align != TAlign::alLeft && align != TAlign::alRight)) return;
  // Dragging away from a top or left neighbour grows it; from a bottom or right one, shrinks it.
  const int grow = align == TAlign::alTop || align == TAlign::alLeft ? delta : -delta;
  const QRect s = sb->widget->geometry();
  for (TControl* c : parent->ChildControls()) {
    if (c == &splitter || c->Align() != align || !c->Visible()) continue;
    Binding* cb = r.Find(c);
    if (!cb || !cb->widget) continue;
    const QRect n = cb->widget->geometry();
    const bool touches = align == TAlign::alTop      ? n.bottom() + 1 == s.top()
                         : align == TAlign::alBottom ? s.bottom() + 1 == n.top()
                         : align == TAlign::alLeft   ? n.right() + 1 == s.left()
                                                     : s.right() + 1 == n.left();
    if (!touches) continue;
    if (across) {
      c->SetHeight(std::max(10, c->Height() + grow));
    } else {
      c->SetWidth(std::max(10, c->Width() + grow));
    }
    return;
  }
}

class SplitterKind : public ControlKind {
 public:
  QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const override {
    auto* split = new SplitterWidget;
    split->setParent(parent);
    split->on_drag = [&r, ctl = b.control](int delta) {
      if (r.Alive(ctl)) drag_splitter(r, *ctl, delta);
    };
    return split;
  }

  void Apply(Renderer& /*r*/, Binding& b, TProp /*prop*/) const override { orient(b); }
  // A splitter aligned anew drags along its new axis.
  void ApplyGeometry(Renderer& r, Binding& b, TProp prop) const override {
    orient(b);
    ControlKind::ApplyGeometry(r, b, prop);
  }

 private:
  static void orient(Binding& b) {
    auto* split = static_cast<SplitterWidget*>(b.widget.data());
    split->vertical_bar = b.control->Align() == TAlign::alLeft || b.control->Align() == TAlign::alRight;
    split->setCursor(split->vertical_bar ? Qt::SplitHCursor : Qt::SplitVCursor);
  }
};

}  // namespace

const ControlKind* ContainerKindOf(const TControl& c) {
  static const GroupBoxKind group_box;
  static const ScrollBoxKind scroll_box;
  static const PanelKind panel;
  static const SplitterKind splitter;
  static const ContainerKind container;
  if (dynamic_cast<const TGroupBox*>(&c)) return &group_box;
  if (dynamic_cast<const TScrollBox*>(&c)) return &scroll_box;
  if (dynamic_cast<const TPanel*>(&c)) return &panel;
  if (dynamic_cast<const TSplitter*>(&c)) return &splitter;
  if (dynamic_cast<const TWinControl*>(&c)) return &container;
  return nullptr;
}

}  // namespace vcl::qt
