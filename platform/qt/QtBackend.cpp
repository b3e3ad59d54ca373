/*
 * Draws the control model with Qt widgets and carries changes both ways. A notice from the model
 * reaches QtBackend, which looks up the control's Binding in Impl and has its ControlKind update
 * the widget; a control without a widget gets one through Ensure or a deferred sweep, once its
 * form has been shown. User actions go the other way through Run, after which the Qt focus is
 * moved to the model's active control. The maps are keyed by control address, so Reap must drop
 * forms that ended unannounced before their entries are used, and Destroyed erases an entry before
 * it touches the widgets.
 */
#include "platform/qt/QtBackend.h"

#include <QApplication>
#include <QEventLoop>
#include <QMdiSubWindow>
#include <QScrollArea>

#include <algorithm>

#include "platform/qt/AlignLayout.h"
#include "platform/qt/Palette.h"
#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

// Controls of no kind of their own (and of no family) get a plain widget.
class PlainKind : public ControlKind {
 public:
  // Leaves b.container unset and IsContainer false, so Create and Relayout do nothing for children
  // of such a control.
  QWidget* Create(Renderer& /*r*/, Binding& /*b*/, QWidget* parent) const override { return new QWidget(parent); }
};

}  // namespace

// ---- kinds -------------------------------------------------------------------------------

QString HintText(const TControl& c) {
  // A hint "Gravar" with key "F2" gives "Gravar (F2)", and the key alone gives "F2". With both
  // empty the result is empty, which means no tooltip.
  if (c.KeyHint().empty()) return Q(c.Hint());
  const QString key = Q(c.KeyHint());
  return c.Hint().empty() ? key : Q(c.Hint()) + " (" + key + ")";
}

// The first family that answers wins, so the order of the list decides for a control that several
// families would accept.
const ControlKind& KindOf(const TControl& c) {
  // Every windowed control is at least a container: that family is asked last.
  for (const auto kind_of :
       {FormKindOf, EditKindOf, ButtonKindOf, ListOrGridKindOf, LabelOrImageKindOf, ChartKindOf, ContainerKindOf}) {
    if (const ControlKind* kind = kind_of(c)) return *kind;
  }
  // Static because Create keeps the address of the kind in the binding, which outlives this call.
  static const PlainKind plain;
  return plain;
}

// Starts from the widget's present palette, so roles that are not set here keep what an earlier
// call gave them. The application's palette serves to resolve system colours. The text roles are
// set after the callback and override anything it puts there.
void ApplyPalette(Binding& b,
                  const std::function<void(QPalette& p, const QColor& color, const QPalette& base)>& background) {
  QWidget* w = b.widget;
  const TControl& c = *b.control;
  QPalette p = w->palette();
  const QPalette base = QApplication::palette();
  background(p, ToQColor(c.Color(), base), base);
  const QColor text = ToQColor(c.Font().Color, base);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::ButtonText, text);
  w->setPalette(p);
}

void ControlKind::ApplyColor(Binding& b) const {
  ApplyPalette(b, [&](QPalette& p, const QColor& color, const QPalette& base) {
    const bool face = b.control->Color() == clBtnFace;
    b.widget->setAutoFillBackground(!face && IsContainer());
    // The role is written for clBtnFace too: the palette still holds the previous colour, which
    // would otherwise stay when a control goes back to the standard face.
    p.setColor(QPalette::Window, face ? base.color(QPalette::Window) : color);
  });
}

// Does not move the widget itself. Its place depends on its siblings' alignment, so the parent
// works out all its children again, and a container then does the same inside its own new size.
void ControlKind::ApplyGeometry(Renderer& r, Binding& b, TProp prop) const {
  TControl& c = *b.control;
  if (prop == TProp::Visible) b.widget->setVisible(c.Visible());
  if (c.Parent()) r.Relayout(*c.Parent());
  if (IsContainer()) r.Relayout(static_cast<TWinControl&>(c));
}

// Follows b.container without a check; Relayout calls it only after making sure there is one.
QRect ControlKind::ClientRect(const Binding& b) const { return b.container->contentsRect(); }

