// Buttons: push and bitmap buttons, check boxes and radio buttons, speed buttons; a click on
// the widget is the control's click.

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>

#include "platform/Buttons.h"
#include "platform/StdCtrls.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Palette.h"
#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

// A button widget whose click is the control's click; `then` is shown again after the click,
// as the model may have refused the change.
template <class W>
W* clickable(Renderer& r, Binding& b, QWidget* parent, Qt::FocusPolicy focus, std::optional<TProp> then = {}) {
  auto* button = new W(parent);
  button->setFocusPolicy(focus);
  QObject::connect(button, &QAbstractButton::clicked, &r,
                   [&r, ctl = b.control, then] { r.RunOn(ctl, [ctl] { ctl->Click(); }, then); });
  return button;
}

// A button with a caption shows it whole: what its text and glyph need, and the style's margins
// (not the push button's size hint, which asks for a width of its own beyond the text).
int caption_width(const Binding& b) {
  if (b.control->Caption().empty()) return 0;
  auto* push = qobject_cast<QPushButton*>(b.widget.data());
  if (push == nullptr) return b.widget->sizeHint().width();
  const QStyle& style = *push->style();
  int w = push->fontMetrics().size(Qt::TextShowMnemonic, push->text()).width();
  if (!push->icon().isNull()) w += push->iconSize().width() + 4;
  return w + style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
         2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
}
void refit(Renderer& r, const Binding& b) {
  if (b.control->Parent()) r.Relayout(*b.control->Parent());
}

class ButtonKind : public ControlKind {
 public:
  int TextWidth(const Binding& b) const override { return caption_width(b); }
  QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const override {
    auto* button = clickable<QPushButton>(r, b, parent, Qt::TabFocus);
    button->setAutoDefault(false);
    return button;
  }

  void Apply(Renderer& r, Binding& b, TProp prop) const override {
    auto* button = static_cast<QPushButton*>(b.widget.data());
    if (prop == TProp::Caption) {
      button->setText(Q(b.control->Caption()));
      refit(r, b);
    }
    auto* bit = dynamic_cast<TBitBtn*>(b.control);
    if (prop == TProp::Glyph && bit) button->setIcon(IconFor(Q(bit->IconName()), bit->Glyph()));
  }
};

// A check box or a radio button: the model decides whether it is checked (radio buttons of a
// group uncheck each other there, not in Qt).
template <class Model, class Widget>
class ToggleKind : public ControlKind {
 public:
  int TextWidth(const Binding& b) const override { return caption_width(b); }
  QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const override {
    auto* box = clickable<Widget>(r, b, parent, Qt::TabFocus, TProp::Checked);
    box->setAutoExclusive(false);
    return box;
  }

  void Apply(Renderer& r, Binding& b, TProp prop) const override {
    auto* box = static_cast<QAbstractButton*>(b.widget.data());
    if (prop == TProp::Caption) {
      box->setText(Q(b.control->Caption()));
      refit(r, b);
    }
    if (prop == TProp::Checked) box->setChecked(static_cast<Model&>(*b.control).Checked());
  }
};

class SpeedButtonKind : public ControlKind {
 public:
  int TextWidth(const Binding& b) const override { return caption_width(b); }
  QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const override {
    return clickable<QToolButton>(r, b, parent, Qt::NoFocus);
  }

  void Apply(Renderer& r, Binding& b, TProp prop) const override {
    if (prop != TProp::Caption && prop != TProp::Glyph && prop != TProp::Style) return;
    auto* tool = static_cast<QToolButton*>(b.widget.data());
    auto& model = static_cast<TSpeedButton&>(*b.control);
    const QIcon icon = IconFor(Q(model.IconName()), model.Glyph());
    tool->setIcon(icon);
    tool->setIconSize(QSize(20, 20));
    tool->setText(StripAccelerator(Q(model.Caption())));
    tool->setToolButtonStyle(icon.isNull()               ? Qt::ToolButtonTextOnly
                             : model.Caption().empty() ? Qt::ToolButtonIconOnly
                                                       : Qt::ToolButtonTextBesideIcon);
    tool->setAutoRaise(model.Flat());
    refit(r, b);
  }
};

}  // namespace

const ControlKind* ButtonKindOf(const TControl& c) {
  static const ButtonKind button;
  static const ToggleKind<TRadioButton, QRadioButton> radio;
  static const ToggleKind<TCheckBox, QCheckBox> check;
  static const SpeedButtonKind speed;
  if (dynamic_cast<const TButton*>(&c)) return &button;
  if (dynamic_cast<const TRadioButton*>(&c)) return &radio;
  if (dynamic_cast<const TCheckBox*>(&c)) return &check;
  if (dynamic_cast<const TSpeedButton*>(&c)) return &speed;
  return nullptr;
}

}  // namespace vcl::qt
