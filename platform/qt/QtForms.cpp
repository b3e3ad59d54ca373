// Forms: the window (top-level, MDI child or modal dialog) that hosts a form's client area,
// its placement and size, window state, caption and modal loop.

#include <QApplication>
#include <QEventLoop>
#include <QMdiSubWindow>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt/Palette.h"
#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

// The widget that holds a form's menu bar and client area. It asks for the form's designed size,
// so that whoever arranges windows (an MDI area cascading them) keeps them at that size.
class FormHost : public QWidget {
 public:
  QSize design;  // the client area's, without the menu bar
  QSize sizeHint() const override {
    const int menu = layout() && layout()->menuBar() ? layout()->menuBar()->sizeHint().height() : 0;
    return {design.width(), design.height() + menu};
  }
};

int menu_height(const Binding& b) { return b.menu_bar ? b.menu_bar->sizeHint().height() : 0; }

void apply_form_geometry(Binding& b) {
  if (b.bound_main || !b.widget) return;
  auto& form = static_cast<TCustomForm&>(*b.control);
  const QSize client(std::max(form.Width(), 120), std::max(form.Height(), 60));
  const QSize size(client.width(), client.height() + menu_height(b));
  if (auto* host = dynamic_cast<FormHost*>(b.widget.data())) host->design = client;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(b.window.data())) {
    // The frame and title bar around the host's size, as a cascade sizes it too.
    sub->resize(sub->sizeHint());
  } else if (b.dialog) {
    // Dialog borders do not resize, as the VCL's bsDialog and bsSingle do not.
    const TFormBorderStyle border = form.BorderStyle();
    if (border == TFormBorderStyle::bsDialog || border == TFormBorderStyle::bsSingle) {
      b.dialog->setFixedSize(size);
      // A dialog border has a title and a close box only, as the VCL draws it.
      const Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowCloseButtonHint;
      // Setting flags hides a shown window: only once, before it first shows.
      if (border == TFormBorderStyle::bsDialog && b.dialog->windowFlags() != flags) {
        b.dialog->setWindowFlags(flags);
      }
    } else {
      b.dialog->resize(size);
    }
  } else {
    b.widget->resize(size);
  }
}

void apply_window_state(Binding& b) {
  if (b.bound_main || !b.window) return;
  auto& form = static_cast<TCustomForm&>(*b.control);
  if (!b.window->isVisible()) return;
  switch (form.WindowState()) {
    case TWindowState::wsMinimized: b.window->showMinimized(); break;
    case TWindowState::wsMaximized: b.window->showMaximized(); break;
    default: b.window->showNormal(); break;
  }
}

void place(const Binding& b, QWidget& window, QWidget* relative_to) {
  auto& form = static_cast<TCustomForm&>(*b.control);
  if (form.Position() == TPosition::poDesigned) {
    if (qobject_cast<QMdiSubWindow*>(&window)) window.move(std::max(0, form.Left()), std::max(0, form.Top()));
    return;
  }
  const QRect area = relative_to ? relative_to->geometry()
                                 : (window.screen() ? window.screen()->availableGeometry() : QRect());
  if (area.isValid()) window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

// Shows the window with the form's client area in it, in front and active.
void bring_up(QWidget& window, QWidget& content, const QString& caption) {
  window.setWindowTitle(caption);
  content.show();
  window.show();
  window.raise();
  window.activateWindow();
}

class FormKindImpl : public ControlKind {
 public:
  // A form placed inside another control (never shown as a window of its own).
  QWidget* Create(Renderer& /*r*/, Binding& /*b*/, QWidget* parent) const override { return new QWidget(parent); }

  void Apply(Renderer& /*r*/, Binding& b, TProp prop) const override {
    TControl& c = *b.control;
    if (prop == TProp::Caption) {
      if (b.bound_main) {
        if (b.window) b.window->setWindowTitle(Q(c.Caption()));
        return;
      }
      b.widget->setWindowTitle(Q(c.Caption()));
      if (b.window) b.window->setWindowTitle(Q(c.Caption()));
      if (b.dialog) b.dialog->setWindowTitle(Q(c.Caption()));
    } else if (prop == TProp::WindowState) {
      apply_window_state(b);
    } else if (prop == TProp::ModalResult) {
      if (b.loop && static_cast<TCustomForm&>(c).ModalResult() != TModalResult::mrNone) b.loop->quit();
    }
  }

  void ApplyGeometry(Renderer& /*r*/, Binding& b, TProp /*prop*/) const override { apply_form_geometry(b); }

  // The client area takes the form's colour; clBtnFace is the window colour of the style.
  void ApplyColor(Binding& b) const override {
    if (!b.container) return;
    const QPalette base = QApplication::palette();
    const QColor color = ToQColor(b.control->Color(), base);
    QPalette cp = b.container->palette();
    cp.setColor(QPalette::Window, color == base.color(QPalette::Button) ? base.color(QPalette::Window) : color);
    b.container->setPalette(cp);
  }

  bool IsContainer() const override { return true; }
};

}  // namespace