// ---- look-up -----------------------------------------------------------------------------

void Renderer::Reap() {
  // The index advances only past living forms. With A, B, C bound and B gone, Destroyed erases B,
  // C moves into slot 1, and i stays 1 to test it.
  for (std::size_t i = 0; i < bound_forms.size();) {
    if (!Application().IsFormAlive(bound_forms[i].form)) {
      Destroyed(bound_forms[i].key);
      continue;  // Destroyed took it out of bound_forms
    }
    ++i;
  }
}

// The pointer survives insertions into the map but not the erasure of its entry, so look the
// control up again after running anything that may destroy it.
Binding* Renderer::Find(const TControl* c) {
  const auto it = bindings.find(c);
  return it == bindings.end() ? nullptr : &it->second;
}

// An inner widget without an entry of its own is resolved through its parents to the nearest
// registered one. Reaping first keeps the result from being a form that no longer exists.
TControl* Renderer::ControlOf(QObject* o) {
  Reap();
  while (o) {
    const auto it = owners.find(o);
    if (it != owners.end()) return it->second;
    o = o->parent();
  }
  return nullptr;
}

TCustomForm* Renderer::FormOf(TControl& c) {
  if (auto* f = dynamic_cast<TCustomForm*>(&c)) return f;
  return c.Form();
}

// Registration does two things: ControlOf can resolve the object, and its events pass through
// eventFilter. A control may own several objects; Destroyed removes them by control.
void Renderer::Own(QObject* o, TControl& c) {
  owners[o] = &c;
  o->installEventFilter(this);
}

// A modal window comes first, so that a dialog opened from it is not placed behind a window it
// blocks. The result can be null.
QWidget* Renderer::ParentWindow() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return main_window;
}

// ---- gestures ----------------------------------------------------------------------------

void Renderer::Run(const std::function<void()>& gesture) {
  Dispatch(gesture);
  SyncActiveFocus();
}

// The binding is looked up again after the gesture, since the gesture may have destroyed the
// control; in that case nothing is applied.
void Renderer::RunOn(TControl* c, const std::function<void()>& gesture, std::optional<TProp> then) {
  if (!Alive(c)) return;
  Run(gesture);
  if (Binding* b = Find(c); b && then) Apply(*b, *then);
}

QWidget* Renderer::FocusWidgetOf(TControl& c) {
  Binding* b = Find(&c);
  if (!b || !b->widget) return nullptr;
  return b->kind->FocusWidget(*b);
}

void ShowFocus(QWidget& window) {
  if (window.testAttribute(Qt::WA_KeyboardFocusChange)) return;
  window.setAttribute(Qt::WA_KeyboardFocusChange);
  // Setting the attribute paints nothing, so the widget that already has the focus is asked to
  // redraw with its frame.
  if (QWidget* focused = window.focusWidget()) focused->update();
}

// Does nothing while a sync is running, so events caused by setFocus cannot start another. An
// active control that has no widget yet leaves the Qt focus where it is.
void Renderer::SyncFocus(TCustomForm& form) {
  if (syncing) return;
  TWinControl* active = form.ActiveControl();
  if (!active) return;
  QWidget* w = FocusWidgetOf(*active);
  if (!w) return;
  // Done before the test below, so the focus frame also appears when the widget already had the
  // focus.
  ShowFocus(*w->window());
  if (QApplication::focusWidget() == w) return;
  const SyncScope sync(syncing);
  w->setFocus(Qt::OtherFocusReason);
  // A control the focus reaches inside a scroll box is scrolled into view, as Tab does there.
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    // The walk goes on to the top, so with nested scroll boxes the inner one scrolls first and
    // then those around it.
    if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(w);
  }
}

void Renderer::SyncActiveFocus() {
  if (TCustomForm* f = Application().ActiveForm(); f && Alive(f)) SyncFocus(*f);
}

// ---- widgets -----------------------------------------------------------------------------

