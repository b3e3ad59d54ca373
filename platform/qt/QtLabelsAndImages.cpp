// What shows without taking input: labels and data texts (sized to their text), images,
// bevels and the busy animation.

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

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

// Shows only while active.
class AnimateKind : public ControlKind {
 public:
  QWidget* Create(Renderer& /*r*/, Binding& /*b*/, QWidget* parent) const override {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    return bar;
  }

  void Apply(Renderer& /*r*/, Binding& b, TProp prop) const override {
    if (prop != TProp::Active) return;
    b.widget->setVisible(b.control->Visible() && static_cast<TAnimate&>(*b.control).Active());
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
