#pragma once
// The routine dialog base form: a data group holding the fields and a side panel with the
// confirm and close buttons.

#include <string>

#include "TButtonFlat.h"
#include "TMessages.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

namespace frm {

// grbDadosRel fills the form left of panMenu (right side) which holds panHelp (top: sbtAjuda,
// room for a screen's buttons) and panBotoes (sbtConfirma, sbtFechar). The buttons are speed
// buttons: a click leaves the focus where it is.
class TfrmRotiGeral : public vcl::TForm {
 public:
  explicit TfrmRotiGeral(vcl::TComponent* owner);
  ~TfrmRotiGeral() override;

  virtual void FormCreate(vcl::TObject& Sender);
  virtual void FormActivate(vcl::TObject& Sender);
  // Close ends the window: Action = caFree.
  virtual void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action);
  // The screen's routine; nothing in the base.
  virtual void sbtConfirmaClick(vcl::TObject& Sender);
  // The help topic HelpContext() of HelpFile() through the backend.
  virtual void sbtAjudaClick(vcl::TObject& Sender);
  // Close().
  virtual void sbtFecharClick(vcl::TObject& Sender);

  const std::string& HelpFile() const { return help_file_; }
  void SetHelpFile(std::string file) { help_file_ = std::move(file); }

  vcl::TLabel& lblCodTela = Create<vcl::TLabel>("lblCodTela");
  TMessages& msgPadrao = Create<TMessages>("msgPadrao");
  vcl::TGroupBox& grbDadosRel = Create<vcl::TGroupBox>("grbDadosRel");
  vcl::TPanel& panMenu = Create<vcl::TPanel>("panMenu");
  vcl::TPanel& panHelp = Create<vcl::TPanel>("panHelp");
  vcl::TPanel& panBotoes = Create<vcl::TPanel>("panBotoes");
  TButtonFlat& sbtAjuda = Create<TButtonFlat>("sbtAjuda");
  TButtonFlat& sbtConfirma = Create<TButtonFlat>("sbtConfirma");
  TButtonFlat& sbtFechar = Create<TButtonFlat>("sbtFechar");

 private:
  void layout();
  std::string help_file_;
};

}  // namespace frm