QWidget* Renderer::ContainerOf(TWinControl& parent) {
  Binding* b = Find(&parent);
  if (!b) {
    // Ensure asks for the container of the parent's own parent in turn, so the chain is built from
    // the form downwards. It gives null when the form has not been shown.
    if (!Ensure(parent)) return nullptr;
    b = Find(&parent);
  }
  return b ? b->container.data() : nullptr;
}

// A form bound by BindMainForm has a binding but no container, so this is false for its controls
// and Ensure makes no widgets for them.
bool Renderer::FormMaterialized(TControl& c) {
  TCustomForm* f = FormOf(c);
  if (!f) return false;
  Binding* b = Find(f);
  return b && b->container;
}

QWidget* Renderer::Ensure(TControl& c) {
  if (Binding* b = Find(&c)) {
    if (!b->IsForm() && b->widget && c.Parent()) {
      QWidget* cont = ContainerOf(*c.Parent());
      if (cont && b->widget->parentWidget() != cont) {
        b->widget->setParent(cont);
        // Qt hides a widget when it gets a new parent, so its visibility has to be set again from
        // the model.
        b->widget->setVisible(c.Visible());
        Relayout(*c.Parent());
      }
    }
    return b->widget;
  }
  if (dynamic_cast<TCustomForm*>(&c)) return nullptr;  // forms are made by MaterializeForm
  if (!c.Parent() || !FormMaterialized(c)) return nullptr;
  QWidget* cont = ContainerOf(*c.Parent());
  if (!cont) return nullptr;
  Create(c, cont);
  Relayout(*c.Parent());
  return Find(&c)->widget;
}

void Renderer::Create(TControl& c, QWidget* parent) {
  Binding b;
  b.control = &c;
  b.kind = &KindOf(c);
  QWidget* w = b.kind->Create(*this, b, parent);
  w->setObjectName(Q(c.Name()));
  b.widget = w;
  Own(w, c);
  bindings[&c] = b;
  // Works on the stored binding, not on the local b, so that what a kind writes into it is kept.
  ApplyAll(bindings[&c]);
  // Visibility is not among the properties ApplyAll covers. Setting it last means the widget first
  // shows with its texts and colours in place.
  w->setVisible(c.Visible());
  // The children that exist already.
  if (auto* wc = dynamic_cast<TWinControl*>(&c); wc && b.kind->IsContainer()) {
    for (TControl* child : wc->ChildControls()) {
      if (!Find(child)) Create(*child, b.container);
    }
    Relayout(*wc);
  }
}

// A parent is ensured before its children are visited. Controls that already have a widget pass
// through Ensure as well, which moves those whose parent has changed.
void Renderer::Sweep(TWinControl& parent) {
  for (TControl* child : parent.ChildControls()) {
    Ensure(*child);
    if (auto* wc = dynamic_cast<TWinControl*>(child)) Sweep(*wc);
  }
}

// Many requests before the event loop runs again lead to one sweep.
void Renderer::ScheduleSweep() {
  if (sweep_pending) return;
  sweep_pending = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the work, so a control created during the sweep can ask for another one.
    sweep_pending = false;
    Reap();
    // The forms are collected first because Sweep adds to bindings, and an insertion may rehash
    // the map and invalidate the loop's iterator.
    std::vector<TCustomForm*> forms;
    for (auto& [c, b] : bindings) {
      if (b.IsForm() && b.container && !b.bound_main) forms.push_back(static_cast<TCustomForm*>(b.control));
    }
    for (TCustomForm* f : forms) {
      if (Alive(f)) Sweep(*f);
    }
  });
}

// ---- layout ------------------------------------------------------------------------------

