/*
 * Plays the user's part in dialogs: a message box, pick list, find dialog or modal form gets its
 * reply from queues filled beforehand. Message, pick and find replies leave their queue from the
 * front, while modal scripts are looked up by key. Each request is recorded before unexpected() is
 * called, because the default handler throws; if a handler returns instead, the method goes on and
 * still returns a value. Busy, cursor, focus, help and chart reports just update state that the
 * accessors read.
 */
#include "platform/HeadlessBackend.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/Exceptions.h"
#include "platform/ScopeGuard.h"
#include "platform/TDataSet.h"
#include "platform/Variant.h"

namespace vcl {

namespace {

// Maps a modal result to its button bit so that MessageBox can test it against the buttons on
// offer. A result outside these seven gives 0, which matches no button and is therefore reported.
TMsgDlgButtons button_of(int result) {
  switch (static_cast<TModalResult>(result)) {
    case TModalResult::mrOk: return mbOK;
    case TModalResult::mrCancel: return mbCancel;
    case TModalResult::mrAbort: return mbAbort;
    case TModalResult::mrRetry: return mbRetry;
    case TModalResult::mrIgnore: return mbIgnore;
    case TModalResult::mrYes: return mbYes;
    case TModalResult::mrNo: return mbNo;
    default: return 0;
  }
}

// What closing the box without choosing gives: Cancel, else No, else the only OK.
int refusal_of(TMsgDlgButtons buttons) {
  // The order of the tests decides: a box with Yes and No gives mrNo, and Abort is tried before
  // OK. A set with none of the four still gives mrCancel.
  if ((buttons & mbCancel) != 0) return static_cast<int>(TModalResult::mrCancel);
  if ((buttons & mbNo) != 0) return static_cast<int>(TModalResult::mrNo);
  if ((buttons & mbAbort) != 0) return static_cast<int>(TModalResult::mrAbort);
  if ((buttons & mbOK) != 0) return static_cast<int>(TModalResult::mrOk);
  return static_cast<int>(TModalResult::mrCancel);
}

const char* type_name(TMsgDlgType t) {
  switch (t) {
    case TMsgDlgType::mtWarning: return "warning";
    case TMsgDlgType::mtError: return "error";
    case TMsgDlgType::mtInformation: return "information";
    case TMsgDlgType::mtConfirmation: return "confirmation";
    case TMsgDlgType::mtCustom: return "custom";
  }
  return "?";
}

}  // namespace

HeadlessBackend::HeadlessBackend()
    : on_unexpected([](const std::string& what) { throw Exception("unexpected dialog: " + what); }) {}

HeadlessBackend::~HeadlessBackend() = default;

// With an empty on_unexpected this does nothing, so callers must have a result ready for when it
// returns.
void HeadlessBackend::unexpected(const std::string& what) {
  if (on_unexpected) on_unexpected(what);
}

// Both optionals stay empty, so the reply fits a box of any type and text; ExpectMessage fills
// them to have them compared.
void HeadlessBackend::AnswerNextMessage(int button) {
  message_answers_.push_back({std::nullopt, std::nullopt, button});
}

void HeadlessBackend::ExpectMessage(TMsgDlgType type, std::string text, int button) {
  message_answers_.push_back({type, std::move(text), button});
}

void HeadlessBackend::PickNext(std::vector<int> rows) { pick_answers_.push_back({std::move(rows), "", ""}); }

void HeadlessBackend::PickNextWhere(std::string field, std::string value) {
  // The empty row list only marks this as not a cancel; PickList looks up the real row when the
  // field name is non-empty.
  pick_answers_.push_back({std::vector<int>{}, std::move(field), std::move(value)});
}

// A missing row list means cancel, whereas PickNext with an empty vector is an accepted pick of no
// rows.
void HeadlessBackend::CancelNextPick() { pick_answers_.push_back({std::nullopt, "", ""}); }

void HeadlessBackend::FindNext(std::string field, std::string text) {
  find_answers_.push_back(TFindAnswer{std::move(field), std::move(text)});
}

void HeadlessBackend::CancelNextFind() { find_answers_.push_back(std::nullopt); }

void HeadlessBackend::OnModal(std::string key, ModalScript script) {
  modal_scripts_.push_back({std::move(key), std::move(script)});
}

// Entries are grouped by kind, in queue order within each group, so the list doesn't show how
// messages and picks were interleaved.
std::vector<std::string> HeadlessBackend::PendingAnswers() const {
  std::vector<std::string> out;
  for (const auto& a : message_answers_) {
    out.push_back(a.Text ? "message \"" + *a.Text + "\"" : "answer to a message (" + std::to_string(a.Button) + ")");
  }
  for (const auto& p : pick_answers_) {
    if (!p.Rows) {
      out.push_back("cancel of a pick list");
    } else if (!p.Field.empty()) {
      out.push_back("pick where " + p.Field + " = \"" + p.Value + "\"");
    } else {
      out.push_back("pick of rows");
    }
  }
  for (const auto& f : find_answers_) {
    out.push_back(f ? "find " + f->FieldName + " \"" + f->Text + "\"" : "cancel of a find dialog");
  }
  for (const auto& m : modal_scripts_) {
    out.push_back("modal form script for " + (m.Key.empty() ? std::string("the next modal form") : m.Key));
  }
  return out;
}

std::string HeadlessBackend::FormClassName(const TCustomForm& form) {
  // typeid on the reference gives the most derived class of the form, in the ABI's mangled
  // spelling.
  const char* raw = typeid(form).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it must be released with std::free, not
  // delete. If it fails, the raw name is used.
  const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                         std::free);
  std::string name = status == 0 && demangled ? demangled.get() : raw;
  // For "ns::TfrmX" the last "::" is at index 2, so the name is cut from index 4 and gives
  // "TfrmX".
  if (const auto colons = name.rfind("::"); colons != std::string::npos) name = name.substr(colons + 2);
  return name;
}

