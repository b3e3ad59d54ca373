#pragma once
// Inside the Qt renderer: what it keeps for each control, the machinery the control families
// share, and the kinds of control. Each family's file draws its kinds; this header says which
// file holds what. Not for use outside platform/qt.

#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtDialogs.h"

class QEventLoop;

namespace vcl::qt {

class ControlKind;
using Renderer = QtBackend::Impl;

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// The widgets of one control.
struct Binding {
  TControl* control = nullptr;
  const ControlKind* kind = nullptr;
  QPointer<QWidget> widget;     // what shows the control
  QPointer<QWidget> container;  // where its children go
  QPointer<QWidget> window;     // forms: the outer window
  QPointer<QMenuBar> menu_bar;  // forms
  QPointer<QDialog> dialog;     // forms shown modally
  QEventLoop* loop = nullptr;   // forms: the running modal loop
  bool bound_main = false;      // the shell's window draws this form

  bool IsForm() const;
};

// How one kind of control is drawn: its widget, and what each property does to it. The kinds
// hold no state; they act on the binding (and the renderer) they are given. The defaults are in
// QtBackend.cpp.
class ControlKind {
 public:
  virtual ~ControlKind() = default;

  // The widget of the control, a child of `parent`; a container also sets b.container.
  virtual QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const = 0;
  // A property the shared part leaves to the kind: captions, texts, items, checks, styles...
  virtual void Apply(Renderer& /*r*/, Binding& /*b*/, TProp /*prop*/) const {}
  // Position, size, alignment or visibility changed. By default the parent lays out again,
  // and a container lays out its children.
  virtual void ApplyGeometry(Renderer& r, Binding& b, TProp prop) const;
  // The control's colour and font colour. By default the window background, filled only
  // where a container has a colour of its own.
  virtual void ApplyColor(Binding& b) const;

  // Containers: whether it holds child controls, the part of its widget they are aligned
  // in, and what it does once it knows their extent.
  virtual bool IsContainer() const { return false; }
  virtual QRect ClientRect(const Binding& b) const;
  virtual void FitExtent(Binding& /*b*/, const QRect& /*client*/, const QRect& /*extent*/) const {}
  // With no alignment it grows to its text (labels, as the VCL's AutoSize).
  virtual bool AutoSizes() const { return false; }
  // With no alignment it widens to this to show its caption whole (buttons; 0: no caption): the
  // designed widths were measured in another font.
  virtual int TextWidth(const Binding& /*b*/) const { return 0; }

  // The widget that holds the Qt focus for the control.
  virtual QWidget* FocusWidget(const Binding& b) const { return b.widget; }
  // A press on it moves the model's focus first; the widget then follows the press.
  virtual bool FocusesOnPress() const { return false; }
  virtual void FollowPress(Binding& /*b*/, const QPoint& /*pos*/) const {}
  // Keys of the control itself, when it has the model's focus: before any key, what the user
  // did to the widget is read back; a Ctrl key the menu does not take; a key the model left.
  // True when the key was taken.
  virtual void ReadBack(Renderer& /*r*/, Binding& /*b*/) const {}
  virtual bool ControlKey(Renderer& /*r*/, TWinControl& /*c*/, Word /*vk*/) const { return false; }
  virtual bool UntakenKey(Renderer& /*r*/, TWinControl& /*c*/, Word /*vk*/, TShiftState /*shift*/) const {
    return false;
  }
  // The control is going: the widget must not touch it any more.
  virtual void Detach(Binding& /*b*/) const {}
};

// The kinds, by family; each returns null for a control of another family.
const ControlKind& FormKind();                             // QtForms.cpp
const ControlKind* FormKindOf(const TControl& c);          // QtForms.cpp
const ControlKind* EditKindOf(const TControl& c);          // QtEdits.cpp
const ControlKind* ButtonKindOf(const TControl& c);        // QtButtons.cpp
const ControlKind* ListOrGridKindOf(const TControl& c);    // QtListsAndGrids.cpp
const ControlKind* LabelOrImageKindOf(const TControl& c);  // QtLabelsAndImages.cpp
const ControlKind* ChartKindOf(const TControl& c);         // QtCharts.cpp
const ControlKind* ContainerKindOf(const TControl& c);     // QtContainers.cpp; any windowed control
// The kind that draws a control (only fully constructed ones: the dynamic type decides);
// QtBackend.cpp asks the families in turn.
const ControlKind& KindOf(const TControl& c);

// Edit boxes and combo boxes: their colour is the field's, and a press on one moves the
// model's focus first (QtEdits.cpp).
class EntryFieldKind : public ControlKind {
 public:
  void ApplyColor(Binding& b) const override;
  bool FocusesOnPress() const override { return true; }
};

// A control's tooltip: its hint, with the key that runs it (KeyHint) beside.
QString HintText(const TControl& c);

// Sets the widget's palette: `background` sets its background roles from the control's colour
// (and the application's palette); the control's font colour gives the text.
void ApplyPalette(Binding& b,
                  const std::function<void(QPalette& p, const QColor& color, const QPalette& base)>& background);

// The model moves the focus, for Tab as for anything else, so Qt never sees the keyboard move it,
// and the styles draw a focus frame only in a window where it did. Marking the window as such
// makes the control that has the focus always show it.
void ShowFocus(QWidget& window);

// While it lives, the renderer is bringing widgets in line with the model: the signals they
// send are not the user's.
class SyncScope {
 public:
  explicit SyncScope(bool& syncing) : syncing_(syncing), was_(syncing) { syncing_ = true; }
  ~SyncScope() { syncing_ = was_; }
  SyncScope(const SyncScope&) = delete;
  SyncScope& operator=(const SyncScope&) = delete;

