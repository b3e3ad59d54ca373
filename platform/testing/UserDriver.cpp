/*
 * Acts out a user's keyboard and mouse in tests, working on the controls directly while a headless
 * backend stands in for the screen. The constructor installs that backend and the destructor puts
 * the former one back. Input runs as gestures through Dispatch: a method brings the control's form
 * forward, moves the focus, then sends keys or calls the control. Answers to dialogs are queued in
 * the backend, so they must be scripted before the gesture that opens the dialog. Problems are
 * reported with ADD_FAILURE, which marks the test failed but lets it run on.
 */
#include "platform/testing/UserDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/TextFold.h"

namespace vcl::testing {

namespace {

std::string describe(const TControl& c) {
  return c.Name().empty() ? std::string("(unnamed control)") : "'" + c.Name() + "'";
}

// Sends one typed character to the control that has the focus, as the keyboard would.
void type_char_to(TWinControl& control, char32_t code_point, char first_byte) {
  // Edits and grids receive the whole code point with its byte; other controls receive the byte
  // alone.
  if (auto* edit = dynamic_cast<TCustomEdit*>(&control)) {
    edit->TypeChar(code_point, first_byte);
  } else if (auto* grid = dynamic_cast<TDBGrid*>(&control)) {
    grid->TypeChar(code_point, first_byte);
  } else {
    char key = first_byte;
    control.KeyPress(key);
  }
}

}  // namespace

UserDriver::UserDriver() {
  backend_.on_unexpected = [](const std::string& what) { ADD_FAILURE() << "unexpected dialog: " << what; };
  // Read before SetBackend replaces it. Since each driver restores what it found, nested drivers
  // must end in reverse order.
  previous_ = Application().InstalledBackend();
  Application().SetBackend(&backend_);
}

UserDriver::~UserDriver() {
  // An answer left over means a dialog the test expected never came, so it fails the test.
  for (const std::string& pending : backend_.PendingAnswers()) {
    ADD_FAILURE() << "scripted answer not used: " << pending;
  }
  // Whatever dies later must not reach this backend.
  backend_.on_unexpected = nullptr;
  Application().SetBackend(previous_);
}

void UserDriver::gesture(const std::function<void()>& action) { Dispatch(action); }

void UserDriver::activate_form_of(TControl& control) {
  TCustomForm* form = control.Form();
  if (form == nullptr || !form->Visible()) {
    // No window to click into: the test forgot to show the form.
    ADD_FAILURE() << "a user cannot reach " << describe(control) << ": its form is not shown";
    return;
  }
  if (!form->Active()) Application().SetActiveForm(form);
}

void UserDriver::Focus(TWinControl& control) {
  gesture([&] {
    activate_form_of(control);
    control.SetFocus();
  });
}

// Only the form is taken from the control given. Each character goes to whatever has the focus at
// that moment, so text follows the focus when a key moves it.
void UserDriver::type_into(TWinControl& control, const std::string& utf8) {
  TCustomForm* form = control.Form();
  if (form == nullptr) {
    ADD_FAILURE() << "cannot type into " << describe(control) << ": it is on no form";
    return;
  }
  for (const TypedKey& typed : KeysOf(utf8)) {
    const char first = typed.first_byte;
    // Each key is a gesture of its own: a refused key does not swallow the next ones.
    if (!Application().IsFormAlive(form)) return;  // a key closed and freed the form
    gesture([&] {
      char key = first;
      // With KeyPreview the form's handler sees the key first. It may change it, or set it to 0 to
      // swallow it.
      if (form->KeyPreview() && form->OnKeyPress) {
        form->OnKeyPress(*form, key);
        if (key == 0) return;
      }
      // Read after the form's handler has run, since that handler may have moved the focus.
      TWinControl* target = form->ActiveControl();
      if (target == nullptr || !target->CanFocus()) return;
      // An unchanged key keeps its full code point; a replaced one is rebuilt from the new byte.
      // If the handler turns 'a' into 'A', the target gets 65 for both. The cast to unsigned char
      // keeps a byte such as 0xE9 at 233 where char is signed, instead of a huge value.
      type_char_to(*target, key == first ? typed.code_point : static_cast<unsigned char>(key), key);
    });
  }
}

void UserDriver::Type(TWinControl& control, const std::string& utf8) {
  if (!control.CanFocus()) {
    ADD_FAILURE() << "a user cannot type into " << describe(control) << ": hidden, disabled or not focusable";
    return;
  }
  Focus(control);
  type_into(control, utf8);
}

// Replaces the text as a user would: select everything, then type, so the first key overwrites the
// selection. An empty text has no keys to send, so a backspace deletes the selection instead.
void UserDriver::SetText(TCustomEdit& edit, const std::string& text) {
  if (!edit.CanFocus()) {
    ADD_FAILURE() << "a user cannot type into " << describe(edit) << ": hidden, disabled or not focusable";
    return;
  }
  Focus(edit);
  // The focus can end up elsewhere, for instance when another control holds on to it; then nothing
  // is selected in this edit.
  if (edit.Form() == nullptr || edit.Form()->ActiveControl() != &edit) {
    type_into(edit, text);  // the keys go where the focus went
    return;
  }
  gesture([&] { edit.SelectAll(); });
  if (text.empty()) {
    type_into(edit, "\b");
  } else {
    type_into(edit, text);
  }
}

void UserDriver::Tab() { Key(VK_TAB, 0); }

void UserDriver::ShiftTab() { Key(VK_TAB, ssShift); }

void UserDriver::Click(TControl& control) {
  gesture([&] {
    // A user cannot click what is hidden or disabled: nothing happens.
    if (!control.Showing() || !control.EffectiveEnabled()) return;
    // Comes after the check, so a click on a hidden or disabled control does not bring its form
    // forward either.
    activate_form_of(control);
    control.Click();
  });
}

void UserDriver::ShortCut(Word key, TShiftState shift) { Key(key, shift); }

// With three entries, 0 to 2 are valid; -1 and 3 fail the test. A box that cannot take the focus
// is no failure, the choice is simply not made.
void UserDriver::Select(TComboBox& combo, int index) {
  if (index < 0 || index >= static_cast<int>(combo.Items().size())) {
    ADD_FAILURE() << describe(combo) << " has no entry " << index;
    return;
  }
  if (!combo.CanFocus()) return;  // a disabled box cannot be opened
  Focus(combo);
  gesture([&] { combo.Select(index); });
}

void UserDriver::Select(TComboBox& combo, const std::string& text) {
  const auto& items = combo.Items();
  // The match is exact, including case, and the first of several equal entries wins.
  const auto it = std::find(items.begin(), items.end(), text);
  if (it == items.end()) {
    ADD_FAILURE() << describe(combo) << " has no entry \"" << text << "\"";
    return;
  }
  Select(combo, static_cast<int>(it - items.begin()));
}

// The key goes to the active form, not to a named control. Its character follows only if the form
// left the key unhandled.
void UserDriver::Key(Word key, TShiftState shift) {
  TCustomForm* form = Application().ActiveForm();
  if (form == nullptr) {
    ADD_FAILURE() << "no active form to send the key to";
    return;
  }
  bool unhandled = false;
  gesture([&] { unhandled = form->KeyDownGesture(key, shift); });
  // The keyboard sends the character of these keys after the key itself.
  const bool has_char = key == VK_BACK || key == VK_RETURN || key == VK_ESCAPE || key == VK_SPACE;
  // The key may have closed and freed the form, so IsFormAlive must be asked before
  // form->Active(). Shift lets the character through, Ctrl and Alt hold it back: Shift+Enter sends
  // one, Ctrl+Enter does not.
  if (unhandled && has_char && (shift & (ssCtrl | ssAlt)) == 0 && Application().IsFormAlive(form) &&
      form->Active()) {
    // The cast works because these four key codes equal their characters: 8, 13, 27 and 32.
    KeyPress(static_cast<char>(key));
  }
}

void UserDriver::KeyPress(char ch) {
  TCustomForm* form = Application().ActiveForm();
  if (form == nullptr) {
    ADD_FAILURE() << "no active form to send the key to";
    return;
  }
  gesture([&] { form->KeyPressGesture(ch); });
}

void UserDriver::SelectCell(TDBGrid& grid, int row, int col) {
  gesture([&] {
    activate_form_of(grid);
    grid.SetFocus();
    // Another control may refuse to give up the focus; the cell then stays unselected and no click
    // is reported.
    if (!grid.Focused()) return;
    grid.SelectCell(row, col);
    // The selected column is read back, so the handler runs only if the grid really moved there.
    // The range check protects the Columns call.
    if (grid.OnCellClick && grid.SelectedIndex() == col && col >= 0 && col < grid.ColumnCount()) {
      grid.OnCellClick(grid.Columns(col));
    }
  });
}

void UserDriver::TypeInCell(TDBGrid& grid, const std::string& utf8) {
  if (!grid.Focused()) Focus(grid);
  // Asked again because Focus can fail to move the focus. Without this, the keys would land in
  // another control.
  if (!grid.Focused()) {
    ADD_FAILURE() << "a user cannot type into the grid " << describe(grid);
    return;
  }
  type_into(grid, utf8);
}

void UserDriver::GridKey(TDBGrid& grid, Word key, TShiftState shift) {
  if (!grid.Focused()) Focus(grid);
  if (!grid.Focused()) {
    ADD_FAILURE() << "the grid " << describe(grid) << " cannot take the focus";
    return;
  }
  Key(key, shift);
}

// Unlike TypeInCell, a grid that does not get the focus is not reported here; the button is just
// not pressed.
void UserDriver::EditButton(TDBGrid& grid) {
  if (!grid.Focused()) Focus(grid);
  gesture([&] {
    if (grid.Focused()) grid.ClickEditButton();
  });
}

void UserDriver::DblClick(TDBGrid& grid) {
  if (!grid.Focused()) Focus(grid);
  gesture([&] {
    if (grid.Focused()) grid.DblClick();
  });
}

void UserDriver::TitleClick(TDBGrid& grid, int col) {
  if (!grid.Focused()) Focus(grid);
  gesture([&] {
    // A title click needs a visible, enabled grid but not the focus, so it goes ahead even if
    // Focus had no effect.
    if (grid.Showing() && grid.EffectiveEnabled()) grid.TitleClick(col);
  });
}

void UserDriver::AnswerNextMessage(TModalResult button) { backend_.AnswerNextMessage(static_cast<int>(button)); }

void UserDriver::ExpectMessage(TMsgDlgType type, const std::string& text, TModalResult answer) {
  backend_.ExpectMessage(type, text, static_cast<int>(answer));
}

void UserDriver::PickNext(int row) { backend_.PickNext({row}); }

void UserDriver::PickNextWhere(const std::string& field, const std::string& value) {
  backend_.PickNextWhere(field, value);
}

void UserDriver::CancelNextPick() { backend_.CancelNextPick(); }

void UserDriver::FindNext(const std::string& field, const std::string& text) { backend_.FindNext(field, text); }

void UserDriver::CancelNextFind() { backend_.CancelNextFind(); }

void UserDriver::OnModal(const std::string& form_class_or_name, std::function<void(TCustomForm&)> script) {
  backend_.OnModal(form_class_or_name, std::move(script));
}

std::vector<UserDriver::Shown> UserDriver::Messages() const {
  std::vector<Shown> shown;
  for (const auto& m : backend_.Messages()) shown.push_back({m.Type, m.Text, m.Buttons, m.ActiveControl});
  return shown;
}

// The texts are copied, so a list taken before ClearMessages stays usable.
std::vector<std::string> UserDriver::MessageTexts() const {
  std::vector<std::string> out;
  for (const auto& m : backend_.Messages()) out.push_back(m.Text);
  return out;
}

void UserDriver::ClearMessages() { backend_.ClearMessages(); }

int UserDriver::BusyShownCount() const { return backend_.BusyShownCount(); }

bool UserDriver::BusyVisible() const { return backend_.BusyVisible(); }

TCursor UserDriver::Cursor() const { return Screen().Cursor(); }

// Null both without an active form and when that form has no active control.
TWinControl* UserDriver::FocusedControl() const {
  const TCustomForm* form = Application().ActiveForm();
  return form != nullptr ? form->ActiveControl() : nullptr;
}

std::vector<std::vector<std::string>> UserDriver::GridRows(TDBGrid& grid) const {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < grid.RowCount(); ++r) rows.push_back(grid.RowTexts(r));
  return rows;
}

