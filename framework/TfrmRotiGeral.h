#pragma once
// The routine dialog base form: a data group holding the fields and a side panel with the
// confirm and close buttons.

#include "TButtonFlat.h"
#include "TfrmBase.h"
#include "platform/ExtCtrls.h"

namespace frm {

// grbDadosRel fills the form left of panMenu (right side) which holds panHelp (top: sbtAjuda,
// room for a screen's buttons) and panBotoes (sbtConfirma, sbtFechar). The buttons are speed
// buttons: a click leaves the focus where it is; the keyboard reaches them through FormKeyDown.
class TfrmRotiGeral : public TfrmBase {
 public:
  explicit TfrmRotiGeral(vcl::TComponent* owner);
  ~TfrmRotiGeral() override;

  // The screen's routine; nothing in the base (creation, activation, close, help and Fechar:
  // TfrmBase).
  virtual void sbtConfirmaClick(vcl::TObject& Sender);
  // The form's keys (key preview): the side panel's buttons as the tool-bar forms have them,
  // F8 Confirmar, F1 Ajuda, Ctrl+Q Fechar, each when its button is enabled. A screen with keys
  // of its own overrides this and calls it for the rest.
  virtual void FormKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift);

  vcl::TGroupBox& grbDadosRel = Create<vcl::TGroupBox>("grbDadosRel");
  vcl::TPanel& panMenu = Create<vcl::TPanel>("panMenu");
  vcl::TPanel& panHelp = Create<vcl::TPanel>("panHelp");
  vcl::TPanel& panBotoes = Create<vcl::TPanel>("panBotoes");
  TButtonFlat& sbtAjuda = Create<TButtonFlat>("sbtAjuda");
  TButtonFlat& sbtConfirma = Create<TButtonFlat>("sbtConfirma");
  TButtonFlat& sbtFechar = Create<TButtonFlat>("sbtFechar");

 private:
  void layout();
};

}  // namespace frm
