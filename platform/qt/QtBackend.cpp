#include "platform/qt/QtBackend.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_map>

#include "platform/Buttons.h"
#include "platform/ComCtrls.h"
#include "platform/DBCtrls.h"
#include "platform/DBGrids.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "platform/TextFold.h"
#include "platform/qt/AlignLayout.h"
#include "platform/qt/GridView.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Palette.h"
#include "platform/qt/QtDialogs.h"

namespace vcl::qt {

namespace {

enum class Kind {
  Form, Grid, MaskEdit, Edit, Combo, Button, Radio, Check, GroupBox, ScrollBox, Panel,
  Container, SpeedButton, Label, DBText, Splitter, Image, Bevel, Animate, Other
};

// Only called on fully constructed controls: the dynamic type decides the widget.
Kind KindOf(TControl& c) {
  if (dynamic_cast<TCustomForm*>(&c)) return Kind::Form;
  if (dynamic_cast<TDBGrid*>(&c)) return Kind::Grid;
  if (dynamic_cast<TMaskEdit*>(&c)) return Kind::MaskEdit;
  if (dynamic_cast<TCustomEdit*>(&c)) return Kind::Edit;
  if (dynamic_cast<TComboBox*>(&c)) return Kind::Combo;
  if (dynamic_cast<TButton*>(&c)) return Kind::Button;
  if (dynamic_cast<TRadioButton*>(&c)) return Kind::Radio;
  if (dynamic_cast<TCheckBox*>(&c)) return Kind::Check;
  if (dynamic_cast<TGroupBox*>(&c)) return Kind::GroupBox;
  if (dynamic_cast<TScrollBox*>(&c)) return Kind::ScrollBox;
  if (dynamic_cast<TPanel*>(&c)) return Kind::Panel;
  if (dynamic_cast<TWinControl*>(&c)) return Kind::Container;
  if (dynamic_cast<TSpeedButton*>(&c)) return Kind::SpeedButton;
  if (dynamic_cast<TLabel*>(&c)) return Kind::Label;
  if (dynamic_cast<TDBText*>(&c)) return Kind::DBText;
  if (dynamic_cast<TSplitter*>(&c)) return Kind::Splitter;
  if (dynamic_cast<TImage*>(&c)) return Kind::Image;
  if (dynamic_cast<TBevel*>(&c)) return Kind::Bevel;
  if (dynamic_cast<TAnimate*>(&c)) return Kind::Animate;
  return Kind::Other;
}

bool IsContainer(Kind k) {
  return k == Kind::Form || k == Kind::GroupBox || k == Kind::ScrollBox || k == Kind::Panel ||
         k == Kind::Container;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Code point index -> QString (UTF-16) index, and back.
int CodePointsToUtf16(const QString& s, std::size_t cp) {
  int i = 0;
  std::size_t n = 0;
  while (i < s.size() && n < cp) {
    i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    ++n;
  }
  return i;
}
std::size_t Utf16ToCodePoints(const QString& s, int index) {
  std::size_t n = 0;
  for (int i = 0; i < index && i < s.size(); ++i) {
    if (!s[i].isLowSurrogate()) ++n;
  }
  return n;
}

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

}  // namespace

class QtBackend::Impl : public QObject {
 public:
  struct Binding {
    TControl* control = nullptr;
    Kind kind = Kind::Other;
    QPointer<QWidget> widget;     // what shows the control
    QPointer<QWidget> container;  // where its children go
    QPointer<QWidget> window;     // forms: the outer window
    QPointer<QMenuBar> menu_bar;  // forms
    QPointer<QDialog> dialog;     // forms shown modally
    QEventLoop* loop = nullptr;   // forms: the running modal loop
    bool bound_main = false;      // the shell's window draws this form
  };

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

  // ---- look-up -------------------------------------------------------------------------

  // Forms made outside an owner (tests, dialogs on the stack) are never announced as created,
  // so their end is not announced either: a form the application no longer knows is gone.
  struct BoundForm {
    const TCustomForm* form;  // compared, never followed, once the form may be gone
    const TControl* key;
  };
  std::vector<BoundForm> bound_forms;
  void Reap() {
    for (std::size_t i = 0; i < bound_forms.size();) {
      if (!Application().IsFormAlive(bound_forms[i].form)) {
        Destroyed(bound_forms[i].key);
        continue;  // Destroyed took it out of bound_forms
      }
      ++i;
    }
  }

  Binding* Find(const TControl* c) {
    const auto it = bindings.find(c);
    return it == bindings.end() ? nullptr : &it->second;
  }
  bool Alive(const TControl* c) const { return bindings.count(c) != 0; }

  TControl* ControlOf(QObject* o) {
    Reap();
    while (o) {
      const auto it = owners.find(o);
      if (it != owners.end()) return it->second;
      o = o->parent();
    }
    return nullptr;
  }

  static TCustomForm* FormOf(TControl& c) {
    if (auto* f = dynamic_cast<TCustomForm*>(&c)) return f;
    return c.Form();
  }

  void Own(QObject* o, TControl& c) {
    owners[o] = &c;
    o->installEventFilter(this);
  }

  QWidget* ParentWindow() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return main_window;
  }

  // ---- gestures ------------------------------------------------------------------------

  // Every user gesture goes through the model's dispatcher; the Qt focus then follows the model.
  void Run(const std::function<void()>& gesture) {
    Dispatch(gesture);
    SyncActiveFocus();
  }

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

  QWidget* FocusWidgetOf(TControl& c) {
    Binding* b = Find(&c);
    if (!b || !b->widget) return nullptr;
    if (b->kind == Kind::Grid) return static_cast<GridView*>(b->widget.data())->FocusTarget();
    return b->widget;
  }

  void SyncFocus(TCustomForm& form) {
    if (syncing) return;
    TWinControl* active = form.ActiveControl();
    if (!active) return;
    QWidget* w = FocusWidgetOf(*active);
    if (!w || QApplication::focusWidget() == w) return;
    syncing = true;
    w->setFocus(Qt::OtherFocusReason);
    syncing = false;
  }

  void SyncActiveFocus() {
    if (TCustomForm* f = Application().ActiveForm(); f && Alive(f)) SyncFocus(*f);
  }

