#pragma once
// The test driver that acts as a user does: every gesture goes through vcl::Dispatch, every
// dialog is answered from a script, and a dialog nobody expected fails the running test.

#include <functional>
#include <string>
#include <vector>

#include "platform/Buttons.h"
#include "platform/Charts.h"
#include "platform/DBGrids.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"

namespace vcl::testing {

class UserDriver {
 public:
  // Installs a headless backend (whose unexpected dialogs fail the test) for its lifetime; at
  // destruction, fails the test when scripted answers were left unused.
  UserDriver();
  ~UserDriver();
  UserDriver(const UserDriver&) = delete;
  UserDriver& operator=(const UserDriver&) = delete;

  // ---- gestures ----
  void Focus(TWinControl& control);  // with all enter and exit handlers
  // Focuses it first, then types char by char (honouring mask, read-only, length).
  void Type(TWinControl& control, const std::string& utf8);
  void SetText(TCustomEdit& edit, const std::string& text);  // focus, select all, type the text
  void Tab();       // in the active form
  void ShiftTab();
  void Click(TControl& control);
  void ShortCut(Word key, TShiftState shift);  // to the active form (menu shortcuts first)
  void Select(TComboBox& combo, int index);
  void Select(TComboBox& combo, const std::string& text);
  void Key(Word key, TShiftState shift = 0);  // to the active control of the active form
  void KeyPress(char ch);

  // ---- grid gestures ----
  void SelectCell(TDBGrid& grid, int row, int col);
  void TypeInCell(TDBGrid& grid, const std::string& utf8);
  void GridKey(TDBGrid& grid, Word key, TShiftState shift = 0);
  void EditButton(TDBGrid& grid);
  void DblClick(TDBGrid& grid);
  void TitleClick(TDBGrid& grid, int col);

  // ---- scripted answers, consumed in order ----
  void AnswerNextMessage(TModalResult button);  // e.g. mrYes / mrNo / mrOk
  // Fails when the next message differs.
  void ExpectMessage(TMsgDlgType type, const std::string& text, TModalResult answer = TModalResult::mrOk);
  void PickNext(int row);
  void PickNextWhere(const std::string& field, const std::string& value);
  void CancelNextPick();
  void FindNext(const std::string& field, const std::string& text);
  void CancelNextFind();
  // A script that acts in the modal form and ends by closing it (or setting ModalResult);
  // when it returns with the form still open, the form is closed with mrCancel.
  void OnModal(const std::string& form_class_or_name, std::function<void(TCustomForm&)> script);

  // ---- what the user saw ----
  struct Shown {
    TMsgDlgType type;
    std::string text;
    TMsgDlgButtons buttons;
    std::string active_control;  // name of the control that had the focus as it showed
  };
  std::vector<Shown> Messages() const;
  std::vector<std::string> MessageTexts() const;
  void ClearMessages();
  int BusyShownCount() const;
  bool BusyVisible() const;
  TCursor Cursor() const;
  TWinControl* FocusedControl() const;  // active control of the active form
  std::vector<std::vector<std::string>> GridRows(TDBGrid& grid) const;  // display texts of visible columns
  std::vector<std::string> GridTitles(TDBGrid& grid) const;
  TRecordingCanvas DrawCell(TDBGrid& grid, int row, int col, bool selected = false, bool focused = false);
  // What the chart showed as it last told the renderer (its series' points, axes, current point)
  // and each current point it showed, in order; fails the test when it never told anything.
  HeadlessBackend::ChartRecord Chart(const TChart& chart) const;

  // The backend itself, for what the driver does not wrap.
  HeadlessBackend& Backend() { return backend_; }

 private:
  void gesture(const std::function<void()>& action);
  // A user reaches a control by clicking into its window: that window becomes the active one.
  void activate_form_of(TControl& control);
  void type_into(TWinControl& control, const std::string& utf8);

  HeadlessBackend backend_;
  IBackend* previous_ = nullptr;
};

}  // namespace vcl::testing