void Renderer::Relayout(TWinControl& parent) {
  Binding* pb = Find(&parent);
  if (!pb || !pb->container) return;
  const QRect client = pb->kind->ClientRect(*pb);
  // items, children and the resulting rects run in parallel: index i means the same child in all
  // three. A child without a widget is left out of both lists.
  std::vector<AlignItem> items;
  std::vector<Binding*> children;
  for (TControl* child : parent.ChildControls()) {
    Binding* cb = Find(child);
    if (!cb || !cb->widget) continue;
    AlignItem item;
    // A hidden child counts as unaligned, so it takes no strip of the client area from its
    // siblings.
    item.Align = child->Visible() ? child->Align() : TAlign::alNone;
    item.Bounds = QRect(child->Left(), child->Top(), child->Width(), child->Height());
    const auto seq = align_order.find(child);
    // Numbers given by PropertyChanged start at 1, so a child whose alignment was never announced
    // comes with 0, below all of them.
    item.Order = seq == align_order.end() ? 0 : seq->second;
    items.push_back(item);
    children.push_back(cb);
  }
  const std::vector<QRect> rects = ResolveAlign(client, items);
  QRect extent;
  for (std::size_t i = 0; i < children.size(); ++i) {
    QRect r = rects[i];
    Binding& cb = *children[i];
    // The designed size is a minimum. A 40 by 13 label whose size hint is 55 by 12 becomes 55 by
    // 13. Aligned children keep the rectangle the alignment gave them.
    if (cb.kind->AutoSizes() && items[i].Align == TAlign::alNone) {
      r.setWidth(std::max(r.width(), cb.widget->sizeHint().width()));
      r.setHeight(std::max(r.height(), cb.widget->sizeHint().height()));
    } else if (items[i].Align == TAlign::alNone) {
      // Only the width grows: 75 designed and 90 needed gives 90, while a TextWidth of 0 changes
      // nothing.
      r.setWidth(std::max(r.width(), cb.kind->TextWidth(cb)));
    }
    if (cb.widget->geometry() != r) cb.widget->setGeometry(r);
    // Hidden children take no room: a scroll box scrolls only over what shows.
    if (cb.control->Visible()) extent = extent.united(r);
  }
  pb->kind->FitExtent(*pb, client, extent);
}

// ---- properties --------------------------------------------------------------------------

void Renderer::ApplyAll(Binding& b) {
  // Items comes before ItemIndex, because an index can only select from a list that is already
  // filled. Geometry and visibility are absent: Relayout and Create see to them.
  for (const TProp p : {TProp::Caption, TProp::Text, TProp::Enabled, TProp::Color, TProp::Font,
                        TProp::Hint, TProp::ReadOnly, TProp::Items, TProp::ItemIndex,
                        TProp::Checked, TProp::Glyph, TProp::Picture, TProp::Style,
                        TProp::Alignment, TProp::Active, TProp::Options, TProp::Columns,
                        TProp::Data, TProp::Caret, TProp::BorderStyle}) {
    Apply(b, p);
  }
}

// Handles what all kinds share and passes the rest to the kind. The widget pointer becomes null
// when Qt deletes the widget, hence the test.
void Renderer::Apply(Binding& b, TProp prop) {
  if (!b.widget) return;
  QWidget* w = b.widget;
  TControl& c = *b.control;
  switch (prop) {
    case TProp::Geometry:
    case TProp::Align:
    case TProp::Visible:
      b.kind->ApplyGeometry(*this, b, prop);
      return;
    case TProp::Parent:
      Ensure(c);
      return;
    case TProp::Enabled:
      w->setEnabled(c.Enabled());
      if (b.dialog) b.dialog->setEnabled(c.Enabled());
      return;
    case TProp::Hint:
    case TProp::ShowHint:
      // A hint is a tip only where ShowHint asks for one; some controls carry data in it.
      w->setToolTip(c.ShowHint() ? HintText(c) : QString());
      return;
    case TProp::Color:
    case TProp::Font:
      if (prop == TProp::Font) w->setFont(ToQFont(c.Font(), QApplication::font()));
      // Runs for a font change too, because the model's font carries the text colour and that
      // lives in the palette.
      b.kind->ApplyColor(b);
      return;
    default:
      b.kind->Apply(*this, b, prop);
      return;
  }
}

// ---- destruction -------------------------------------------------------------------------

