#pragma once
// The Qt renderer of the control model: real widgets for forms and controls, user input fed back
// into the model through the gesture dispatcher, modal loops, message boxes and dialogs.

#include <memory>

#include "platform/Backend.h"

class QMainWindow;
class QMdiArea;
class QWidget;

namespace vcl::qt {

class QtBackend : public IBackend {
 public:
  QtBackend();
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // The window that hosts MDI children, owns dialogs and carries the busy overlay.
  void SetMainWindow(QMainWindow* window);
  // Where forms of style fsMDIChild are shown; without one they are top-level windows.
  void SetMdiArea(QMdiArea* area);
  // The model's main form is drawn by an existing window (the shell's); its controls are not.
  void BindMainForm(TCustomForm& form, QWidget& window);

  // The widget that shows a control (a form: its client area's host), or null before the
  // form was first shown.
  QWidget* WidgetOf(const TControl& control) const;
  // The top-level or MDI sub-window of a form, or null.
  QWidget* WindowOf(const TCustomForm& form) const;
  // Whether the busy overlay is up.
  bool BusyShowing() const;

  void ControlCreated(TControl& control) override;
  void ControlDestroyed(TControl& control) override;
  void PropertyChanged(TControl& control, TProp prop) override;
  void MenuChanged(TMenuItem& item) override;
  void ShowForm(TCustomForm& form) override;
  void HideForm(TCustomForm& form) override;
  TModalResult RunModal(TCustomForm& form) override;
  void FocusChanged(TCustomForm& form, TWinControl* control) override;
  void Repaint(TControl& control) override;
  int MessageBox(const TMessageBoxRequest& request) override;
  std::optional<std::vector<int>> PickList(const TPickListRequest& request) override;
  std::optional<TFindAnswer> Find(const TFindRequest& request) override;
  void ProcessMessages() override;
  void ShowBusy(int kind) override;
  void HideBusy() override;
  void CursorChanged(TCursor cursor) override;
  void ShowHelp(const std::string& file, int topic) override;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vcl::qt