// Data is one of the four properties that PropertyChanged lets through, so creation takes the same
// path as a data change.
void HeadlessBackend::ControlCreated(TControl& control) { PropertyChanged(control, TProp::Data); }

void HeadlessBackend::ControlDestroyed(TControl& control) {
  // Erasing the entry keeps a later chart at the same address from inheriting this one's history.
  // The key is the plain TControl address, so no cast to TChart is needed.
  charts_.erase(&control);
  // Nothing points at what is gone.
  if (last_focus_ && (last_focus_->Form == &control || last_focus_->Control == &control)) last_focus_.reset();
}

void HeadlessBackend::PropertyChanged(TControl& control, TProp prop) {
  if (prop != TProp::Caption && prop != TProp::Style && prop != TProp::Data && prop != TProp::Selection) return;
  const auto* chart = dynamic_cast<const TChart*>(&control);
  if (chart == nullptr) return;
  ChartRecord& record = charts_[chart];
  record.Shown = chart->Shown();
  // Only a change from the last text is added: the reports A, A, B, A leave A, B, A.
  if (record.CurrentTexts.empty() || record.CurrentTexts.back() != record.Shown.Current) {
    record.CurrentTexts.push_back(record.Shown.Current);
  }
}

const HeadlessBackend::ChartRecord* HeadlessBackend::Chart(const TChart& chart) const {
  const auto it = charts_.find(&chart);
  return it == charts_.end() ? nullptr : &it->second;
}

void HeadlessBackend::ShowForm(TCustomForm& /*form*/) {}

void HeadlessBackend::HideForm(TCustomForm& /*form*/) {}