void Renderer::Destroyed(const TControl* control) {
  bound_forms.erase(std::remove_if(bound_forms.begin(), bound_forms.end(),
                                   [control](const BoundForm& f) { return f.key == control; }),
                    bound_forms.end());
  const auto it = bindings.find(control);
  if (it == bindings.end()) return;
  // The binding is copied and removed from the map first, so events sent while the widgets are
  // hidden below no longer lead to the control.
  Binding b = it->second;
  bindings.erase(it);
  for (auto o = owners.begin(); o != owners.end();) {
    if (o->second == control) {
      o = owners.erase(o);
    } else {
      ++o;
    }
  }
  // Ends the form's running modal loop, which would otherwise go on waiting for a form that is
  // gone.
  if (b.loop) b.loop->quit();
  if (b.IsForm()) {
    ForgetActions(b);
    // The window belongs to the shell, so it is neither hidden nor deleted; only the entries about
    // the form go.
    if (b.bound_main) return;
  }
  if (b.widget) {
    b.kind->Detach(b);
    b.widget->disconnect();
    b.widget->hide();
  }
  // Later: the widget may be the sender of the signal whose gesture destroyed the control.
  QWidget* top = b.IsForm() ? (b.dialog ? b.dialog.data() : b.window.data()) : b.widget.data();
  if (top) {
    top->hide();
    // Takes the child widgets along. Bindings of child controls that still exist hold QPointers,
    // which then read as null.
    top->deleteLater();
  }
}

// ---- QtBackend ---------------------------------------------------------------------------

QtBackend::QtBackend() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the public header only
// declares that class.
QtBackend::~QtBackend() = default;

void QtBackend::SetMainWindow(QMainWindow* window) { impl_->main_window = window; }

void QtBackend::SetMdiArea(QMdiArea* area) {
  impl_->mdi = area;
  if (!area) return;
  // With the Impl as context object, Qt drops the connection when either the area or the Impl
  // goes, so the captured pointer is not used after its end.
  QObject::connect(area, &QMdiArea::subWindowActivated, impl_.get(), [impl = impl_.get()](QMdiSubWindow* sub) {
    // Qt reports null when no sub-window is active. While syncing, the activation comes from the
    // renderer and must not return to the model as a user gesture.
    if (!sub || impl->syncing) return;
    TControl* c = impl->ControlOf(sub);
    auto* form = c ? dynamic_cast<TCustomForm*>(c) : nullptr;
    if (!form || Application().ActiveForm() == form) return;
    impl->Run([form] { Application().SetActiveForm(form); });
  });
}

void QtBackend::BindMainForm(TCustomForm& form, QWidget& window) {
  Binding b;
  b.control = &form;
  b.kind = &FormKind();
  b.widget = &window;
  b.window = &window;
  b.bound_main = true;
  impl_->bindings[&form] = b;
  // Entered directly rather than through Own, so the shell's window gets no event filter here.
  impl_->owners[&window] = &form;
}

QWidget* QtBackend::WidgetOf(const TControl& control) const {
  const auto it = impl_->bindings.find(&control);
  return it == impl_->bindings.end() ? nullptr : it->second.widget.data();
}

QWidget* QtBackend::WindowOf(const TCustomForm& form) const {
  const auto it = impl_->bindings.find(&form);
  return it == impl_->bindings.end() ? nullptr : it->second.window.data();
}

bool QtBackend::BusyShowing() const { return impl_->busy && impl_->busy->isVisible(); }

// No widget is made at once, since KindOf goes by the dynamic type and needs a fully constructed
// control.
void QtBackend::ControlCreated(TControl& /*control*/) { impl_->ScheduleSweep(); }

void QtBackend::ControlDestroyed(TControl& control) {
  // A later control may get the same address and must not inherit this one's place in the
  // alignment order.
  impl_->align_order.erase(&control);
  impl_->Destroyed(&control);
}

void QtBackend::PropertyChanged(TControl& control, TProp prop) {
  impl_->Reap();
  // Counted even when the control has no widget yet. Two controls aligned one after the other get
  // 1 and 2, and a control aligned again moves to the end.
  if (prop == TProp::Align) impl_->align_order[&control] = ++impl_->align_counter;
  if (Binding* b = impl_->Find(&control)) {
    impl_->Apply(*b, prop);
    return;
  }
  // The property needs no separate step: if a widget is created now, ApplyAll reads the current
  // values from the model.
  impl_->Ensure(control);
}

