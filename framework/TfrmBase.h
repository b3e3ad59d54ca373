#pragma once
// What every base form of the suite shares: the screen code label, the message table, help and
// close, and the creation, activation and close events wired to handlers a screen overrides.

#include <string>
#include <utility>

#include "TMessages.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace frm {

// A screen overrides a handler to replace it and may call the base one first. The base wires
// OnCreate, OnActivate and OnClose to them; each derived base form wires its own help and close
// buttons (and their menu entries) to sbtAjudaClick and sbtFecharClick.
class TfrmBase : public vcl::TForm {
 public:
  explicit TfrmBase(vcl::TComponent* owner);
  ~TfrmBase() override;

  // Creation: nothing in the base (run by Application().CreateForm as OnCreate).
  virtual void FormCreate(vcl::TObject& Sender);
  // Activation: nothing in the base.
  virtual void FormActivate(vcl::TObject& Sender);
  // Close ends the window: Action = caFree (destroyed once the gesture has finished).
  virtual void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action);
  // The help topic HelpContext() of HelpFile() through the backend.
  virtual void sbtAjudaClick(vcl::TObject& Sender);
  // Close().
  virtual void sbtFecharClick(vcl::TObject& Sender);
  // F1 that nothing else took (a form without the help menu entry): the help button's handling.
  void HelpRequested() override;

  const std::string& HelpFile() const { return help_file_; }
  void SetHelpFile(std::string file) { help_file_ = std::move(file); }

  // The screen code, bold; where it sits is the derived form's.
  vcl::TLabel& lblCodTela = Create<vcl::TLabel>("lblCodTela");
  TMessages& msgPadrao = Create<TMessages>("msgPadrao");

 protected:
  // Escape that nothing on a modal screen took closes it as its Fechar does.
  void CancelDialog() override;

 private:
  std::string help_file_;
};

}  // namespace frm