TModalResult HeadlessBackend::RunModal(TCustomForm& form) {
  const std::string class_name = FormClassName(form);
  modal_forms_.push_back(class_name);
  // A form is named like its class without the leading T ("TfrmErros" is "frmErros").
  const std::string default_name =
      class_name.size() > 1 && class_name[0] == 'T' ? class_name.substr(1) : std::string();
  // A script with a matching key wins over one with an empty key, even if the latter was queued
  // first. Empty keys are excluded here because a form without a name would otherwise match them
  // by Name().
  auto it = std::find_if(modal_scripts_.begin(), modal_scripts_.end(), [&](const ModalEntry& e) {
    return !e.Key.empty() && (e.Key == class_name || e.Key == form.Name() || e.Key == default_name ||
                              e.Key == qualified_class_name(form));
  });
  if (it == modal_scripts_.end()) {
    it = std::find_if(modal_scripts_.begin(), modal_scripts_.end(), [](const ModalEntry& e) { return e.Key.empty(); });
  }
  if (it == modal_scripts_.end()) {
    // The result is set before the report, so the form already holds mrCancel if the handler
    // throws.
    form.SetModalResult(TModalResult::mrCancel);
    unexpected("modal form " + class_name + (form.Name().empty() ? "" : " (" + form.Name() + ")"));
    return TModalResult::mrCancel;
  }
  // The script is taken out and its entry erased before it runs, so a modal form opened from
  // inside it can't pick the same script again, and changes to the queue can't invalidate what is
  // running.
  const ModalScript script = std::move(it->Script);
  modal_scripts_.erase(it);
  {
    const ScopeFail cancel_on_raise([&form] {
      // A form that is already hidden or has a result keeps its state; only one still waiting for
      // an answer is cancelled.
      if (!form.Visible() || form.ModalResult() != TModalResult::mrNone) return;
      try {
        form.SetModalResult(TModalResult::mrCancel);
      } catch (...) {
        // The script's own failure is the one that matters.
      }
    });
    script(form);
  }
  // A script that leaves the form open closes it as the user's Escape would.
  if (form.Visible() && form.ModalResult() == TModalResult::mrNone) form.SetModalResult(TModalResult::mrCancel);
  // A form hidden without a result still holds mrNone here, which is turned into mrCancel so that
  // the caller doesn't receive mrNone.
  const TModalResult result = form.ModalResult();
  return result == TModalResult::mrNone ? TModalResult::mrCancel : result;
}

std::string HeadlessBackend::qualified_class_name(const TCustomForm& form) {
  const char* raw = typeid(form).name();
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                         std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(raw);
}

void HeadlessBackend::Repaint(TControl& /*control*/) {}

int HeadlessBackend::MessageBox(const TMessageBoxRequest& request) {
  const TWinControl* focused = Screen().ActiveControl();
  // The record starts with the refusal answer, which is what the caller gets if no reply is queued
  // and the handler returns.
  Message shown{request.Type, request.Text, request.Buttons, request.HelpContext,
                refusal_of(request.Buttons), focused != nullptr ? focused->Name() : std::string()};
  if (message_answers_.empty()) {
    messages_.push_back(shown);
    unexpected(std::string("message box (") + type_name(request.Type) + ") \"" + request.Text + "\"");
    return shown.Answer;
  }
  const MessageAnswer answer = message_answers_.front();
  message_answers_.pop_front();
  // From here the record holds the scripted button, and it is stored before the checks so that
  // Messages() shows the box even when a check throws.
  shown.Answer = answer.Button;
  messages_.push_back(shown);
  // A queued reply is used up even if it doesn't fit. Only one mismatch is reported, with type and
  // text checked before the button, and the scripted button is still returned if the handler
  // returns.
  if ((answer.Type && *answer.Type != request.Type) || (answer.Text && *answer.Text != request.Text)) {
    unexpected(std::string("message box (") + type_name(request.Type) + ") \"" + request.Text + "\" where (" +
               (answer.Type ? type_name(*answer.Type) : "any") + ") \"" + answer.Text.value_or("") +
               "\" was expected");
  } else if ((button_of(answer.Button) & request.Buttons) == 0) {
    unexpected("answer " + std::to_string(answer.Button) + " is not a button of the message box \"" + request.Text +
               "\"");
  }
  return answer.Button;
}