const ControlKind& FormKind() {
  static const FormKindImpl form;
  return form;
}

const ControlKind* FormKindOf(const TControl& c) {
  return dynamic_cast<const TCustomForm*>(&c) ? &FormKind() : nullptr;
}

void Renderer::MaterializeForm(TCustomForm& form) {
  if (Binding* b = Find(&form); b && (b->container || b->bound_main)) {
    // The shell's own window draws a bound form: it gets no window of its own.
    if (b->container) Sweep(form);
    return;
  }
  Binding b;
  b.control = &form;
  b.kind = &FormKind();
  auto* host = new FormHost;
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

void Renderer::ShowForm(TCustomForm& form) {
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
      apply_form_geometry(b);
      place(b, *sub, nullptr);
    }
    sub->setWindowTitle(Q(form.Caption()));
    // The model activates the form itself once it shows (its caller hears of a failure).
    const SyncScope sync(syncing);
    b.widget->show();
    sub->show();
    sub->raise();
    mdi->setActiveSubWindow(sub);
  } else if (b.dialog) {
    // Shown modally before: its dialog now shows without modality.
    b.dialog->setWindowModality(Qt::NonModal);
    bring_up(*b.dialog, *b.widget, Q(form.Caption()));
  } else {
    if (first) {
      b.widget->setParent(main_window, Qt::Window);
      apply_form_geometry(b);
      place(b, *b.widget, main_window);
    }
    bring_up(*b.widget, *b.widget, Q(form.Caption()));
  }
  apply_window_state(b);
  Relayout(form);
  if (Application().ActiveForm() == &form) SyncFocus(form);
}

void Renderer::HideForm(TCustomForm& form) {
  Binding* b = Find(&form);
  if (!b) return;
  if (b->loop) b->loop->quit();
  if (b->bound_main) return;
  if (b->dialog) b->dialog->hide();
  if (b->window) b->window->hide();
}

TModalResult Renderer::RunModal(TCustomForm& form) {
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
    apply_form_geometry(*b);
    place(*b, *dialog, dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr);
  }
  QPointer<QDialog> dialog = b->dialog;
  const QPointer<QWidget> opener = dialog->parentWidget();
  dialog->setWindowModality(Qt::ApplicationModal);
  bring_up(*dialog, *b->widget, Q(form.Caption()));
  Relayout(form);
  SyncFocus(form);
  QEventLoop loop;
  b->loop = &loop;
  if (form.ModalResult() == TModalResult::mrNone && !form.Closing()) loop.exec(QEventLoop::DialogExec);
  b = Find(&form);
  if (!b) {
    if (dialog) dialog->deleteLater();
    ReturnFocus(opener);
    return TModalResult::mrCancel;
  }
  b->loop = nullptr;
  if (dialog) dialog->hide();
  ReturnFocus(opener);
  return form.ModalResult();
}

}  // namespace vcl::qt
