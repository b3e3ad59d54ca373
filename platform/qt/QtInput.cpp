// Input: the event filter on every widget of a control. Keys and typed text go to the form
// that has them (menu shortcuts, key preview, the focused control); a press moves the model's
// focus first; resizes lay the children out again; closing a window asks the form.

#include <QAction>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>

#include "platform/DBGrids.h"
#include "platform/StdCtrls.h"
#include "platform/TextFold.h"
#include "platform/qt/Palette.h"
#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

// The focused control of the form the event's widget belongs to (and that form).
TWinControl* key_target(Renderer& r, QObject* watched, TCustomForm*& form) {
  TControl* c = r.ControlOf(watched);
  if (!c || !r.Alive(c)) return nullptr;
  form = Renderer::FormOf(*c);
  if (!form || !r.Alive(form)) return nullptr;
  return form->ActiveControl();
}

// Typed characters, each its own gesture as the keyboard sends them: the form's key preview,
// then the control that has the focus (edits and grids take any letter, others one byte).
void type_into(Renderer& r, TCustomForm& form, const QString& text) {
  const std::string utf8 = text.toStdString();
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const Utf8Char c = Utf8Decode(utf8, pos);
    if (c.length == 0) break;
    const char first = utf8[pos];
    const char32_t code_point = c.code_point;
    pos += c.length;
    if (!Application().IsFormAlive(&form)) return;
    r.Run([&form, first, code_point] {
      char key = first;
      if (form.KeyPreview() && form.OnKeyPress) {
        form.OnKeyPress(form, key);
        if (key == 0) return;
      }
      TWinControl* target = form.ActiveControl();
      if (target == nullptr || !target->CanFocus()) return;
      const char32_t ch = key == first ? code_point : static_cast<unsigned char>(key);
      if (auto* edit = dynamic_cast<TCustomEdit*>(target)) {
        edit->TypeChar(ch, key);
      } else if (auto* grid = dynamic_cast<TDBGrid*>(target)) {
        grid->TypeChar(ch, key);
      } else {
        target->KeyPress(key);
      }
    });
  }
}

// The entry of the window menu of a screen inside the main window whose key this is ("Close",
// Ctrl+W or Ctrl+F4 as the desktop has it), unless the screen's own menu has the key: the key
// shown there does what the entry says.
QAction* window_menu_entry(Renderer& r, QObject* watched, const QKeyEvent& e) {
  QMdiSubWindow* sub = nullptr;
  for (auto* w = qobject_cast<QWidget*>(watched); w != nullptr && sub == nullptr; w = w->parentWidget()) {
    sub = qobject_cast<QMdiSubWindow*>(w);
  }
  if (sub == nullptr || sub->systemMenu() == nullptr) return nullptr;
  TCustomForm* form = nullptr;
  key_target(r, watched, form);
  const TShortCut pressed{ToVirtualKey(e.key()), ToShiftState(e.modifiers() & ~Qt::KeypadModifier)};
  if (form && form->Menu() && form->Menu()->FindShortCut(pressed)) return nullptr;
  const QKeySequence keys(e.keyCombination());
  for (QAction* action : sub->systemMenu()->actions()) {
    if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == keys) return action;
  }
  return nullptr;
}

