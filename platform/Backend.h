#pragma once
// What a renderer does for the control model: windows, property changes, modal loops,
// message boxes, pick lists, the busy animation. The headless backend serves tests.

#include <optional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"

namespace vcl {

class TDataSet;

struct TMessageBoxRequest {
  std::string Text;
  TMsgDlgType Type = TMsgDlgType::mtInformation;
  TMsgDlgButtons Buttons = mbOK;
  int HelpContext = 0;
};

// A list the user picks one row (or several) from; rows are the data set's records.
struct TPickListRequest {
  std::string Title;
  TDataSet* DataSet = nullptr;
  std::vector<std::string> FieldNames;  // the visible fields, in order: the columns
  bool Multiple = false;
};

// The find dialog: a field of the list and the text to look for.
struct TFindRequest {
  std::string Title;
  std::vector<std::string> FieldNames;   // the fields offered
  std::vector<std::string> FieldLabels;  // their display labels
};
struct TFindAnswer {
  std::string FieldName;
  std::string Text;
};

class IBackend {
 public:
  virtual ~IBackend() = default;

  virtual void ControlCreated(TControl& /*control*/) {}
  virtual void ControlDestroyed(TControl& /*control*/) {}
  virtual void PropertyChanged(TControl& /*control*/, TProp /*prop*/) {}
  virtual void MenuChanged(TMenuItem& /*item*/) {}

  // A non-modal form is shown (or brought to the front).
  virtual void ShowForm(TCustomForm& form) = 0;
  virtual void HideForm(TCustomForm& form) = 0;
  // Runs until the form's ModalResult is set (or it closes); returns that result.
  virtual TModalResult RunModal(TCustomForm& form) = 0;
  // The focus moved in the model; the renderer follows it.
  virtual void FocusChanged(TCustomForm& /*form*/, TWinControl* /*control*/) {}
  // Paint the control now (before a blocking call).
  virtual void Repaint(TControl& /*control*/) {}

  // Returns the modal result value of the button pressed (mrYes = 6 ...).
  virtual int MessageBox(const TMessageBoxRequest& request) = 0;
  // Row indexes (0-based) picked, or nullopt when cancelled.
  virtual std::optional<std::vector<int>> PickList(const TPickListRequest& request) = 0;
  virtual std::optional<TFindAnswer> Find(const TFindRequest& request) = 0;

  // A long task on the user-interface thread lets the user act between its steps: what waits
  // (repaints, keys, clicks) is handled now, each gesture dispatched as usual.
  virtual void ProcessMessages() {}

  // The busy animation over the main window, shown before a blocking call.
  virtual void ShowBusy(int /*kind*/) {}
  virtual void HideBusy() {}
  virtual void CursorChanged(TCursor /*cursor*/) {}
  virtual void ShowHelp(const std::string& /*file*/, int /*topic*/) {}
};

}  // namespace vcl
