#pragma once
// The backend without a screen: records what would be shown and answers from scripted replies.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Backend.h"
#include "platform/Charts.h"

namespace vcl {

// Every dialog that appears takes the next scripted answer of its kind. One that nobody
// scripted calls on_unexpected (by default: throws vcl::Exception "unexpected dialog: ...")
// and gets a cancel / No answer, so that nothing passes silently.
class HeadlessBackend : public IBackend {
 public:
  struct Message {
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    std::string Text;
    TMsgDlgButtons Buttons = mbOK;
    int HelpContext = 0;
    int Answer = 0;
    // Name of the active form's active control when the box showed: where the user's eyes
    // and a screen reader are as the text is read ("" when none).
    std::string ActiveControl;
  };
  struct PickRecord {
    std::string Title;
    std::vector<std::string> FieldNames;
    int RowCount = 0;
    bool Multiple = false;
    std::optional<std::vector<int>> Answer;
  };
  struct FindRecord {
    std::string Title;
    std::vector<std::string> FieldNames;
    std::optional<TFindAnswer> Answer;
  };
  using ModalScript = std::function<void(TCustomForm&)>;

  HeadlessBackend();
  ~HeadlessBackend() override;

  // ---- scripted answers, consumed in order ----
  // The next message box is answered with this button (a modal result value: mrYes = 6 ...).
  void AnswerNextMessage(int button);
  // The next message box must be of this type and text; it is answered with `button`.
  void ExpectMessage(TMsgDlgType type, std::string text, int button);
  void PickNext(std::vector<int> rows);
  // Picks the first row whose field shows this text (display text or value).
  void PickNextWhere(std::string field, std::string value);
  void CancelNextPick();
  void FindNext(std::string field, std::string text);
  void CancelNextFind();
  // A script for the modal form whose class (with or without namespace, with or without its
  // leading T) or Name is `key`; "" = the next modal form, whatever it is.
  void OnModal(std::string key, ModalScript script);
  // Descriptions of the answers and scripts not used yet.
  std::vector<std::string> PendingAnswers() const;

  // Called for a dialog nobody scripted and for a message that differs from the expected one.
  std::function<void(const std::string&)> on_unexpected;
  // What the user does while a long task lets them (each ProcessMessages calls it, when set).
  std::function<void()> on_process_messages;

  // ---- what was shown ----
  const std::vector<Message>& Messages() const { return messages_; }
  void ClearMessages() { messages_.clear(); }
  const std::vector<PickRecord>& Picks() const { return picks_; }
  const std::vector<FindRecord>& Finds() const { return finds_; }
  const std::vector<std::string>& ModalForms() const { return modal_forms_; }
  int BusyShownCount() const { return busy_shown_; }
  int ProcessMessagesCount() const { return process_messages_; }
  bool BusyVisible() const { return busy_depth_ > 0; }
  int LastBusyKind() const { return last_busy_kind_; }
  TCursor Cursor() const { return cursor_; }
  // Every cursor set, in order.
  const std::vector<TCursor>& CursorHistory() const { return cursor_history_; }
  // Where the model last told the renderer the focus is.
  struct FocusReport {
    TCustomForm* Form = nullptr;
    TWinControl* Control = nullptr;
  };
  std::optional<FocusReport> LastFocus() const { return last_focus_; }
  std::optional<std::pair<std::string, int>> LastHelp() const { return last_help_; }
  // What a chart showed as it last told the renderer, and each current point it showed, in
  // order, as a screen reader reads them.
  struct ChartRecord {
    TChartShown Shown;
    std::vector<std::string> CurrentTexts;
  };
  // Null for a chart that never told the renderer anything.
  const ChartRecord* Chart(const TChart& chart) const;

  // The class name of a form as scripts name it ("TfrmX", without namespaces).
  static std::string FormClassName(const TCustomForm& form);

  // ---- IBackend ----
  void ControlCreated(TControl& control) override;
  void ControlDestroyed(TControl& control) override;
  void PropertyChanged(TControl& control, TProp prop) override;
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

 private:
  struct MessageAnswer {
    std::optional<TMsgDlgType> Type;
    std::optional<std::string> Text;
    int Button = 0;
  };
  struct PickAnswer {
    std::optional<std::vector<int>> Rows;  // nullopt = cancel
    std::string Field;                     // when set: pick by value
    std::string Value;
  };
  struct ModalEntry {
    std::string Key;
    ModalScript Script;
  };

  void unexpected(const std::string& what);
  static std::string qualified_class_name(const TCustomForm& form);  // "ns::TfrmX"

  std::deque<MessageAnswer> message_answers_;
  std::deque<PickAnswer> pick_answers_;
  std::deque<std::optional<TFindAnswer>> find_answers_;
  std::deque<ModalEntry> modal_scripts_;

  std::vector<Message> messages_;
  std::vector<PickRecord> picks_;
  std::vector<FindRecord> finds_;
  std::vector<std::string> modal_forms_;
  int busy_shown_ = 0;
  int process_messages_ = 0;
  int busy_depth_ = 0;
  int last_busy_kind_ = 0;
  TCursor cursor_ = TCursor::crDefault;
  std::vector<TCursor> cursor_history_;
  std::optional<FocusReport> last_focus_;
  std::optional<std::pair<std::string, int>> last_help_;
  std::unordered_map<const TControl*, ChartRecord> charts_;  // compared, never followed
};

}  // namespace vcl