std::optional<std::vector<int>> HeadlessBackend::PickList(const TPickListRequest& request) {
  PickRecord record;
  record.Title = request.Title;
  record.FieldNames = request.FieldNames;
  // Without an active data set the count is 0, so the range check below refuses every scripted row
  // number.
  record.RowCount = request.DataSet != nullptr && request.DataSet->Active() ? request.DataSet->RecordCount() : 0;
  record.Multiple = request.Multiple;
  if (pick_answers_.empty()) {
    picks_.push_back(record);
    unexpected("pick list \"" + request.Title + "\"");
    return std::nullopt;
  }
  const PickAnswer answer = pick_answers_.front();
  pick_answers_.pop_front();
  std::optional<std::vector<int>> rows = answer.Rows;
  // Lookup by value: rows is cleared and set again only by a match, so an inactive data set, an
  // unknown field and an absent value all end in the same report.
  if (rows && !answer.Field.empty()) {
    rows.reset();
    TDataSet* ds = request.DataSet;
    TField* field = ds != nullptr && ds->Active() ? ds->FindField(answer.Field) : nullptr;
    if (field != nullptr) {
      for (int r = 0; r < ds->RecordCount(); ++r) {
        // Either form of the cell may match, its display text or its raw value. The loop stops at
        // the first such row, so later duplicates are not picked.
        if (ds->DisplayTextAt(r, field->Index()) == answer.Value || VarToStr(ds->ValueAt(r, field->Index())) == answer.Value) {
          rows = std::vector<int>{r};
          break;
        }
      }
    }
    if (!rows) {
      record.Answer = std::nullopt;
      picks_.push_back(record);
      unexpected("pick list \"" + request.Title + "\" has no row where " + answer.Field + " = \"" + answer.Value +
                 "\"");
      return std::nullopt;
    }
  }
  if (rows) {
    for (const int r : *rows) {
      // With a RowCount of 3, rows 0 to 2 are accepted. One bad number rejects the whole pick, and
      // the record then shows no answer.
      if (r < 0 || r >= record.RowCount) {
        record.Answer = std::nullopt;
        picks_.push_back(record);
        unexpected("pick list \"" + request.Title + "\" has no row " + std::to_string(r));
        return std::nullopt;
      }
    }
  }
  record.Answer = rows;
  picks_.push_back(record);
  return rows;
}

std::optional<TFindAnswer> HeadlessBackend::Find(const TFindRequest& request) {
  FindRecord record{request.Title, request.FieldNames, std::nullopt};
  if (find_answers_.empty()) {
    finds_.push_back(record);
    unexpected("find dialog \"" + request.Title + "\"");
    return std::nullopt;
  }
  // A queued cancel is an empty optional, so it returns the same as an unscripted dialog but
  // without a report.
  record.Answer = find_answers_.front();
  find_answers_.pop_front();
  finds_.push_back(record);
  return record.Answer;
}

void HeadlessBackend::ProcessMessages() {
  // Counted before the callback runs, and also when none is set.
  ++process_messages_;
  // A copy: the script may replace itself.
  if (const std::function<void()> act = on_process_messages) act();
}

void HeadlessBackend::ShowBusy(int kind) {
  // busy_shown_ is a running total while busy_depth_ follows nesting: show, show, hide leaves a
  // total of 2 and a depth of 1, still visible.
  ++busy_shown_;
  ++busy_depth_;
  last_busy_kind_ = kind;
}

void HeadlessBackend::HideBusy() {
  // A surplus hide is ignored; a depth of -1 would make the next ShowBusy look invisible.
  if (busy_depth_ > 0) --busy_depth_;
}

void HeadlessBackend::CursorChanged(TCursor cursor) {
  cursor_ = cursor;
  cursor_history_.push_back(cursor);
}

void HeadlessBackend::FocusChanged(TCustomForm& form, TWinControl* control) {
  // These are plain pointers, valid because ControlDestroyed drops the report when either one goes
  // away.
  last_focus_ = FocusReport{&form, control};
}

void HeadlessBackend::ShowHelp(const std::string& file, int topic) { last_help_ = std::make_pair(file, topic); }

}  // namespace vcl