 private:
  bool& syncing_;
  bool was_;
};

class QtBackend::Impl : public QObject {
 public:
  QPointer<QMainWindow> main_window;
  QPointer<QMdiArea> mdi;
  std::unordered_map<const TControl*, Binding> bindings;
  std::unordered_map<const QObject*, TControl*> owners;  // widget (and inner widgets) -> control
  std::unordered_map<const TMenuItem*, QPointer<QAction>> actions;
  QPointer<BusyOverlay> busy;
  int busy_depth = 0;
  bool override_cursor = false;
  bool syncing = false;
  bool sweep_pending = false;
  // When each control got its current alignment (see AlignItem::Order).
  std::unordered_map<const TControl*, long> align_order;
  long align_counter = 0;

  // Forms made outside an owner (tests, dialogs on the stack) are never announced as created,
  // so their end is not announced either: a form the application no longer knows is gone.
  struct BoundForm {
    const TCustomForm* form;  // compared, never followed, once the form may be gone
    const TControl* key;
  };
  std::vector<BoundForm> bound_forms;

  // ---- QtBackend.cpp: look-up, gestures, widgets, layout, properties, destruction ----------

  void Reap();
  Binding* Find(const TControl* c);
  bool Alive(const TControl* c) const { return bindings.count(c) != 0; }
  TControl* ControlOf(QObject* o);
  static TCustomForm* FormOf(TControl& c);
  void Own(QObject* o, TControl& c);
  QWidget* ParentWindow() const;
  // The control's widget as a W, or null.
  template <class W>
  W* WidgetAs(const TControl* c) {
    Binding* b = Find(c);
    return b ? qobject_cast<W*>(b->widget.data()) : nullptr;
  }

  // Every user gesture goes through the model's dispatcher; the Qt focus then follows the model.
  void Run(const std::function<void()>& gesture);
  // A gesture on a control's widget, none once the control is gone; `then` is applied again
  // afterwards, as the model may have refused what the widget shows.
  void RunOn(TControl* c, const std::function<void()>& gesture, std::optional<TProp> then = {});
  // After the event that asked for it; never inside the blocking call the busy overlay covers
  // (painting it lets timers run).
  template <class C, class F>
  void Later(C* control, F f) {
    QTimer::singleShot(busy_depth > 0 ? 10 : 0, this, [this, control, f] {
      if (!Alive(control)) return;
      if (busy_depth > 0) {
        Later(control, f);
        return;
      }
      f();
    });
  }

  QWidget* FocusWidgetOf(TControl& c);
  void SyncFocus(TCustomForm& form);
  void SyncActiveFocus();

  QWidget* ContainerOf(TWinControl& parent);
  bool FormMaterialized(TControl& c);
  // The widget of a control whose form has been shown; created (with its parents) on demand.
  QWidget* Ensure(TControl& c);
  void Create(TControl& c, QWidget* parent);
  // Creates the widgets of controls added (or moved) since the form was materialized.
  void Sweep(TWinControl& parent);
  void ScheduleSweep();

  void Relayout(TWinControl& parent);
  void ApplyAll(Binding& b);
  void Apply(Binding& b, TProp prop);

  // Only the address of the control is used: it may be half destroyed, or gone.
  void Destroyed(const TControl* control);

  // ---- QtForms.cpp: windows, dialogs and modal loops of forms -------------------------------

  void MaterializeForm(TCustomForm& form);
  void ShowForm(TCustomForm& form);
  void HideForm(TCustomForm& form);
  TModalResult RunModal(TCustomForm& form);

  // ---- QtMenus.cpp: menu bars and their actions ---------------------------------------------

  void BuildMenu(TCustomForm& form);
  void MenuChanged(TMenuItem& item);
  // A form's menu bar is going: its actions are forgotten.
  void ForgetActions(const Binding& form);

  // ---- QtInput.cpp: keys, typed text, mouse presses, resizes and close requests ------------

  bool eventFilter(QObject* watched, QEvent* event) override;
};

inline bool Binding::IsForm() const { return kind == &FormKind(); }

}  // namespace vcl::qt
