#pragma once
// Forms, the application object, the screen cursor and the dispatcher of user gestures.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"

namespace vcl {

class IBackend;

class TScrollBox : public TCustomControl {
 public:
  explicit TScrollBox(TComponent* owner);
  bool AcceptsFocus() const override { return false; }
  bool VertScrollOnly() const { return vert_only_; }
  void SetVertScrollOnly(bool v);

 private:
  bool vert_only_ = false;
};

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TPosition { poDesigned, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

using TCloseEvent = std::function<void(TObject& Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject& Sender, bool& CanClose)>;

// A window. Focus moves inside a form follow the enter/exit rules of FocusControl.
class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  bool AcceptsFocus() const override { return false; }

  TFormStyle FormStyle() const { return form_style_; }
  void SetFormStyle(TFormStyle s);
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle s);
  TWindowState WindowState() const { return window_state_; }
  void SetWindowState(TWindowState s);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p);
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientWidth(int w) { SetWidth(w); }
  void SetClientHeight(int h) { SetHeight(h); }
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* m);
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool v) { key_preview_ = v; }

  // The control that has (or will get, when the form becomes active) the focus.
  TWinControl* ActiveControl() const { return active_control_; }
  void SetActiveControl(TWinControl* c);  // as SetFocus on c
  // Moves the focus from the active control A to B: A.OnExit, the OnExit of each container
  // of A that does not contain B (innermost first), the OnEnter of each container of B that
  // does not contain A (outermost first), B.OnEnter. A raise stops the move where it is and
  // propagates; the focus ends on the control a handler focused during the move, or stays.
  // A SetFocus made by a handler during a move that completes redirects it there. Either way
  // that control is the active one (and the renderer's focus) from the SetFocus on, so that a
  // message the handler then shows finds the focus on the field it is about. A control that
  // cannot take the focus is ignored.
  void FocusControl(TWinControl& target);
  // Tab order walk over the focusable controls (containers in their tab order, depth first).
  TWinControl* FindNextControl(TWinControl* current, bool forward) const;
  void SelectNext(bool forward);  // Tab / Shift+Tab

  // Showing. Show() is non-modal; an error of the activation it runs (OnActivate) goes on to
  // its caller, the form staying shown and active. ShowModal() returns when the form closes;
  // `shown`, when given, runs once the form is shown and active (its OnShow and OnActivate have
  // run) and before the user can act in it. When it closes, the form that was active before
  // (its opener) is activated again and its active control gets the focus back.
  void Show();
  TModalResult ShowModal(const std::function<void()>& shown = {});
  bool Modal() const { return modal_; }
  TModalResult ModalResult() const { return modal_result_; }
  // Setting a result other than mrNone closes a modal form.
  void SetModalResult(TModalResult r);
  // Runs OnCloseQuery and OnClose; with caFree the form is destroyed once the running
  // gesture has finished (Application().ProcessReleases).
  void Close();
  bool Closing() const { return closing_; }
  void BringToFront();
  bool Active() const;  // the application's active form
  void Release();       // destroy after the running gesture

  // Handlers named like the suite's: screens put their handlers here.
  TNotifyEvent OnCreate;  // run by Application().CreateForm / InitForm after construction
  TNotifyEvent OnShow;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnDestroy;

  // Gesture: a key pressed while this form is active: shortcuts of the menu first, then the
  // form's OnKeyDown (KeyPreview), the active control's KeyDown, then kSearchKey clicks the
  // active field's search button, Tab / Shift+Tab (with Ctrl too) moves, Return clicks the
  // default button and Escape the cancel button, or closes a modal form that has none
  // (CancelDialog). True when nobody took the key (a real keyboard then sends its character,
  // see KeyPressGesture).
  bool KeyDownGesture(Word key, TShiftState shift);
  // Gesture: a character typed while this form is active: the form's OnKeyPress (KeyPreview),
  // then the active control's KeyPress.
  void KeyPressGesture(char key);
  // F1 that no menu shortcut, key preview or control took: the form's help. By default the
  // backend's help for the form's HelpContext; a form that knows its help file overrides it.
  virtual void HelpRequested();

  // Called by the application when this form becomes / stops being the active one.
  void Activated();
  void Deactivated();

 protected:
  // Escape reached a modal form and nothing on it took the key (no edit to cancel, no cancel
  // button): the dialog closes, as a dialog's Cancel does. Base forms close the way their own
  // close command does.
  virtual void CancelDialog();

 private:
  friend class TControl;
  friend class TWinControl;
  friend class TApplication;
  // The control (or one inside it) is going away: the form no longer points at it.
  void forget_control(TWinControl& control);
  void run_focus_move(TWinControl* target);
  TWinControl* move_once(TWinControl* target);
  bool close_form();
  void hide_form();
  TButton* find_dialog_button(bool want_default) const;

  TWinControl* entered_control_ = nullptr;  // whose enter handlers ran: the real focus
  bool modal_running_ = false;               // ShowModal is on the stack
  TFormStyle form_style_ = TFormStyle::fsNormal;
  TFormBorderStyle border_style_ = TFormBorderStyle::bsSizeable;
  TWindowState window_state_ = TWindowState::wsNormal;
  TPosition position_ = TPosition::poDesigned;
  TMainMenu* menu_ = nullptr;
  bool key_preview_ = false;
  TWinControl* active_control_ = nullptr;
  bool modal_ = false;
  bool closing_ = false;
  TModalResult modal_result_ = TModalResult::mrNone;
  int focus_move_depth_ = 0;
  TWinControl* focus_redirect_ = nullptr;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