bool on_key(Renderer& r, QObject* watched, QKeyEvent* e) {
  TCustomForm* form = nullptr;
  TWinControl* target = key_target(r, watched, form);
  if (!form) return false;
  const int key = e->key();
  if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
      key == Qt::Key_AltGr) {
    return false;
  }
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  TShiftState shift = ToShiftState(mods);
  const Word vk = ToVirtualKey(key);
  if (key == Qt::Key_Backtab) shift |= ssShift;
  if (target) {
    if (Binding* b = r.Find(target)) b->kind->ReadBack(r, *b);
  }

  if (shift & ssCtrl) {
    if (QAction* entry = window_menu_entry(r, watched, *e)) {
      entry->trigger();
      return true;
    }
    // A menu shortcut wins; then the control's own Ctrl keys; then the model's key handling.
    const bool is_shortcut = form->Menu() && vk != 0 && form->Menu()->FindShortCut({vk, shift});
    if (!is_shortcut && target && !(shift & ssAlt) && KindOf(*target).ControlKey(r, *target, vk)) return true;
    if (vk != 0) r.Run([form, vk, shift] { form->KeyDownGesture(vk, shift); });
    return true;
  }

  // Printable characters are typed; other keys go down first and, when no one takes them,
  // send their character (Backspace, Return, Escape, Space) as a keyboard does.
  const QString text = e->text();
  if (!text.isEmpty() && text[0].isPrint() && text != QStringLiteral(" ")) {
    type_into(r, *form, text);
    return true;
  }
  if (vk == 0) return true;
  bool untaken = false;
  r.Run([form, vk, shift, &untaken] { untaken = form->KeyDownGesture(vk, shift); });
  if (untaken && Application().IsFormAlive(form)) {
    TWinControl* active = form->ActiveControl();
    if (active && KindOf(*active).UntakenKey(r, *active, vk, shift)) return true;
  }
  const bool has_char = vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE;
  if (untaken && has_char && Application().IsFormAlive(form) && form->Active()) {
    r.Run([form, vk] { form->KeyPressGesture(static_cast<char>(vk)); });
  }
  return true;
}

bool on_input_method(Renderer& r, QObject* watched, QInputMethodEvent* e) {
  TCustomForm* form = nullptr;
  TWinControl* target = key_target(r, watched, form);
  if (!target) return false;
  if (!e->commitString().isEmpty()) type_into(r, *form, e->commitString());
  return true;
}

bool on_mouse_press(Renderer& r, QObject* watched, QMouseEvent* e) {
  TControl* c = r.ControlOf(watched);
  if (!c || !r.Alive(c)) return false;
  Binding* b = r.Find(c);
  if (!b || !b->kind->FocusesOnPress()) return false;
  auto* wc = static_cast<TWinControl*>(c);
  TCustomForm* form = wc->Form();
  if (!form) return false;
  // With the model's focus already here the widget takes the press as it is: a combo box opens
  // its list, a press in an edit places the caret (read back before the next key).
  if (form->ActiveControl() == wc && Application().ActiveForm() == form) return false;
  // The press moves the model's focus first; the widget gets the press only if it took it.
  const QPoint pos = e->position().toPoint();
  r.Later(wc, [&r, wc, form, pos] {
    r.Run([wc, form] {
      if (Application().ActiveForm() != form) Application().SetActiveForm(form);
      wc->SetFocus();
    });
    if (!r.Alive(wc) || form->ActiveControl() != wc) return;
    Binding* bb = r.Find(wc);
    if (!bb || !bb->widget) return;
    bb->kind->FollowPress(*bb, pos);
  });
  return true;
}

}  // namespace

bool Renderer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      return on_key(*this, watched, static_cast<QKeyEvent*>(event));
    case QEvent::ShortcutOverride: {
      // Control keys go to the model (menu shortcuts first), not to Qt's own shortcuts.
      auto* key = static_cast<QKeyEvent*>(event);
      if (ControlOf(watched) && (key->modifiers() & Qt::ControlModifier)) {
        event->accept();
        return true;
      }
      return false;
    }
    case QEvent::InputMethod:
      return on_input_method(*this, watched, static_cast<QInputMethodEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return on_mouse_press(*this, watched, static_cast<QMouseEvent*>(event));
    case QEvent::Resize:
    case QEvent::LayoutRequest: {
      TControl* c = ControlOf(watched);
      if (c && Alive(c)) {
        Binding* b = Find(c);
        if (b && b->container && (watched == b->container || watched == b->widget)) {
          if (auto* wc = dynamic_cast<TWinControl*>(c)) Relayout(*wc);
        }
      }
      return false;
    }
    case QEvent::Close: {
      TControl* c = ControlOf(watched);
      Binding* b = c ? Find(c) : nullptr;
      if (!b || !b->IsForm() || watched != b->window || b->bound_main) return false;
      // The model decides whether and how the window closes (OnCloseQuery, OnClose).
      event->ignore();
      auto* form = static_cast<TCustomForm*>(c);
      Later(form, [this, form] { Run([form] { form->Close(); }); });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vcl::qt
