// What shows without taking input: labels and data texts (sized to their text), images,
// bevels and the animation control.

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "platform/ComCtrls.h"
#include "platform/DBCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/StdCtrls.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Palette.h"
#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

QLabel* plain_label(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A label shows its caption without accelerator marks; a data text shows its field.
class LabelKind : public ControlKind {
 public:
  QWidget* Create(Renderer& /*r*/, Binding& /*b*/, QWidget* parent) const override { return plain_label(parent); }

  void Apply(Renderer& r, Binding& b, TProp prop) const override {
    auto* label = static_cast<QLabel*>(b.widget.data());
    TControl& c = *b.control;
    auto* model = dynamic_cast<TLabel*>(&c);
    if (prop == TProp::Caption || prop == TProp::Text || prop == TProp::Data) {
      label->setText(model ? StripAccelerator(Q(c.Caption())) : Q(c.Text()));
      if (c.Parent()) r.Relayout(*c.Parent());
    }
    if (prop == TProp::Alignment && model) {
      switch (model->Alignment()) {
        case TTextAlignment::taRightJustify: label->setAlignment(Qt::AlignRight | Qt::AlignTop); break;
        case TTextAlignment::taCenter: label->setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
        default: label->setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
      }
    }
  }

  void ApplyColor(Binding& b) const override {
    ApplyPalette(b, [&](QPalette& p, const QColor& color, const QPalette& /*base*/) {
      const auto* model = dynamic_cast<const TLabel*>(b.control);
      const bool transparent = model && model->Transparent();
      b.widget->setAutoFillBackground(!transparent && b.control->Color() != clBtnFace);
      p.setColor(QPalette::Window, color);
    });
  }

  bool AutoSizes() const override { return true; }
};

class ImageKind : public ControlKind {
 public:
  QWidget* Create(Renderer& /*r*/, Binding& /*b*/, QWidget* parent) const override { return plain_label(parent); }

  void Apply(Renderer& /*r*/, Binding& b, TProp prop) const override {
    if (prop != TProp::Picture) return;
    auto& model = static_cast<TImage&>(*b.control);
    const TBitmap& pic = model.Picture();
    // Transparent images take their bottom-left pixel as the clear colour, as the VCL does.
    const TColor corner = model.Transparent() && !pic.Empty() && !pic.Pixels.empty()
                              ? pic.Pixels[static_cast<std::size_t>(pic.Height - 1) *
                                           static_cast<std::size_t>(pic.Width)]
                              : clNone;
    static_cast<QLabel*>(b.widget.data())->setPixmap(QPixmap::fromImage(ToQImage(pic, corner)));
  }
};

class BevelKind : public ControlKind {
 public:
  QWidget* Create(Renderer& /*r*/, Binding& /*b*/, QWidget* parent) const override {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
  }
};

// The system's find-file animation, 16 x 16: a magnifying glass sweeping over a page, eight
// frames; it runs while the control is active and rests on its first frame otherwise.
class FindFileAnimation : public QWidget {
 public:
  static constexpr int kFrames = 8;

  explicit FindFileAnimation(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    timer_.setInterval(90);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      frame_ = (frame_ + 1) % kFrames;
      update();
    });
  }
  void SetRunning(bool running) {
    if (running) {
      timer_.start();
    } else {
      timer_.stop();
      frame_ = 0;
      update();
    }
  }
  bool Running() const { return timer_.isActive(); }
  int Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The page, with its lines of text.
    p.setPen(QColor(96, 96, 96));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 9, 12);
    p.setPen(QColor(160, 160, 160));
    for (int y = 4; y <= 10; y += 2) p.drawLine(3, y, 8, y);
    // The glass goes across and back, a pixel a frame.
    const int step = frame_ < kFrames / 2 ? frame_ : kFrames - frame_;
    const int x = 3 + step;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(170, 210, 255, 180));
    p.drawEllipse(QRectF(x, 3, 7, 7));
    p.setPen(QPen(QColor(120, 80, 30), 2));
    p.drawLine(QPointF(x + 6.5, 9.5), QPointF(x + 9.5, 13.5));
  }

 private:
  QTimer timer_;
  int frame_ = 0;
};

class AnimateKind : public ControlKind {
 public:
  QWidget* Create(Renderer& /*r*/, Binding& /*b*/, QWidget* parent) const override {
    auto* animation = new FindFileAnimation(parent);
    animation->setObjectName("findFileAnimation");
    return animation;
  }

  void Apply(Renderer& /*r*/, Binding& b, TProp prop) const override {
    if (prop != TProp::Active) return;
    static_cast<FindFileAnimation*>(b.widget.data())
        ->SetRunning(static_cast<TAnimate&>(*b.control).Active());
  }
};

}  // namespace

const ControlKind* LabelOrImageKindOf(const TControl& c) {
  static const LabelKind label;
  static const ImageKind image;
  static const BevelKind bevel;
  static const AnimateKind animate;
  if (dynamic_cast<const TLabel*>(&c) || dynamic_cast<const TDBText*>(&c)) return &label;
  if (dynamic_cast<const TImage*>(&c)) return &image;
  if (dynamic_cast<const TBevel*>(&c)) return &bevel;
  if (dynamic_cast<const TAnimate*>(&c)) return &animate;
  return nullptr;
}

}  // namespace vcl::qt