  // ---- widgets -------------------------------------------------------------------------

  QWidget* ContainerOf(TWinControl& parent) {
    Binding* b = Find(&parent);
    if (!b) {
      if (!Ensure(parent)) return nullptr;
      b = Find(&parent);
    }
    return b ? b->container.data() : nullptr;
  }

  bool FormMaterialized(TControl& c) {
    TCustomForm* f = FormOf(c);
    if (!f) return false;
    Binding* b = Find(f);
    return b && b->container;
  }

  // The widget of a control whose form has been shown; created (with its parents) on demand.
  QWidget* Ensure(TControl& c) {
    if (Binding* b = Find(&c)) {
      if (b->kind != Kind::Form && b->widget && c.Parent()) {
        QWidget* cont = ContainerOf(*c.Parent());
        if (cont && b->widget->parentWidget() != cont) {
          b->widget->setParent(cont);
          b->widget->setVisible(c.Visible());
          Relayout(*c.Parent());
        }
      }
      return b->widget;
    }
    if (dynamic_cast<TCustomForm*>(&c)) return nullptr;  // forms are made by Materialize
    if (!c.Parent() || !FormMaterialized(c)) return nullptr;
    QWidget* cont = ContainerOf(*c.Parent());
    if (!cont) return nullptr;
    Create(c, cont);
    Relayout(*c.Parent());
    return Find(&c)->widget;
  }

