/*
 * Runs the life of windows: showing, modal loops, focus moves, keyboard gestures, activation,
 * closing and delayed destruction. A gesture enters through Dispatch, which counts it in
 * gesture_depth_, turns exceptions into a message box and afterwards lets ProcessReleases destroy
 * the forms queued by Release. TApplication keeps raw pointers to the live, released and recently
 * active forms; a form registers in its constructor and is removed from all of them in its
 * destructor. SetActiveForm is the path of an activation, and it leads to Activated, where a focus
 * choice remembered while the form was inactive becomes a real move. Inside a form,
 * active_control_ names the intended focus and entered_control_ the control whose enter handlers
 * have run; the two may differ during a move or while the form is inactive.
 */
#include "platform/Forms.h"

#include <algorithm>
#include <cstdio>

#include "platform/Backend.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/HeadlessBackend.h"
#include "platform/ScopeGuard.h"

namespace vcl {

namespace {

// Counts a nesting level for the time of a scope.
class DepthGuard {
 public:
  // The level is held by reference and given back by the destructor, so a handler that raises
  // cannot leave the count too high.
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

// A redirect during the enter handlers starts a further move; this bounds handlers that keep
// sending the focus back and forth.
constexpr int kMaxFocusHops = 8;

// Appends the windowed controls below the container depth first: a control comes right before its
// own children. Nothing is filtered by visibility or focus here; callers test that themselves.
void collect_tab_order(const TWinControl& container, std::vector<TWinControl*>& out) {
  std::vector<TWinControl*> children;
  for (TControl* c : container.ChildControls()) {
    if (auto* w = dynamic_cast<TWinControl*>(c)) children.push_back(w);
  }
  // The sort must be stable: siblings with an equal TabOrder keep the order in which ChildControls
  // lists them.
  std::stable_sort(children.begin(), children.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (TWinControl* w : children) {
    if (dynamic_cast<TCustomForm*>(w) != nullptr) continue;  // an embedded form walks its own order
    out.push_back(w);
    collect_tab_order(*w, out);
  }
}

}  // namespace

// ---- TScrollBox -------------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* owner) : TCustomControl(owner) {}

void TScrollBox::SetVertScrollOnly(bool v) {
  // An unchanged value returns before Changed, so a repeated assignment causes no notification.
  // The form's property setters below follow the same rule.
  if (v == vert_only_) return;
  vert_only_ = v;
  Changed(TProp::ScrollBars);
}

// ---- TCustomForm ------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  SetVisibleQuiet(false);  // a form shows when Show or ShowModal is called
  Application().form_created(*this);
}

TCustomForm::~TCustomForm() {
  // Components are destroyed while this object is still a complete form, because their teardown
  // may still reach its members. form_destroyed comes last and drops the application's pointers to
  // the form.
  DestroyComponents();
  if (Visible()) Application().Backend().HideForm(*this);
  Application().form_destroyed(*this);
}

void TCustomForm::SetFormStyle(TFormStyle s) {
  if (s == form_style_) return;
  form_style_ = s;
  Changed(TProp::Style);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle s) {
  if (s == border_style_) return;
  border_style_ = s;
  Changed(TProp::BorderStyle);
}

void TCustomForm::SetWindowState(TWindowState s) {
  if (s == window_state_) return;
  window_state_ = s;
  Changed(TProp::WindowState);
}

void TCustomForm::SetPosition(TPosition p) {
  if (p == position_) return;
  position_ = p;
  Changed(TProp::Position);
}

void TCustomForm::SetMenu(TMainMenu* m) {
  if (m == menu_) return;
  menu_ = m;
  Changed(TProp::Items);
}

void TCustomForm::SetActiveControl(TWinControl* c) {
  if (c == nullptr) {
    // Clearing runs no exit handlers. During a focus move it is ignored, since move_once is then
    // the one that settles both pointers.
    if (focus_move_depth_ == 0) {
      active_control_ = nullptr;
      entered_control_ = nullptr;
    }
    return;
  }
  FocusControl(*c);
}

// Clears the three pointers separately, because during a move they can name three different
// controls. No exit handler or backend call is made for the vanished control.
void TCustomForm::forget_control(TWinControl& control) {
  if (active_control_ != nullptr && control.ContainsControl(*active_control_)) active_control_ = nullptr;
  if (entered_control_ != nullptr && control.ContainsControl(*entered_control_)) entered_control_ = nullptr;
  if (focus_redirect_ != nullptr && control.ContainsControl(*focus_redirect_)) focus_redirect_ = nullptr;
}

void TCustomForm::FocusControl(TWinControl& target) {
  // The form itself, a control of another form and a control that cannot take the focus are
  // ignored without an error.
  if (&target == this || target.Form() != this || !target.CanFocus()) return;
  if (focus_move_depth_ > 0) {
    // A handler of the running move asks for the focus: the move goes there instead. It is
    // there at once for whatever the handler shows next (a message box about that field).
    focus_redirect_ = &target;
    // Only the intended focus changes here; entered_control_ stays as it is, because the running
    // move_once still has to finish the exits and enters that belong to the redirect.
    if (active_control_ != &target) {
      active_control_ = &target;
      if (Active()) Application().Backend().FocusChanged(*this, active_control_);
    }
    return;
  }
  if (!Active()) {
    // Remembered; the move (with its handlers) happens when the form becomes active.
    active_control_ = &target;
    return;
  }
  // The control has already been entered, so its handlers do not run again; only a differing
  // active_control_ is brought back in line.
  if (&target == entered_control_) {
    active_control_ = &target;
    return;
  }
  run_focus_move(&target);
}

void TCustomForm::run_focus_move(TWinControl* target) {
  // Each pass returns the control that a handler asked for during the enter phase, or null when
  // the focus has settled. If the OnEnter of B focuses C, the first pass enters B and returns C,
  // and the second leaves B and enters C. After eight passes a further request is dropped and the
  // focus stays on the control entered last.
  for (int hop = 0; target != nullptr && hop < kMaxFocusHops; ++hop) target = move_once(target);
  // Told after the last pass, so the backend ends on the settled control even if a redirect it
  // heard of earlier was dropped.
  Application().Backend().FocusChanged(*this, active_control_);
}

// Makes one complete move from entered_control_ to the target and returns a follow-up target, or
// null. Redirects during the exit phase change the destination of this same move; redirects during
// the enter phase are returned for run_focus_move to carry out. For A in panel P and B in panel Q,
// the order is exit A, exit P, enter Q, enter B.
TWinControl* TCustomForm::move_once(TWinControl* target) {
  TWinControl* const from = entered_control_;
  focus_redirect_ = nullptr;
  std::vector<TWinControl*> enter;
  std::vector<TWinControl*> exited;
  {
    // Where the focus ends when a handler raises: a control a handler focused, else where it was.
    const ScopeFail settle_after_raise([&] {
      TWinControl* where = focus_redirect_ != nullptr && focus_redirect_->CanFocus() ? focus_redirect_ : from;
      focus_redirect_ = nullptr;
      active_control_ = where;
      entered_control_ = where;
      Application().Backend().FocusChanged(*this, active_control_);
    });
    // Declared after settle_after_raise and therefore destroyed before it: when a handler raises,
    // the depth is already back down by the time the focus is settled.
    const DepthGuard guard(focus_move_depth_);
    // As in the suite, ActiveControl already names the destination while the handlers run.
    active_control_ = target;
    if (from != nullptr) {
      from->FocusLeaving();
      if (focus_redirect_ != nullptr) {
        target = focus_redirect_;
        focus_redirect_ = nullptr;
        active_control_ = target;
      }
      // FocusLeaving sent the focus back to where it was, so the move ends before an OnExit has
      // run.
      if (target == from) {
        active_control_ = from;
        return nullptr;
      }
      for (TWinControl* x = from; x != nullptr && x != this; x = x->Parent()) {
        // Tested against the current target on each round, so a redirect made by an inner OnExit
        // also decides which outer containers are still left.
        if (x->ContainsControl(*target)) break;
        // Recorded before the handler is called; the enter phase needs to know which containers
        // were really left.
        exited.push_back(x);
        if (x->OnExit) x->OnExit(*x);
        if (focus_redirect_ != nullptr) {
          target = focus_redirect_;
          focus_redirect_ = nullptr;
          active_control_ = target;
          if (target == from) return nullptr;  // sent back: the focus stays, nothing is entered
        }
      }
    }
    if (!target->CanFocus()) {
      // A handler disabled or hid the destination: the focus stays.
      active_control_ = from;
      return nullptr;
    }
    for (TWinControl* y = target; y != nullptr && y != this; y = y->Parent()) {
      // A container left by this move (before a handler redirected it back inside) is entered again.
      const bool left = std::find(exited.begin(), exited.end(), y) != exited.end();
      // The climb stops at the first container that also holds the old control, since the focus
      // never left it. Example: A and B sit in P, the focus goes from A to a control outside, and
      // the OnExit of P redirects to B. P contains A but is in exited, so it is entered again
      // before B.
      if (y != target && from != nullptr && y->ContainsControl(*from) && !left) break;
      enter.push_back(y);
    }
    // The climb collected the innermost control first, while enter handlers run from the outermost
    // container inward.
    std::reverse(enter.begin(), enter.end());
    // A redirect does not cut this loop short: the remaining enter handlers still run, and the
    // request is picked up below.
    for (TWinControl* y : enter) {
      if (y->OnEnter) y->OnEnter(*y);
    }
  }
  active_control_ = target;
  // From here the target counts as entered, so a follow-up pass starts from it and runs its exit
  // handlers.
  entered_control_ = target;
  TWinControl* next = focus_redirect_;
  focus_redirect_ = nullptr;
  // A request for the control just entered, or for one that can no longer take the focus, ends the
  // chain.
  if (next == target || (next != nullptr && !next->CanFocus())) next = nullptr;
  return next;
}

TWinControl* TCustomForm::FindNextControl(TWinControl* current, bool forward) const {
  std::vector<TWinControl*> all;
  collect_tab_order(*this, all);
  const auto is_stop = [](const TWinControl* w) { return w->CanFocus() && w->TabStop(); };
  const int n = static_cast<int>(all.size());
  if (n == 0) return nullptr;
  const auto found = std::find(all.begin(), all.end(), current);
  // A null current, or one outside the tab order, has no position to step from: the search gives
  // the first stop going forward or the last going backward.
  if (found == all.end()) {
    if (forward) {
      const auto it = std::find_if(all.begin(), all.end(), is_stop);
      return it == all.end() ? nullptr : *it;
    }
    const auto it = std::find_if(all.rbegin(), all.rend(), is_stop);
    return it == all.rend() ? nullptr : *it;
  }
  // Walk around from the current control, which counts only when nothing else takes the focus.
  const int at = static_cast<int>(found - all.begin());
  for (int step = 1; step <= n; ++step) {
    // Adding n before the second remainder keeps the index from going negative. With n = 5 and at
    // = 0, one step backward gives (-1 % 5 + 5) % 5 = 4, the last control. Step n lands on the
    // current control again.
    const int i = ((forward ? at + step : at - step) % n + n) % n;
    if (is_stop(all[static_cast<std::size_t>(i)])) return all[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

void TCustomForm::SelectNext(bool forward) {
  TWinControl* next = FindNextControl(active_control_, forward);
  if (next != nullptr && next != active_control_) FocusControl(*next);
}

void TCustomForm::Show() {
  closing_ = false;
  // OnShow runs only on the change from hidden to shown; a form already visible is just shown
  // again by the backend and activated.
  if (!Visible()) {
    SetVisible(true);
    if (OnShow) OnShow(*this);
  }
  Application().Backend().ShowForm(*this);
  // Whoever shows a form hears of an error of its activation (a screen that could not start).
  Application().SetActiveForm(this);
}

TModalResult TCustomForm::ShowModal(const std::function<void()>& shown) {
  // Checked before any state changes, so a refused call leaves the running dialog or the visible
  // window as it was.
  if (modal_running_ || Visible()) throw EInvalidOperation("Não é possível tornar modal uma janela visível");
  TApplication& app = Application();
  // Must be read before this form is activated below, otherwise it would name the dialog itself.
  TCustomForm* const opener = app.ActiveForm();
  modal_ = true;
  modal_running_ = true;
  modal_result_ = TModalResult::mrNone;
  closing_ = false;
  // Shared by the normal end and the raise. The form may already be hidden by close_form, hence
  // the test of Visible.
  auto finish = [&] {
    if (Visible()) {
      SetVisibleQuiet(false);
      Changed(TProp::Visible);
      app.Backend().HideForm(*this);
    }
    modal_ = false;
    modal_running_ = false;
    // If a handler has meanwhile activated some other form, that choice is kept. The opener may
    // have been destroyed or hidden during the dialog, so it is checked before use; otherwise the
    // most recently active visible form takes over.
    if (app.ActiveForm() == this || app.ActiveForm() == nullptr) {
      // The opener gets the activation back (its OnActivate runs again).
      TCustomForm* back = app.IsFormAlive(opener) && opener != this && opener->Visible() ? opener
                                                                                          : app.last_visible_form(this);
      app.activate_quietly(back);  // none left: no form is active
    }
  };
  TModalResult result = TModalResult::mrCancel;
  {
    const ScopeFail finish_on_raise(finish);
    SetVisible(true);
    if (OnShow) OnShow(*this);
    app.activate_quietly(this);
    if (shown) shown();
    result = app.Backend().RunModal(*this);
  }
  // A result set on the form wins over the one RunModal returns, and when both are mrNone the
  // answer is mrCancel, so the caller never receives mrNone.
  if (modal_result_ == TModalResult::mrNone) modal_result_ = result == TModalResult::mrNone ? TModalResult::mrCancel : result;
  // Copied out first, because ProcessReleases can destroy this object. With modal_running_ cleared
  // by finish, a caFree dialog is no longer spared there.
  const TModalResult answer = modal_result_;
  finish();
  app.ProcessReleases();  // this form may be gone now: nothing below touches it
  return answer;
}

void TCustomForm::SetModalResult(TModalResult r) {
  const TModalResult before = modal_result_;
  modal_result_ = r;
  if (r != before) Changed(TProp::ModalResult);
  // Outside a running modal loop the result is merely stored. Inside one, setting the same result
  // again still tries to close, since only the notification depends on a change.
  if (!modal_running_ || r == TModalResult::mrNone || !Visible()) return;
  const ScopeFail stay_on_raise([this] { modal_result_ = TModalResult::mrNone; });
  if (!close_form()) modal_result_ = TModalResult::mrNone;  // the close was refused: the dialog stays
}

void TCustomForm::Close() {
  if (modal_running_) {
    const TModalResult before = modal_result_;
    // The close handlers already see mrCancel when no result was chosen. A refusal or a raise puts
    // the former value back, so the dialog goes on as if Close had not been called.
    if (modal_result_ == TModalResult::mrNone) modal_result_ = TModalResult::mrCancel;
    const ScopeFail stay_on_raise([this, before] { modal_result_ = before; });
    if (!close_form()) modal_result_ = before;
    return;
  }
  close_form();
}

// Returns true when the form was hidden or minimized, false when a handler refused or a close is
// already running. OnCloseQuery is asked first, and OnClose then may change the default action.
bool TCustomForm::close_form() {
  // A Close made from inside OnCloseQuery or OnClose ends here, before the ScopeExit exists, so it
  // cannot reset the flag of the outer close.
  if (closing_) return false;
  const ScopeExit reset([this] { closing_ = false; });
  closing_ = true;
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(*this, can_close);
  if (!can_close) return false;
  TCloseAction action = form_style_ == TFormStyle::fsMDIChild ? TCloseAction::caMinimize : TCloseAction::caHide;
  if (OnClose) OnClose(*this, action);
  if (action == TCloseAction::caNone) return false;
  // A modal form is never minimized by closing: caMinimize falls through to hiding it, so that the
  // dialog can end.
  if (action == TCloseAction::caMinimize && !modal_running_) {
    SetWindowState(TWindowState::wsMinimized);
    return true;
  }
  hide_form();
  // Only queues the form; its handlers are still on the stack here, so it must outlive this call.
  if (action == TCloseAction::caFree) Release();
  return true;
}

void TCustomForm::hide_form() {
  if (!Visible()) return;
  SetVisible(false);
  TApplication& app = Application();
  app.Backend().HideForm(*this);
  // A modal dialog hands the activation back when its ShowModal ends.
  if (!modal_running_ && app.ActiveForm() == this) app.activate_quietly(app.last_visible_form(this));
}

void TCustomForm::BringToFront() {
  Application().Backend().ShowForm(*this);
  if (Visible()) Application().activate_quietly(this);
}

bool TCustomForm::Active() const { return Application().ActiveForm() == this; }

void TCustomForm::Release() { Application().ReleaseForm(*this); }

// Gives the first match in tab order. Hidden or disabled buttons are skipped, so a later default
// or cancel button can take the key.
TButton* TCustomForm::find_dialog_button(bool want_default) const {
  std::vector<TWinControl*> all;
  collect_tab_order(*this, all);
  for (TWinControl* w : all) {
    auto* b = dynamic_cast<TButton*>(w);
    if (b == nullptr || !b->Showing() || !b->EffectiveEnabled()) continue;
    if (want_default ? b->Default() : b->Cancel()) return b;
  }
  return nullptr;
}

// Handlers take a key by setting it to 0, which stops the chain at that point. The order matters:
// an edit or grid that uses Return or Escape itself gets it before the dialog buttons do.
bool TCustomForm::KeyDownGesture(Word key, TShiftState shift) {
  if (menu_ != nullptr) {
    if (TMenuItem* item = menu_->FindShortCut(ShortCut(key, shift)); item != nullptr) {
      item->Click();
      return false;
    }
  }
  if (key_preview_ && OnKeyDown) {
    OnKeyDown(*this, key, shift);
    if (key == 0) return false;
  }
  if (active_control_ != nullptr && active_control_->CanFocus()) {
    active_control_->KeyDown(key, shift);
    if (key == 0) return false;
  }
  if (key == kSearchKey && shift == 0 && active_control_ != nullptr && active_control_->SearchButton() != nullptr) {
    active_control_->SearchButton()->Click();
    return false;
  }
  if (key == VK_F1 && shift == 0) {
    HelpRequested();
    return false;
  }
  // Ctrl+Tab leaves a control that keeps Tab for itself (a grid moving between columns).
  if (key == VK_TAB && (shift & ssAlt) == 0) {
    SelectNext((shift & ssShift) == 0);
    return false;
  }
  if ((key == VK_RETURN || key == VK_ESCAPE) && shift == 0) {
    // Return presses the focused button, else the default one.
    auto* focused_button = dynamic_cast<TButton*>(active_control_);
    // A focused button takes Return even when another one is the default. Escape ignores the focus
    // and looks for the cancel button.
    TButton* b = key == VK_RETURN && focused_button != nullptr ? focused_button : find_dialog_button(key == VK_RETURN);
    if (b != nullptr) {
      b->DialogKeyClick();
      return false;
    }
    if (key == VK_ESCAPE && modal_running_) {
      CancelDialog();
      return false;
    }
  }
  return true;
}

void TCustomForm::CancelDialog() { Close(); }

void TCustomForm::HelpRequested() { Application().Backend().ShowHelp({}, HelpContext()); }

void TCustomForm::KeyPressGesture(char key) {
  if (key_preview_ && OnKeyPress) {
    OnKeyPress(*this, key);
    if (key == 0) return;
  }
  if (active_control_ != nullptr && active_control_->CanFocus()) active_control_->KeyPress(key);
}

void TCustomForm::Activated() {
  {
    // The window is the active one whatever its handler met: the renderer's focus goes back to
    // where the model has it, as it would after a handler that ran to its end.
    const ScopeFail refocus_on_raise([this] {
      // Skipped when the handler activated another form, or while a focus move of this form is
      // running and will report its own outcome.
      if (Active() && focus_move_depth_ == 0) Application().Backend().FocusChanged(*this, entered_control_);
    });
    if (OnActivate) OnActivate(*this);
  }
  if (!Active()) return;  // the handler activated another form
  // Activated again while one of its own focus moves runs (a dialog opened by an exit handler
  // closed): that move decides where the focus goes.
  if (focus_move_depth_ > 0) return;
  // A form activated without a chosen control starts on its first tab stop.
  if (active_control_ == nullptr) active_control_ = FindNextControl(nullptr, true);
  // True for a control picked while the form was inactive: its move, with the exit and enter
  // handlers, happens now. On a plain return to the form both pointers agree, so no handler runs
  // and only the backend is told.
  if (active_control_ != nullptr && active_control_ != entered_control_ && active_control_->CanFocus()) {
    TWinControl* target = active_control_;
    active_control_ = entered_control_;
    run_focus_move(target);
  } else {
    Application().Backend().FocusChanged(*this, active_control_);
  }
}

void TCustomForm::Deactivated() {
  // The focused control gets no exit handler here, and entered_control_ keeps its value for the
  // next activation.
  if (OnDeactivate) OnDeactivate(*this);
}

// ---- TApplication -----------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) { SetName("Application"); }

TApplication::~TApplication() {
  // The owned forms remove themselves from the lists while being destroyed, so the lists are
  // cleared only afterwards.
  DestroyComponents();
  live_forms_.clear();
  history_.clear();
}

void TApplication::InitForm(TCustomForm& form) {
  {
    const ScopeFail destroy_on_raise([&form] {
      if (form.Owner() != nullptr) form.Owner()->DestroyComponent(form);
    });
    if (form.OnCreate) form.OnCreate(form);
  }
  // The first form to get through its OnCreate becomes the main form; one whose OnCreate raised
  // never gets here.
  if (main_form_ == nullptr) main_form_ = &form;
}

void TApplication::SetActiveForm(TCustomForm* f) {
  if (f != nullptr && !IsFormAlive(f)) return;
  if (f == active_form_) return;
  TCustomForm* old = active_form_;
  // Set before either handler runs, so the old form's OnDeactivate already sees the new form as
  // active.
  active_form_ = f;
  if (f != nullptr) {
    // Moves the form to the end instead of adding it twice; last_visible_form relies on the most
    // recent being last.
    history_.erase(std::remove(history_.begin(), history_.end(), f), history_.end());
    history_.push_back(f);
  }
  if (old != nullptr) old->Deactivated();
  // OnDeactivate may have activated yet another form. That nested call has done its own
  // activation, so this one must not follow it.
  if (f != nullptr && active_form_ == f) f->Activated();
}

void TApplication::activate_quietly(TCustomForm* f) {
  try {
    SetActiveForm(f);
  } catch (const std::exception& e) {
    // Showing the error can itself raise, for instance from the backend; the text then goes to
    // stderr so that callers such as finish are not interrupted.
    try {
      ShowException(e);
    } catch (...) {
      std::fprintf(stderr, "erro não exibido: %s\n", e.what());
    }
  } catch (...) {
    // Nothing to show for an error that is not an exception object.
  }
}

TCustomForm* TApplication::last_visible_form(const TCustomForm* except) const {
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if (*it != except && (*it)->Visible()) return *it;
  }
  return nullptr;
}

std::vector<TCustomForm*> TApplication::Forms() const { return live_forms_; }

bool TApplication::IsFormAlive(const TCustomForm* f) const {
  return f != nullptr && std::find(live_forms_.begin(), live_forms_.end(), f) != live_forms_.end();
}

void TApplication::form_created(TCustomForm& f) { live_forms_.push_back(&f); }

void TApplication::form_destroyed(TCustomForm& f) {
  // Removes the form from every list and pointer the application holds, so none of them outlives
  // the object.
  live_forms_.erase(std::remove(live_forms_.begin(), live_forms_.end(), &f), live_forms_.end());
  history_.erase(std::remove(history_.begin(), history_.end(), &f), history_.end());
  releasing_.erase(std::remove(releasing_.begin(), releasing_.end(), &f), releasing_.end());
  if (active_form_ == &f) active_form_ = nullptr;
  if (main_form_ == &f) main_form_ = nullptr;
}

void TApplication::ReleaseForm(TCustomForm& f) {
  // A form released twice is queued once, so it is not destroyed a second time.
  if (std::find(releasing_.begin(), releasing_.end(), &f) == releasing_.end()) releasing_.push_back(&f);
}

void TApplication::ProcessReleases() {
  if (gesture_depth_ > 0) return;
  // Searches afresh after each form, because the handlers run by destroy_form may release or
  // destroy others and so change the list. Forms still in ShowModal stay queued for a later call.
  for (;;) {
    const auto it = std::find_if(releasing_.begin(), releasing_.end(),
                                 [](const TCustomForm* f) { return !f->modal_running_; });
    if (it == releasing_.end()) break;
    TCustomForm* f = *it;
    // Taken off the queue before its handlers run, so a nested ProcessReleases cannot pick the
    // same form again.
    releasing_.erase(it);
    destroy_form(*f);
  }
}

void TApplication::destroy_form(TCustomForm& f) {
  try {
    if (f.OnDestroy) f.OnDestroy(f);
  } catch (...) {
    // Destruction goes on whatever its handler says.
  }
  try {
    // Hiding first passes the activation to another visible form while this one is still whole.
    f.hide_form();
  } catch (...) {
  }
  if (f.Owner() != nullptr) f.Owner()->DestroyComponent(f);
}

void TApplication::ShowException(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e) != nullptr) return;
  MessageDlg(e.what(), TMsgDlgType::mtError, mbOK, 0);
}

IBackend& TApplication::Backend() {
  if (backend_ != nullptr) return *backend_;
  // Created on first need and then kept, so setting a null backend later returns to the same
  // built-in one.
  if (!default_backend_) default_backend_ = std::make_unique<HeadlessBackend>();
  return *default_backend_;
}

void TApplication::SetBackend(IBackend* backend) { backend_ = backend; }

void TApplication::ProcessMessages() { Backend().ProcessMessages(); }

TApplication& Application() {
  static TApplication application;
  return application;
}

// ---- TScreen ----------------------------------------------------------------------------

void TScreen::SetCursor(TCursor c) {
  // There is no test for an equal value: the backend hears of each assignment.
  cursor_ = c;
  Application().Backend().CursorChanged(c);
}

TCustomForm* TScreen::ActiveForm() const { return Application().ActiveForm(); }

TWinControl* TScreen::ActiveControl() const {
  const TCustomForm* f = ActiveForm();
  return f != nullptr ? f->ActiveControl() : nullptr;
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

// ---- Dispatch ---------------------------------------------------------------------------

namespace {

// Lets no exception out, which Dispatch depends on because it calls this from inside its own catch
// blocks.
void show_error(const std::string& text) {
  try {
    MessageDlg(text, TMsgDlgType::mtError, mbOK, 0);
  } catch (...) {
    // The backend could not show it either; leave a trace rather than lose it.
    std::fprintf(stderr, "erro não exibido: %s\n", text.c_str());
  }
}

}  // namespace

bool Dispatch(const std::function<void()>& gesture) {
  TApplication& app = Application();
  bool ok = true;
  {
    // The inner block ends before ProcessReleases so that this gesture no longer counts. In a
    // nested Dispatch the outer gesture still does, and the released forms wait for it.
    const DepthGuard depth(app.gesture_depth_);
    try {
      if (gesture) gesture();
    } catch (const EAbort&) {
      ok = false;
    } catch (const std::exception& e) {
      ok = false;
      show_error(e.what());
    } catch (...) {
      ok = false;
      show_error("Erro desconhecido");
    }
  }
  try {
    // An error here is only traced; the returned value speaks of the gesture alone.
    app.ProcessReleases();
  } catch (...) {
    std::fprintf(stderr, "erro ao liberar formulários\n");
  }
  return ok;
}

}  // namespace vcl