void QtBackend::MenuChanged(TMenuItem& item) {
  impl_->Reap();
  impl_->MenuChanged(item);
}

void QtBackend::ShowForm(TCustomForm& form) {
  // A new form can lie at the address of one that ended unannounced; without this it would be
  // taken for the old one and find its binding.
  impl_->Reap();
  impl_->ShowForm(form);
}
void QtBackend::HideForm(TCustomForm& form) { impl_->HideForm(form); }
TModalResult QtBackend::RunModal(TCustomForm& form) { return impl_->RunModal(form); }

void QtBackend::FocusChanged(TCustomForm& form, TWinControl* /*control*/) {
  // A form in the background does not pull the keyboard focus away from the active one.
  if (Application().ActiveForm() == &form || !Application().ActiveForm()) impl_->SyncFocus(form);
}

void QtBackend::Repaint(TControl& control) {
  Binding* b = impl_->Find(&control);
  if (!b || !b->widget) return;
  QWidget* w = b->IsForm() && b->window ? b->window.data() : b->widget.data();
  // Repaints at once instead of queuing an update, so the change shows even while a long task
  // keeps the event loop from running.
  if (w->isVisible()) w->repaint();
}

int QtBackend::MessageBox(const TMessageBoxRequest& request) {
  return RunMessageBox(impl_->ParentWindow(), request);
}

std::optional<std::vector<int>> QtBackend::PickList(const TPickListRequest& request) {
  return RunPickList(impl_->ParentWindow(), request);
}

std::optional<TFindAnswer> QtBackend::Find(const TFindRequest& request) {
  return RunFind(impl_->ParentWindow(), request);
}

// Gestures run from here may destroy controls, so a caller must not rely on Binding pointers
// obtained before the call.
void QtBackend::ProcessMessages() {
  // Whatever arrived: input reaches the model as gestures, nested in the task's own.
  QApplication::sendPostedEvents();
  QApplication::processEvents(QEventLoop::AllEvents);
}

void QtBackend::ShowBusy(int /*kind*/) {
  QWidget* host = impl_->main_window ? static_cast<QWidget*>(impl_->main_window.data()) : impl_->ParentWindow();
  if (!host) return;
  // The overlay covers its parent, so it is made anew when the host has changed since the last
  // time.
  if (!impl_->busy || impl_->busy->parentWidget() != host) {
    if (impl_->busy) impl_->busy->deleteLater();
    impl_->busy = new BusyOverlay(host);
  }
  ++impl_->busy_depth;
  impl_->busy->ShowNow();
}

void QtBackend::HideBusy() {
  // Calls nest: after two ShowBusy calls the first HideBusy leaves the overlay up and the second
  // hides it. A surplus call stays at 0, so the next ShowBusy counts from 1 again.
  if (impl_->busy_depth > 0) --impl_->busy_depth;
  if (impl_->busy_depth == 0 && impl_->busy) impl_->busy->hide();
}

// Qt keeps override cursors on a stack, so the flag allows one entry at a time. Going from
// crHourGlass to crSQLWait pushes nothing, and the next ordinary cursor restores once.
void QtBackend::CursorChanged(TCursor cursor) {
  const bool wait = cursor == TCursor::crHourGlass || cursor == TCursor::crSQLWait;
  if (wait && !impl_->override_cursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    impl_->override_cursor = true;
  } else if (!wait && impl_->override_cursor) {
    QApplication::restoreOverrideCursor();
    impl_->override_cursor = false;
  }
}

// Answers with a message box: file "manual.hlp" and topic 12 show "(manual.hlp 12)", and an empty
// file name shows "(tópico 12)".
void QtBackend::ShowHelp(const std::string& file, int topic) {
  TMessageBoxRequest request;
  request.Text = "Ajuda não disponível (" + (file.empty() ? std::string("tópico") : file) + " " +
                 std::to_string(topic) + ").";
  request.Type = TMsgDlgType::mtInformation;
  RunMessageBox(impl_->ParentWindow(), request);
}

}  // namespace vcl::qt