  void Create(TControl& c, QWidget* parent) {
    Binding b;
    b.control = &c;
    b.kind = KindOf(c);
    QWidget* w = nullptr;
    switch (b.kind) {
      case Kind::Grid: {
        auto& grid = static_cast<TDBGrid&>(c);
        auto* view = new GridView(
            grid, [this](const std::function<void()>& g) { Run(g); }, [this] { return busy_depth > 0; },
            parent);
        Own(view->viewport(), c);
        Own(view->Editor(), c);
        Own(view->horizontalHeader(), c);
        w = view;
        break;
      }
      case Kind::MaskEdit:
      case Kind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setDragEnabled(false);
        edit->setAcceptDrops(false);
        edit->setFocusPolicy(Qt::TabFocus);
        w = edit;
        break;
      }
      case Kind::Combo: {
        auto* combo = new QComboBox(parent);
        combo->setFocusPolicy(Qt::TabFocus);
        combo->setInsertPolicy(QComboBox::NoInsert);
        auto* model = static_cast<TComboBox*>(&c);
        connect(combo, &QComboBox::activated, this, [this, model](int index) {
          if (!Alive(model) || syncing) return;
          Run([model, index] { model->Select(index); });
          if (Binding* bb = Find(model)) Apply(*bb, TProp::ItemIndex);
        });
        w = combo;
        break;
      }
      case Kind::Button: {
        auto* button = new QPushButton(parent);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, ctl = &c] {
          if (Alive(ctl)) Run([ctl] { ctl->Click(); });
        });
        w = button;
        break;
      }
      case Kind::Radio:
      case Kind::Check: {
        QAbstractButton* box = b.kind == Kind::Radio ? static_cast<QAbstractButton*>(new QRadioButton(parent))
                                                      : new QCheckBox(parent);
        box->setFocusPolicy(Qt::TabFocus);
        box->setAutoExclusive(false);
        connect(box, &QAbstractButton::clicked, this, [this, ctl = &c] {
          if (!Alive(ctl)) return;
          Run([ctl] { ctl->Click(); });
          if (Binding* bb = Find(ctl)) Apply(*bb, TProp::Checked);
        });
        w = box;
        break;
      }
      case Kind::GroupBox: {
        auto* group = new QGroupBox(parent);
        group->setFocusPolicy(Qt::NoFocus);
        w = group;
        b.container = group;
        break;
      }
      case Kind::ScrollBox: {
        auto* area = new QScrollArea(parent);
        auto* inner = new QWidget;
        area->setWidget(inner);
        area->setWidgetResizable(false);
        area->setFocusPolicy(Qt::NoFocus);
        Own(inner, c);
        w = area;
        b.container = inner;
        break;
      }
      case Kind::Panel:
      case Kind::Container: {
        auto* panel = new PanelWidget(parent);
        panel->setFocusPolicy(Qt::NoFocus);
        w = panel;
        b.container = panel;
        break;
      }
      case Kind::SpeedButton: {
        auto* tool = new QToolButton(parent);
        tool->setFocusPolicy(Qt::NoFocus);
        connect(tool, &QToolButton::clicked, this, [this, ctl = &c] {
          if (Alive(ctl)) Run([ctl] { ctl->Click(); });
        });
        w = tool;
        break;
      }
      case Kind::Label:
      case Kind::DBText:
      case Kind::Image: {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        w = label;
        break;
      }
      case Kind::Splitter: {
        auto* split = new SplitterWidget;
        split->setParent(parent);
        split->on_drag = [this, ctl = &c](int delta) {
          if (Alive(ctl)) DragSplitter(*ctl, delta);
        };
        w = split;
        break;
      }
      case Kind::Bevel: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Sunken);
        w = frame;
        break;
      }
      case Kind::Animate: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        w = bar;
        break;
      }
      case Kind::Form:
      case Kind::Other:
        w = new QWidget(parent);
        break;
    }
    w->setObjectName(Q(c.Name()));
    b.widget = w;
    Own(w, c);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      if (combo->lineEdit()) Own(combo->lineEdit(), c);
    }
    bindings[&c] = b;
    ApplyAll(bindings[&c]);
    w->setVisible(c.Visible());
    // The children that exist already.
    if (auto* wc = dynamic_cast<TWinControl*>(&c); wc && IsContainer(b.kind)) {
      for (TControl* child : wc->ChildControls()) {
        if (!Find(child)) Create(*child, b.container);
      }
      Relayout(*wc);
    }
  }

  void MaterializeForm(TCustomForm& form) {
    if (Binding* b = Find(&form); b && b->container) {
      Sweep(form);
      return;
    }
    Binding b;
    b.control = &form;
    b.kind = Kind::Form;
    auto* host = new QWidget;
    host->setObjectName(Q(form.Name()));
    auto* box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* client = new QWidget(host);
    client->setObjectName(Q(form.Name() + ".client"));
    client->setAutoFillBackground(true);
    box->addWidget(client, 1);
    b.widget = host;
    b.container = client;
    b.window = host;
    Own(host, form);
    Own(client, form);
    bindings[&form] = b;
    bound_forms.push_back({&form, &form});
    BuildMenu(form);
    ApplyAll(bindings[&form]);
    for (TControl* child : form.ChildControls()) {
      if (!Find(child)) Create(*child, client);
    }
    Relayout(form);
  }

  // Creates the widgets of controls added (or moved) since the form was materialized.
  void Sweep(TWinControl& parent) {
    for (TControl* child : parent.ChildControls()) {
      Ensure(*child);
      if (auto* wc = dynamic_cast<TWinControl*>(child)) Sweep(*wc);
    }
  }

  void ScheduleSweep() {
    if (sweep_pending) return;
    sweep_pending = true;
    QTimer::singleShot(0, this, [this] {
      sweep_pending = false;
      Reap();
      std::vector<TCustomForm*> forms;
      for (auto& [c, b] : bindings) {
        if (b.kind == Kind::Form && b.container && !b.bound_main) forms.push_back(static_cast<TCustomForm*>(b.control));
      }
      for (TCustomForm* f : forms) {
        if (Alive(f)) Sweep(*f);
      }
    });
  }

  // ---- menus ---------------------------------------------------------------------------

  static QString MenuText(const TMenuItem& item) {
    QString text = Q(item.Caption());
    if (!item.ShortCut().IsNone()) text += u'\t' + Q(ShortCutToText(item.ShortCut()));
    return text;
  }

  void AddItems(QMenu& menu, const std::vector<TMenuItem*>& items) {
    for (TMenuItem* item : items) {
      QAction* action = nullptr;
      if (item->IsSeparator()) {
        action = menu.addSeparator();
      } else if (!item->Items().empty()) {
        QMenu* sub = menu.addMenu(Q(item->Caption()));
        AddItems(*sub, item->Items());
        action = sub->menuAction();
      } else {
        action = menu.addAction(MenuText(*item));
        connect(action, &QAction::triggered, this, [this, item] {
          if (!actions.count(item)) return;
          Run([item] { item->Click(); });
        });
      }
      action->setObjectName(Q(item->Name()));
      action->setEnabled(item->Enabled());
      action->setVisible(item->Visible());
      actions[item] = action;
    }
  }

  void BuildMenu(TCustomForm& form) {
    Binding* b = Find(&form);
    if (!b || !b->widget) return;
    if (b->menu_bar) {
      for (auto it = actions.begin(); it != actions.end();) {
        if (!it->second || it->second->parent() == nullptr) {
          it = actions.erase(it);
        } else {
          ++it;
        }
      }
      delete b->menu_bar;
    }
    TMainMenu* menu = form.Menu();
    if (!menu) return;
    auto* bar = new QMenuBar(b->widget);
    bar->setObjectName(Q(menu->Name()));
    for (TMenuItem* top : menu->Items()) {
      QMenu* m = bar->addMenu(Q(top->Caption()));
      m->setObjectName(Q(top->Name()));
      AddItems(*m, top->Items());
      QAction* a = m->menuAction();
      a->setObjectName(Q(top->Name()));
      a->setEnabled(top->Enabled());
      a->setVisible(top->Visible());
      actions[top] = a;
      if (top->Items().empty()) {
        connect(a, &QAction::triggered, this, [this, top] {
          if (actions.count(top)) Run([top] { top->Click(); });
        });
      }
    }
    static_cast<QVBoxLayout*>(b->widget->layout())->setMenuBar(bar);
    b->menu_bar = bar;
  }

  // ---- layout --------------------------------------------------------------------------

  void Relayout(TWinControl& parent) {
    Binding* pb = Find(&parent);
    if (!pb || !pb->container) return;
    QWidget* cont = pb->container;
    QRect client = cont->contentsRect();
    if (pb->kind == Kind::Panel) {
      const int border = static_cast<TPanel&>(parent).BorderWidth();
      client.adjust(border, border, -border, -border);
    } else if (pb->kind == Kind::GroupBox) {
      client.adjust(2, cont->fontMetrics().height() + 2, -2, -2);
    } else if (pb->kind == Kind::ScrollBox) {
      client = QRect(QPoint(0, 0), static_cast<QScrollArea*>(pb->widget.data())->viewport()->size());
    }
    std::vector<AlignItem> items;
    std::vector<Binding*> children;
    for (TControl* child : parent.ChildControls()) {
      Binding* cb = Find(child);
      if (!cb || !cb->widget) continue;
      AlignItem item;
      item.Align = child->Visible() ? child->Align() : TAlign::alNone;
      item.Bounds = QRect(child->Left(), child->Top(), child->Width(), child->Height());
      const auto seq = align_order.find(child);
      item.Order = seq == align_order.end() ? 0 : seq->second;
      items.push_back(item);
      children.push_back(cb);
    }
    const std::vector<QRect> rects = ResolveAlign(client, items);
    QRect extent;
    for (std::size_t i = 0; i < children.size(); ++i) {
      QRect r = rects[i];
      Binding& cb = *children[i];
      // Labels size themselves to their text, as the VCL's AutoSize does.
      if ((cb.kind == Kind::Label || cb.kind == Kind::DBText) && items[i].Align == TAlign::alNone) {
        r.setWidth(std::max(r.width(), cb.widget->sizeHint().width()));
        r.setHeight(std::max(r.height(), cb.widget->sizeHint().height()));
      }
      if (cb.widget->geometry() != r) cb.widget->setGeometry(r);
      extent = extent.united(r);
    }
    if (pb->kind == Kind::ScrollBox) {
      const bool vert_only = static_cast<TScrollBox&>(parent).VertScrollOnly();
      cont->resize(vert_only ? client.width() : std::max(client.width(), extent.right() + 1),
                   std::max(client.height(), extent.bottom() + 1));
    }
  }

  void DragSplitter(TControl& splitter, int delta) {
    TWinControl* parent = splitter.Parent();
    Binding* sb = Find(&splitter);
    if (!parent || !sb || !sb->widget) return;
    const TAlign align = splitter.Align();
    const QRect s = sb->widget->geometry();
    // The neighbour is the control of the same alignment that touches the splitter's inner side.
    for (TControl* c : parent->ChildControls()) {
      if (c == &splitter || c->Align() != align || !c->Visible()) continue;
      Binding* cb = Find(c);
      if (!cb || !cb->widget) continue;
      const QRect r = cb->widget->geometry();
      switch (align) {
        case TAlign::alTop:
          if (r.bottom() + 1 == s.top()) c->SetHeight(std::max(10, c->Height() + delta));
          else continue;
          break;
        case TAlign::alBottom:
          if (s.bottom() + 1 == r.top()) c->SetHeight(std::max(10, c->Height() - delta));
          else continue;
          break;
        case TAlign::alLeft:
          if (r.right() + 1 == s.left()) c->SetWidth(std::max(10, c->Width() + delta));
          else continue;
          break;
        case TAlign::alRight:
          if (s.right() + 1 == r.left()) c->SetWidth(std::max(10, c->Width() - delta));
          else continue;
          break;
        default: continue;
      }
      return;
    }
  }

  // ---- properties ----------------------------------------------------------------------

  void ApplyAll(Binding& b) {
    for (const TProp p : {TProp::Caption, TProp::Text, TProp::Enabled, TProp::Color, TProp::Font,
                          TProp::Hint, TProp::ReadOnly, TProp::Items, TProp::ItemIndex,
                          TProp::Checked, TProp::Glyph, TProp::Picture, TProp::Style,
                          TProp::Alignment, TProp::Active, TProp::Options, TProp::Columns,
                          TProp::Data, TProp::Caret, TProp::BorderStyle}) {
      Apply(b, p);
    }
  }

  void ApplyColor(Binding& b) {
    QWidget* w = b.widget;
    TControl& c = *b.control;
    QPalette p = w->palette();
    const QPalette base = QApplication::palette();
    const QColor color = ToQColor(c.Color(), base);
    switch (b.kind) {
      case Kind::Edit:
      case Kind::MaskEdit:
      case Kind::Combo:
        p.setColor(QPalette::Base, color);
        p.setColor(QPalette::Button, c.Color() == clBtnFace ? base.color(QPalette::Button) : color);
        break;
      case Kind::Grid:
        return;  // the view keeps its own palette (selection colours), see GridView
      case Kind::Label:
      case Kind::DBText: {
        const bool transparent = b.kind == Kind::Label && static_cast<TLabel&>(c).Transparent();
        w->setAutoFillBackground(!transparent && c.Color() != clBtnFace);
        p.setColor(QPalette::Window, color);
        break;
      }
      case Kind::Form:
        if (b.container) {
          QPalette cp = b.container->palette();
          cp.setColor(QPalette::Window, ToQColor(c.Color(), base) == base.color(QPalette::Button)
                                            ? base.color(QPalette::Window)
                                            : color);
          b.container->setPalette(cp);
        }
        return;
      default:
        w->setAutoFillBackground(c.Color() != clBtnFace && IsContainer(b.kind));
        p.setColor(QPalette::Window, c.Color() == clBtnFace ? base.color(QPalette::Window) : color);
        break;
    }
    const QColor text = ToQColor(c.Font().Color, base);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    w->setPalette(p);
  }

  void ApplyEditText(Binding& b) {
    auto* edit = qobject_cast<QLineEdit*>(b.widget.data());
    if (!edit) return;
    auto& model = static_cast<TCustomEdit&>(*b.control);
    const QString text = b.kind == Kind::MaskEdit ? Q(static_cast<TMaskEdit&>(model).EditText())
                                                  : Q(model.Text());
    const bool was = syncing;
    syncing = true;
    if (edit->text() != text) edit->setText(text);
    const int start = CodePointsToUtf16(text, model.SelStart());
    const int end = CodePointsToUtf16(text, model.SelStart() + model.SelLength());
    if (end > start) {
      edit->setSelection(start, end - start);
    } else {
      edit->deselect();
      edit->setCursorPosition(start);
    }
    syncing = was;
  }

  void Apply(Binding& b, TProp prop) {
    if (!b.widget) return;
    QWidget* w = b.widget;
    TControl& c = *b.control;
    switch (prop) {
      case TProp::Geometry:
      case TProp::Align:
      case TProp::Visible:
        if (b.kind == Kind::Form) {
          ApplyFormGeometry(b);
        } else {
          if (prop == TProp::Visible) w->setVisible(c.Visible());
          if (c.Parent()) Relayout(*c.Parent());
        }
        if (IsContainer(b.kind) && b.kind != Kind::Form) Relayout(static_cast<TWinControl&>(c));
        return;
      case TProp::Parent:
        Ensure(c);
        return;
      case TProp::Enabled:
        w->setEnabled(c.Enabled());
        if (b.kind == Kind::Form && b.dialog) b.dialog->setEnabled(c.Enabled());
        return;
      case TProp::Hint:
      case TProp::ShowHint:
        w->setToolTip(Q(c.Hint()));
        return;
      case TProp::Color:
      case TProp::Font:
        if (prop == TProp::Font) w->setFont(ToQFont(c.Font(), QApplication::font()));
        ApplyColor(b);
        if (b.kind == Kind::Grid) static_cast<GridView*>(w)->Sync();
        return;
      default:
        break;
    }
    switch (b.kind) {
      case Kind::Form: {
        if (prop == TProp::Caption) {
          if (b.bound_main) {
            if (b.window) b.window->setWindowTitle(Q(c.Caption()));
            return;
          }
          w->setWindowTitle(Q(c.Caption()));
          if (b.window) b.window->setWindowTitle(Q(c.Caption()));
          if (b.dialog) b.dialog->setWindowTitle(Q(c.Caption()));
        } else if (prop == TProp::WindowState) {
          ApplyWindowState(b);
        } else if (prop == TProp::ModalResult) {
          if (b.loop && static_cast<TCustomForm&>(c).ModalResult() != TModalResult::mrNone) b.loop->quit();
        }
        return;
      }
      case Kind::Grid: {
        auto* view = static_cast<GridView*>(w);
        view->Sync();
        if (&c == (c.Form() ? c.Form()->ActiveControl() : nullptr)) {
          if (TCustomForm* f = c.Form(); f == Application().ActiveForm()) SyncFocus(*f);
        }
        return;
      }
      case Kind::MaskEdit:
      case Kind::Edit: {
        auto* edit = static_cast<QLineEdit*>(w);
        if (prop == TProp::Text || prop == TProp::Caret || prop == TProp::EditMask ||
            prop == TProp::Caption || prop == TProp::Data || prop == TProp::Selection) {
          ApplyEditText(b);
        } else if (prop == TProp::ReadOnly) {
          edit->setReadOnly(static_cast<TCustomEdit&>(c).ReadOnly());
        }
        return;
      }
      case Kind::Combo: {
        auto* combo = static_cast<QComboBox*>(w);
        auto& model = static_cast<TComboBox&>(c);
        const bool was = syncing;
        syncing = true;
        if (prop == TProp::Style) {
          combo->setEditable(model.Style() != TComboBoxStyle::csDropDownList);
          if (combo->lineEdit()) {
            Own(combo->lineEdit(), c);
            combo->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
          }
        }
        if (prop == TProp::Items || prop == TProp::Style) {
          combo->clear();
          for (const std::string& item : model.Items()) combo->addItem(Q(item));
        }
        if (prop == TProp::Items || prop == TProp::ItemIndex || prop == TProp::Style ||
            prop == TProp::Text) {
          combo->setCurrentIndex(model.ItemIndex());
          if (combo->isEditable() && combo->lineEdit()) combo->lineEdit()->setText(Q(model.Text()));
        }
        syncing = was;
        return;
      }
      case Kind::Button: {
        auto* button = static_cast<QPushButton*>(w);
        if (prop == TProp::Caption) button->setText(Q(c.Caption()));
        if (prop == TProp::Glyph) {
          if (auto* bit = dynamic_cast<TBitBtn*>(&c)) button->setIcon(IconFor(Q(bit->IconName()), bit->Glyph()));
        }
        return;
      }
      case Kind::Radio:
      case Kind::Check: {
        auto* box = static_cast<QAbstractButton*>(w);
        if (prop == TProp::Caption) box->setText(Q(c.Caption()));
        if (prop == TProp::Checked) {
          const bool checked = b.kind == Kind::Radio ? static_cast<TRadioButton&>(c).Checked()
                                                     : static_cast<TCheckBox&>(c).Checked();
          box->setChecked(checked);
        }
        return;
      }
      case Kind::GroupBox:
        if (prop == TProp::Caption) static_cast<QGroupBox*>(w)->setTitle(StripAccelerator(Q(c.Caption())));
        return;
      case Kind::Panel:
      case Kind::Container: {
        auto* panel = static_cast<PanelWidget*>(w);
        if (prop == TProp::Caption) {
          panel->caption = StripAccelerator(Q(c.Caption()));
          panel->update();
        }
        if (b.kind == Kind::Panel && (prop == TProp::Style || prop == TProp::BorderStyle ||
                                      prop == TProp::Caption)) {
          auto& model = static_cast<TPanel&>(c);
          const TBevelCut outer = model.BevelOuter();
          panel->setFrameShape(outer == TBevelCut::bvNone && model.BevelInner() == TBevelCut::bvNone
                                   ? QFrame::NoFrame
                                   : QFrame::Panel);
          panel->setFrameShadow(outer == TBevelCut::bvLowered ? QFrame::Sunken : QFrame::Raised);
          panel->setLineWidth(1);
        }
        return;
      }
      case Kind::SpeedButton: {
        auto* tool = static_cast<QToolButton*>(w);
        auto& model = static_cast<TSpeedButton&>(c);
        if (prop == TProp::Caption || prop == TProp::Glyph || prop == TProp::Style) {
          const QIcon icon = IconFor(Q(model.IconName()), model.Glyph());
          tool->setIcon(icon);
          tool->setIconSize(QSize(20, 20));
          tool->setText(StripAccelerator(Q(c.Caption())));
          tool->setToolButtonStyle(icon.isNull()           ? Qt::ToolButtonTextOnly
                                   : c.Caption().empty() ? Qt::ToolButtonIconOnly
                                                         : Qt::ToolButtonTextBesideIcon);
          tool->setAutoRaise(model.Flat());
        }
        return;
      }
      case Kind::Label:
      case Kind::DBText: {
        auto* label = static_cast<QLabel*>(w);
        if (prop == TProp::Caption || prop == TProp::Text || prop == TProp::Data) {
          label->setText(b.kind == Kind::Label ? StripAccelerator(Q(c.Caption())) : Q(c.Text()));
          if (c.Parent()) Relayout(*c.Parent());
        }
        if (prop == TProp::Alignment && b.kind == Kind::Label) {
          switch (static_cast<TLabel&>(c).Alignment()) {
            case TTextAlignment::taRightJustify: label->setAlignment(Qt::AlignRight | Qt::AlignTop); break;
            case TTextAlignment::taCenter: label->setAlignment(Qt::AlignHCenter | Qt::AlignTop); break;
            default: label->setAlignment(Qt::AlignLeft | Qt::AlignTop); break;
          }
        }
        return;
      }
      case Kind::Image: {
        if (prop == TProp::Picture) {
          auto& model = static_cast<TImage&>(c);
          const TBitmap& pic = model.Picture();
          const TColor corner = model.Transparent() && !pic.Empty() && !pic.Pixels.empty()
                                    ? pic.Pixels[static_cast<std::size_t>(pic.Height - 1) *
                                                 static_cast<std::size_t>(pic.Width)]
                                    : clNone;
          static_cast<QLabel*>(w)->setPixmap(QPixmap::fromImage(ToQImage(pic, corner)));
        }
        return;
      }
      case Kind::Splitter: {
        auto* split = static_cast<SplitterWidget*>(w);
        split->vertical_bar = c.Align() == TAlign::alLeft || c.Align() == TAlign::alRight;
        split->setCursor(split->vertical_bar ? Qt::SplitHCursor : Qt::SplitVCursor);
        return;
      }
      case Kind::Animate:
        if (prop == TProp::Active) w->setVisible(c.Visible() && static_cast<TAnimate&>(c).Active());
        return;
      default:
        return;
    }
  }

  // ---- forms ---------------------------------------------------------------------------

  int MenuHeight(Binding& b) const { return b.menu_bar ? b.menu_bar->sizeHint().height() : 0; }

  void ApplyFormGeometry(Binding& b) {
    if (b.bound_main || !b.widget) return;
    auto& form = static_cast<TCustomForm&>(*b.control);
    const QSize client(std::max(form.Width(), 120), std::max(form.Height(), 60));
    const QSize size(client.width(), client.height() + MenuHeight(b));
    if (auto* sub = qobject_cast<QMdiSubWindow*>(b.window.data())) {
      const QMargins frame = sub->contentsMargins();
      sub->resize(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom() +
                                                                    sub->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    } else if (b.dialog) {
      // Dialog borders do not resize, as the VCL's bsDialog and bsSingle do not.
      const TFormBorderStyle border = form.BorderStyle();
      if (border == TFormBorderStyle::bsDialog || border == TFormBorderStyle::bsSingle) {
        b.dialog->setFixedSize(size);
      } else {
        b.dialog->resize(size);
      }
    } else {
      b.widget->resize(size);
    }
  }

  void ApplyWindowState(Binding& b) {
    if (b.bound_main || !b.window) return;
    auto& form = static_cast<TCustomForm&>(*b.control);
    if (!b.window->isVisible()) return;
    switch (form.WindowState()) {
      case TWindowState::wsMinimized: b.window->showMinimized(); break;
      case TWindowState::wsMaximized: b.window->showMaximized(); break;
      default: b.window->showNormal(); break;
    }
  }

  void Place(Binding& b, QWidget& window, QWidget* relative_to) {
    auto& form = static_cast<TCustomForm&>(*b.control);
    if (form.Position() == TPosition::poDesigned) {
      if (qobject_cast<QMdiSubWindow*>(&window)) window.move(std::max(0, form.Left()), std::max(0, form.Top()));
      return;
    }
    const QRect area = relative_to ? relative_to->geometry()
                                   : (window.screen() ? window.screen()->availableGeometry() : QRect());
    if (area.isValid()) window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
  }

  void ShowForm(TCustomForm& form) {
    MaterializeForm(form);
    Binding& b = *Find(&form);
    if (b.bound_main) {
      if (b.window) b.window->show();
      return;
    }
    const bool first = b.window == b.widget && !b.widget->isVisible() && !b.dialog;
    if (form.FormStyle() == TFormStyle::fsMDIChild && mdi) {
      auto* sub = qobject_cast<QMdiSubWindow*>(b.window.data());
      if (!sub) {
        sub = mdi->addSubWindow(b.widget);
        sub->setObjectName(Q(form.Name() + ".window"));
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->setWindowIcon(QApplication::windowIcon());
        Own(sub, form);
        b.window = sub;
        ApplyFormGeometry(b);
        Place(b, *sub, nullptr);
      }
      sub->setWindowTitle(Q(form.Caption()));
      // The model activates the form itself once it shows (its caller hears of a failure).
      const bool was = syncing;
      syncing = true;
      b.widget->show();
      sub->show();
      sub->raise();
      mdi->setActiveSubWindow(sub);
      syncing = was;
    } else if (b.dialog) {
      // Shown modally before: its dialog now shows without modality.
      b.dialog->setWindowModality(Qt::NonModal);
      b.dialog->setWindowTitle(Q(form.Caption()));
      b.widget->show();
      b.dialog->show();
      b.dialog->raise();
      b.dialog->activateWindow();
    } else {
      if (first) {
        b.widget->setParent(main_window, Qt::Window);
        ApplyFormGeometry(b);
        Place(b, *b.widget, main_window);
      }
      b.widget->setWindowTitle(Q(form.Caption()));
      b.widget->show();
      b.widget->raise();
      b.widget->activateWindow();
    }
    ApplyWindowState(b);
    Relayout(form);
    if (Application().ActiveForm() == &form) SyncFocus(form);
  }

  void HideForm(TCustomForm& form) {
    Binding* b = Find(&form);
    if (!b) return;
    if (b->loop) b->loop->quit();
    if (b->bound_main) return;
    if (b->dialog) b->dialog->hide();
    if (b->window) b->window->hide();
  }

  TModalResult RunModal(TCustomForm& form) {
    MaterializeForm(form);
    Binding* b = Find(&form);
    if (!b->dialog) {
      auto* dialog = new QDialog(ParentWindow());
      dialog->setObjectName(Q(form.Name() + ".dialog"));
      auto* box = new QVBoxLayout(dialog);
      box->setContentsMargins(0, 0, 0, 0);
      box->addWidget(b->widget);
      Own(dialog, form);
      b->dialog = dialog;
      b->window = dialog;
      ApplyFormGeometry(*b);
      Place(*b, *dialog, dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr);
    }
    QPointer<QDialog> dialog = b->dialog;
    dialog->setWindowTitle(Q(form.Caption()));
    dialog->setWindowModality(Qt::ApplicationModal);
    b->widget->show();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    Relayout(form);
    SyncFocus(form);
    QEventLoop loop;
    b->loop = &loop;
    if (form.ModalResult() == TModalResult::mrNone && !form.Closing()) loop.exec(QEventLoop::DialogExec);
    b = Find(&form);
    if (!b) {
      if (dialog) dialog->deleteLater();
      return TModalResult::mrCancel;
    }
    b->loop = nullptr;
    if (dialog) dialog->hide();
    return form.ModalResult();
  }

  // ---- events --------------------------------------------------------------------------

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        return OnKey(watched, static_cast<QKeyEvent*>(event));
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
        return OnInputMethod(watched, static_cast<QInputMethodEvent*>(event));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return OnMousePress(watched, static_cast<QMouseEvent*>(event));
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
        if (!b || b->kind != Kind::Form || watched != b->window || b->bound_main) return false;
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

  TWinControl* KeyTarget(QObject* watched, TCustomForm*& form) {
    TControl* c = ControlOf(watched);
    if (!c || !Alive(c)) return nullptr;
    form = FormOf(*c);
    if (!form || !Alive(form)) return nullptr;
    return form->ActiveControl();
  }

  void PushCaret(TWinControl* target) {
    auto* edit = dynamic_cast<TCustomEdit*>(target);
    if (!edit) return;
    Binding* b = Find(edit);
    auto* line = b ? qobject_cast<QLineEdit*>(b->widget.data()) : nullptr;
    if (!line) return;
    const QString text = line->text();
    std::size_t start = Utf16ToCodePoints(text, line->cursorPosition());
    std::size_t length = 0;
    if (line->hasSelectedText()) {
      start = Utf16ToCodePoints(text, line->selectionStart());
      length = Utf16ToCodePoints(text, line->selectionEnd()) - start;
    }
    if (edit->SelStart() != start || edit->SelLength() != length) {
      const bool was = syncing;
      syncing = true;
      edit->SetSelStart(start);
      edit->SetSelLength(length);
      syncing = was;
    }
  }

  // Typed characters, each its own gesture as the keyboard sends them: the form's key preview,
  // then the control that has the focus (edits and grids take any letter, others one byte).
  void TypeChars(TCustomForm& form, const std::string& utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
      const Utf8Char c = Utf8Decode(utf8, pos);
      if (c.length == 0) break;
      const char first = utf8[pos];
      const char32_t code_point = c.code_point;
      pos += c.length;
      if (!Application().IsFormAlive(&form)) return;
      Run([&form, first, code_point] {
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

  void TypeInto(TCustomForm& form, const QString& text) { TypeChars(form, text.toStdString()); }

  bool OnKey(QObject* watched, QKeyEvent* e) {
    TCustomForm* form = nullptr;
    TWinControl* target = KeyTarget(watched, form);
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
    if (target) PushCaret(target);

    if (shift & ssCtrl) {
      // A menu shortcut wins; then the clipboard keys of edit boxes; then the model's key handling.
      const bool is_shortcut = form->Menu() && vk != 0 && form->Menu()->FindShortCut({vk, shift});
      auto* edit = dynamic_cast<TCustomEdit*>(target);
      if (!is_shortcut && edit && !(shift & ssAlt)) {
        Binding* b = Find(edit);
        auto* line = b ? qobject_cast<QLineEdit*>(b->widget.data()) : nullptr;
        if (vk == 'C') {
          if (line) line->copy();
          return true;
        }
        if (vk == 'V') {
          const std::string clip = QApplication::clipboard()->text().split(u'\n').value(0).toStdString();
          if (!clip.empty()) Run([edit, clip] { edit->TypeText(clip); });
          return true;
        }
        if (vk == 'X') {
          if (line) line->copy();
          Run([edit] {
            Word k = VK_DELETE;
            edit->KeyDown(k, 0);
          });
          return true;
        }
        if (vk == 'A') {
          Run([edit] { edit->SelectAll(); });
          return true;
        }
      }
      if (vk != 0) Run([form, vk, shift] { form->KeyDownGesture(vk, shift); });
      return true;
    }

    // Printable characters are typed; other keys go down first and, when no one takes them,
    // send their character (Backspace, Return, Escape, Space) as a keyboard does.
    const QString text = e->text();
    if (!text.isEmpty() && text[0].isPrint() && text != QStringLiteral(" ")) {
      TypeInto(*form, text);
      return true;
    }
    if (vk == 0) return true;
    bool untaken = false;
    Run([form, vk, shift, &untaken] { untaken = form->KeyDownGesture(vk, shift); });
    if (untaken && Application().IsFormAlive(form)) {
      if (auto* combo = dynamic_cast<TComboBox*>(form->ActiveControl())) {
        // A combo box's own keys: arrows choose the next or previous entry, F4 opens the list.
        if ((vk == VK_DOWN && !(shift & ssAlt)) || vk == VK_UP) {
          const int next = combo->ItemIndex() + (vk == VK_DOWN ? 1 : -1);
          if (next >= 0 && next < static_cast<int>(combo->Items().size())) {
            Run([combo, next] { combo->Select(next); });
          }
          return true;
        }
        if (vk == VK_F1 + 3 || (vk == VK_DOWN && (shift & ssAlt))) {
          Binding* b = Find(combo);
          if (auto* box = b ? qobject_cast<QComboBox*>(b->widget.data()) : nullptr) box->showPopup();
          return true;
        }
      }
    }
    const bool has_char = vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE;
    if (untaken && has_char && Application().IsFormAlive(form) && form->Active()) {
      Run([form, vk] { form->KeyPressGesture(static_cast<char>(vk)); });
    }
    return true;
  }

  bool OnInputMethod(QObject* watched, QInputMethodEvent* e) {
    TCustomForm* form = nullptr;
    TWinControl* target = KeyTarget(watched, form);
    if (!target) return false;
    if (!e->commitString().isEmpty()) TypeInto(*form, e->commitString());
    return true;
  }

  bool OnMousePress(QObject* watched, QMouseEvent* e) {
    TControl* c = ControlOf(watched);
    if (!c || !Alive(c)) return false;
    Binding* b = Find(c);
    if (!b || !(b->kind == Kind::Edit || b->kind == Kind::MaskEdit || b->kind == Kind::Combo)) {
      return false;
    }
    auto* wc = static_cast<TWinControl*>(c);
    TCustomForm* form = wc->Form();
    if (!form) return false;
    if (form->ActiveControl() == wc && Application().ActiveForm() == form) {
      if (b->kind == Kind::Combo) {
        // A press opens the list: the model's focus is already here.
        return false;
      }
      // Caret placement by the mouse is fine: it is read back before the next key.
      return false;
    }
    // The press moves the model's focus first; the widget gets the press only if it took it.
    const QPoint pos = e->position().toPoint();
    Later(wc, [this, wc, form, pos] {
      Run([wc, form] {
        if (Application().ActiveForm() != form) Application().SetActiveForm(form);
        wc->SetFocus();
      });
      if (!Alive(wc) || form->ActiveControl() != wc) return;
      Binding* bb = Find(wc);
      if (!bb || !bb->widget) return;
      if (auto* combo = qobject_cast<QComboBox*>(bb->widget.data())) {
        if (!combo->isEditable()) combo->showPopup();
      } else if (auto* line = qobject_cast<QLineEdit*>(bb->widget.data())) {
        line->setCursorPosition(line->cursorPositionAt(pos));
      }
    });
    return true;
  }

  // ---- destruction ---------------------------------------------------------------------

  // Only the address of the control is used: it may be half destroyed, or gone.
  void Destroyed(const TControl* control) {
    bound_forms.erase(std::remove_if(bound_forms.begin(), bound_forms.end(),
                                     [control](const BoundForm& f) { return f.key == control; }),
                      bound_forms.end());
    const auto it = bindings.find(control);
    if (it == bindings.end()) return;
    Binding b = it->second;
    bindings.erase(it);
    for (auto o = owners.begin(); o != owners.end();) {
      if (o->second == control) {
        o = owners.erase(o);
      } else {
        ++o;
      }
    }
    if (b.loop) b.loop->quit();
    if (b.kind == Kind::Form) {
      for (auto a = actions.begin(); a != actions.end();) {
        if (!a->second || (b.menu_bar && a->second->parent() &&
                           (a->second->parent() == b.menu_bar || b.menu_bar->isAncestorOf(qobject_cast<QWidget*>(a->second->parent()))))) {
          a = actions.erase(a);
        } else {
          ++a;
        }
      }
      if (b.bound_main) return;
    }
    if (b.widget) {
      if (b.kind == Kind::Grid) static_cast<GridView*>(b.widget.data())->Detach();
      b.widget->disconnect();
      b.widget->hide();
    }
    // Later: the widget may be the sender of the signal whose gesture destroyed the control.
    QWidget* top = b.kind == Kind::Form ? (b.dialog ? b.dialog.data() : b.window.data()) : b.widget.data();
    if (top) {
      top->hide();
      top->deleteLater();
    }
  }
};

// ---- QtBackend -------------------------------------------------------------------------

QtBackend::QtBackend() : impl_(std::make_unique<Impl>()) {}
QtBackend::~QtBackend() = default;

void QtBackend::SetMainWindow(QMainWindow* window) { impl_->main_window = window; }

void QtBackend::SetMdiArea(QMdiArea* area) {
  impl_->mdi = area;
  if (!area) return;
  QObject::connect(area, &QMdiArea::subWindowActivated, impl_.get(), [impl = impl_.get()](QMdiSubWindow* sub) {
    if (!sub || impl->syncing) return;
    TControl* c = impl->ControlOf(sub);
    auto* form = c ? dynamic_cast<TCustomForm*>(c) : nullptr;
    if (!form || Application().ActiveForm() == form) return;
    impl->Run([form] { Application().SetActiveForm(form); });
  });
}

void QtBackend::BindMainForm(TCustomForm& form, QWidget& window) {
  Impl::Binding b;
  b.control = &form;
  b.kind = Kind::Form;
  b.widget = &window;
  b.window = &window;
  b.bound_main = true;
  impl_->bindings[&form] = b;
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

void QtBackend::ControlCreated(TControl& /*control*/) { impl_->ScheduleSweep(); }

void QtBackend::ControlDestroyed(TControl& control) {
  impl_->align_order.erase(&control);
  impl_->Destroyed(&control);
}

void QtBackend::PropertyChanged(TControl& control, TProp prop) {
  impl_->Reap();
  if (prop == TProp::Align) impl_->align_order[&control] = ++impl_->align_counter;
  if (Impl::Binding* b = impl_->Find(&control)) {
    impl_->Apply(*b, prop);
    return;
  }
  impl_->Ensure(control);
}

void QtBackend::MenuChanged(TMenuItem& item) {
  impl_->Reap();
  const auto it = impl_->actions.find(&item);
  if (it == impl_->actions.end() || !it->second) {
    // A new entry on a shown form: build that form's menu bar again.
    const TMenuItem* top = &item;
    while (top->Parent()) top = top->Parent();
    for (auto& [c, b] : impl_->bindings) {
      if (b.kind != Kind::Form || !b.menu_bar || b.bound_main) continue;
      auto* form = static_cast<TCustomForm*>(b.control);
      if (!form->Menu()) continue;
      const auto& tops = form->Menu()->Items();
      if (std::find(tops.begin(), tops.end(), top) != tops.end()) {
        impl_->BuildMenu(*form);
        return;
      }
    }
    return;
  }
  QAction* action = it->second;
  if (item.Items().empty() && !item.IsSeparator()) {
    action->setText(Impl::MenuText(item));
  } else if (!item.IsSeparator()) {
    action->setText(Q(item.Caption()));
  }
  action->setEnabled(item.Enabled());
  action->setVisible(item.Visible());
}

void QtBackend::ShowForm(TCustomForm& form) {
  impl_->Reap();
  impl_->ShowForm(form);
}
void QtBackend::HideForm(TCustomForm& form) { impl_->HideForm(form); }
TModalResult QtBackend::RunModal(TCustomForm& form) { return impl_->RunModal(form); }

void QtBackend::FocusChanged(TCustomForm& form, TWinControl* /*control*/) {
  if (Application().ActiveForm() == &form || !Application().ActiveForm()) impl_->SyncFocus(form);
}

void QtBackend::Repaint(TControl& control) {
  Impl::Binding* b = impl_->Find(&control);
  if (!b || !b->widget) return;
  QWidget* w = b->kind == Kind::Form && b->window ? b->window.data() : b->widget.data();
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

void QtBackend::ShowBusy(int /*kind*/) {
  QWidget* host = impl_->main_window ? static_cast<QWidget*>(impl_->main_window.data()) : impl_->ParentWindow();
  if (!host) return;
  if (!impl_->busy || impl_->busy->parentWidget() != host) {
    if (impl_->busy) impl_->busy->deleteLater();
    impl_->busy = new BusyOverlay(host);
  }
  ++impl_->busy_depth;
  impl_->busy->ShowNow();
}

void QtBackend::HideBusy() {
  if (impl_->busy_depth > 0) --impl_->busy_depth;
  if (impl_->busy_depth == 0 && impl_->busy) impl_->busy->hide();
}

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

void QtBackend::ShowHelp(const std::string& file, int topic) {
  TMessageBoxRequest request;
  request.Text = "Ajuda não disponível (" + (file.empty() ? std::string("tópico") : file) + " " +
                 std::to_string(topic) + ").";
  request.Type = TMsgDlgType::mtInformation;
  RunMessageBox(impl_->ParentWindow(), request);
}

}  // namespace vcl::qt
