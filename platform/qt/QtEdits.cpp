// Edit boxes (plain, masked, data-aware) as line edits: text and caret shown from the model and
// read back before each key, the clipboard keys, a press that places the caret.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPainter>

#include "platform/Mask.h"
#include "platform/StdCtrls.h"
#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

// Code point index -> QString (UTF-16) index, and back.
int code_points_to_utf16(const QString& s, std::size_t cp) {
  int i = 0;
  std::size_t n = 0;
  while (i < s.size() && n < cp) {
    i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    ++n;
  }
  return i;
}
std::size_t utf16_to_code_points(const QString& s, int index) {
  std::size_t n = 0;
  for (int i = 0; i < index && i < s.size(); ++i) {
    if (!s[i].isLowSurrogate()) ++n;
  }
  return n;
}

// The model's text (a masked edit's with its literals and blanks) and selection.
void show_text(Renderer& r, Binding& b) {
  auto* edit = qobject_cast<QLineEdit*>(b.widget.data());
  if (!edit) return;
  auto& model = static_cast<TCustomEdit&>(*b.control);
  const auto* masked = dynamic_cast<const TMaskEdit*>(&model);
  const QString text = masked ? Q(masked->EditText()) : Q(model.Text());
  const SyncScope sync(r.syncing);
  if (edit->text() != text) edit->setText(text);
  const int start = code_points_to_utf16(text, model.SelStart());
  const int end = code_points_to_utf16(text, model.SelStart() + model.SelLength());
  if (end > start) {
    edit->setSelection(start, end - start);
  } else {
    edit->deselect();
    edit->setCursorPosition(start);
  }
  edit->update();  // the caret drawn for a read-only box
}

// Qt hides the caret of a read-only line edit; the VCL shows it, and the user moves it there to
// say where the next piece goes.
class LineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    if (!isReadOnly() || !hasFocus() || hasSelectedText()) return;
    QPainter p(this);
    const QRect caret = cursorRect();
    p.fillRect(QRect(caret.center().x(), caret.top(), 1, caret.height()), palette().color(QPalette::Text));
  }
};

class EditKind : public EntryFieldKind {
 public:
  QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const override {
    auto* edit = new LineEdit(parent);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setDragEnabled(false);
    edit->setAcceptDrops(false);
    edit->setFocusPolicy(Qt::TabFocus);
    // A caret or a selection the mouse makes reaches the model at once, not only before the
    // next key: a button clicked next acts on it. Not while the focus leaves (Qt then
    // deselects) and not while the renderer shows the model's own.
    const auto read_back = [this, &r, edit, ctl = b.control] {
      if (r.syncing || !edit->hasFocus() || !r.Alive(ctl)) return;
      if (Binding* bb = r.Find(ctl)) ReadBack(r, *bb);
    };
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, &r, read_back);
    QObject::connect(edit, &QLineEdit::selectionChanged, &r, read_back);
    return edit;
  }

  void Apply(Renderer& r, Binding& b, TProp prop) const override {
    if (prop == TProp::Text || prop == TProp::Caret || prop == TProp::EditMask || prop == TProp::Caption ||
        prop == TProp::Data || prop == TProp::Selection) {
      show_text(r, b);
    } else if (prop == TProp::ReadOnly) {
      static_cast<QLineEdit*>(b.widget.data())->setReadOnly(static_cast<TCustomEdit&>(*b.control).ReadOnly());
    }
  }

  // The caret the user placed with the mouse (or the selection made) goes to the model.
  void ReadBack(Renderer& r, Binding& b) const override {
    auto* line = qobject_cast<QLineEdit*>(b.widget.data());
    if (!line) return;
    auto& edit = static_cast<TCustomEdit&>(*b.control);
    const QString text = line->text();
    std::size_t start = utf16_to_code_points(text, line->cursorPosition());
    std::size_t length = 0;
    if (line->hasSelectedText()) {
      start = utf16_to_code_points(text, line->selectionStart());
      length = utf16_to_code_points(text, line->selectionEnd()) - start;
    }
    if (edit.SelStart() != start || edit.SelLength() != length) {
      const SyncScope sync(r.syncing);
      edit.SetSelStart(start);
      edit.SetSelLength(length);
    }
  }

  // Copy, paste (the first line of the clipboard, typed), cut and select all.
  bool ControlKey(Renderer& r, TWinControl& c, Word vk) const override {
    auto* edit = &static_cast<TCustomEdit&>(c);
    auto* line = r.WidgetAs<QLineEdit>(edit);
    switch (vk) {
      case 'C':
        if (line) line->copy();
        return true;
      case 'V': {
        const std::string clip = QApplication::clipboard()->text().split(u'\n').value(0).toStdString();
        if (!clip.empty()) r.Run([edit, clip] { edit->TypeText(clip); });
        return true;
      }
      case 'X':
        if (line) line->copy();
        r.Run([edit] {
          Word k = VK_DELETE;
          edit->KeyDown(k, 0);
        });
        return true;
      case 'A':
        r.Run([edit] { edit->SelectAll(); });
        return true;
      default:
        return false;
    }
  }

  // Caret placement by the mouse once the focus is here; it is read back before the next key.
  void FollowPress(Binding& b, const QPoint& pos) const override {
    auto* line = qobject_cast<QLineEdit*>(b.widget.data());
    if (line) line->setCursorPosition(line->cursorPositionAt(pos));
  }
};

}  // namespace

void EntryFieldKind::ApplyColor(Binding& b) const {
  ApplyPalette(b, [&](QPalette& p, const QColor& color, const QPalette& base) {
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Button, b.control->Color() == clBtnFace ? base.color(QPalette::Button) : color);
  });
}

const ControlKind* EditKindOf(const TControl& c) {
  static const EditKind edit;
  return dynamic_cast<const TCustomEdit*>(&c) ? &edit : nullptr;
}

}  // namespace vcl::qt