enum class TCursor { crDefault, crHourGlass, crArrow, crSQLWait };

// The application: owns the forms, knows the active one and the backend.
class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Creates a form owned by the application and runs its OnCreate (FormCreate). If the
  // creation raises, the form is destroyed and the error propagates.
  template <class T, class... Args>
  T& CreateForm(Args&&... args) {
    auto& form = Create<T>("", std::forward<Args>(args)...);
    InitForm(form);
    return form;
  }
  void InitForm(TCustomForm& form);  // OnCreate; destroys the form when it raises

  TCustomForm* MainForm() const { return main_form_; }
  void SetMainForm(TCustomForm* f) { main_form_ = f; }
  TCustomForm* ActiveForm() const { return active_form_; }
  void SetActiveForm(TCustomForm* f);  // deactivates the old, activates the new
  std::vector<TCustomForm*> Forms() const;  // every form alive, in creation order
  bool IsFormAlive(const TCustomForm* f) const;

  // Destroys the forms released during the gesture that just ended. Does nothing while a
  // gesture runs (a handler on the stack may still use them) and spares a form whose
  // ShowModal has not returned yet.
  void ProcessReleases();
  void ReleaseForm(TCustomForm& f);
  // Shows an exception's message as an error box (EAbort: nothing).
  void ShowException(const std::exception& e);
  // Gestures being dispatched now (nested ones count: a modal loop runs inside a gesture).
  int GestureDepth() const { return gesture_depth_; }

  IBackend& Backend();
  void SetBackend(IBackend* backend);  // non-owning; null = the built-in headless one
  // Handles what the user did meanwhile (the backend's ProcessMessages): a long task calls it
  // between its steps, and guards itself against what those gestures may do.
  void ProcessMessages();
  IBackend* InstalledBackend() const { return backend_; }  // null when the built-in one serves

 private:
  friend class TCustomForm;
  friend bool Dispatch(const std::function<void()>& gesture);
  void form_created(TCustomForm& f);
  void form_destroyed(TCustomForm& f);
  void destroy_form(TCustomForm& f);
  // Activates a form the way the window system does: an error of its OnActivate is shown,
  // not thrown at whoever showed the form.
  void activate_quietly(TCustomForm* f);
  TCustomForm* last_visible_form(const TCustomForm* except) const;

  TCustomForm* main_form_ = nullptr;
  TCustomForm* active_form_ = nullptr;
  std::vector<TCustomForm*> releasing_;
  IBackend* backend_ = nullptr;
  std::unique_ptr<IBackend> default_backend_;
  std::vector<TCustomForm*> live_forms_;
  std::vector<TCustomForm*> history_;  // activation order, most recent last
  int gesture_depth_ = 0;
};

// The process's application object (a session service).
TApplication& Application();

// The screen's mouse cursor.
class TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);
  TCustomForm* ActiveForm() const;
  TWinControl* ActiveControl() const;

 private:
  TCursor cursor_ = TCursor::crDefault;
};
TScreen& Screen();

// Runs one user gesture as the message loop would: EAbort is swallowed, any other
// exception is shown as an error box; nothing escapes. Then released forms are destroyed.
// Returns false when the gesture ended with an exception (shown or silent).
bool Dispatch(const std::function<void()>& gesture);

}  // namespace vcl