// Hidden columns are left out, so positions here can differ from column indexes: with column 1 of
// three hidden, title 1 belongs to column 2.
std::vector<std::string> UserDriver::GridTitles(TDBGrid& grid) const {
  std::vector<std::string> titles;
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    if (grid.Columns(c).Visible()) titles.push_back(grid.Columns(c).TitleText());
  }
  return titles;
}

// Lays the cell out from the visible columns before it and a fixed row height. With widths 50, 60
// (hidden) and 70, row 1, column 2 gets left 50, top 18, right 120, bottom 36. A column out of
// range gets width 0.
TRecordingCanvas UserDriver::DrawCell(TDBGrid& grid, int row, int col, bool selected, bool focused) {
  TRecordingCanvas canvas;
  constexpr int kRowHeight = 18;
  int left = 0;
  for (int c = 0; c < col && c < grid.ColumnCount(); ++c) {
    if (grid.Columns(c).Visible()) left += grid.Columns(c).Width();
  }
  const int width = col >= 0 && col < grid.ColumnCount() ? grid.Columns(col).Width() : 0;
  const TRect rect{left, row * kRowHeight, left + width, (row + 1) * kRowHeight};
  TGridDrawState state = 0;
  if (selected) state |= gdSelected;
  if (focused) state |= gdFocused;
  // An exception from drawing becomes a test failure, and the canvas is returned with whatever was
  // recorded until then.
  try {
    grid.DrawCell(canvas, row, col, rect, state);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "drawing cell (" << row << ", " << col << ") raised: " << e.what();
  }
  return canvas;
}

// Returns a copy of the record; a chart the backend has no record of fails the test and yields an
// empty one.
HeadlessBackend::ChartRecord UserDriver::Chart(const TChart& chart) const {
  const HeadlessBackend::ChartRecord* record = backend_.Chart(chart);
  if (record == nullptr) {
    ADD_FAILURE() << "the chart " << describe(chart) << " never told the renderer what it shows";
    return {};
  }
  return *record;
}

}  // namespace vcl::testing
