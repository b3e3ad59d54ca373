#pragma once
// The routine dialog base form: a data group holding the fields and a side panel with the
// confirm and close buttons.

#include "TButtonFlat.h"
#include "TfrmBase.h"
#include "platform/ExtCtrls.h"

namespace frm {

// grbDadosRel fills the form left of panMenu (right side) which holds panHelp (top: sbtAjuda,
// room for a screen's buttons) and panBotoes (sbtConfirma, sbtFechar). The buttons are speed
// buttons: a click leaves the focus where it is. By keyboard: F8 confirms, Ctrl+Q closes, F1
// opens the help (TfrmBase).
class TfrmRotiGeral : public TfrmBase {
 public:
  explicit TfrmRotiGeral(vcl::TComponent* owner);
  ~TfrmRotiGeral() override;

  // The screen's routine; nothing in the base (creation, activation, close, help and Fechar:
  // TfrmBase).
  virtual void sbtConfirmaClick(vcl::TObject& Sender);

  vcl::TGroupBox& grbDadosRel = Create<vcl::TGroupBox>("grbDadosRel");
  vcl::TPanel& panMenu = Create<vcl::TPanel>("panMenu");
  vcl::TPanel& panHelp = Create<vcl::TPanel>("panHelp");
  vcl::TPanel& panBotoes = Create<vcl::TPanel>("panBotoes");
  TButtonFlat& sbtAjuda = Create<TButtonFlat>("sbtAjuda");
  TButtonFlat& sbtConfirma = Create<TButtonFlat>("sbtConfirma");
  TButtonFlat& sbtFechar = Create<TButtonFlat>("sbtFechar");

 private:
  void layout();
  // F8 and Ctrl+Q, the keys of Confirmar and Fechar on the other base forms, press the
  // routine's buttons (which take no focus, so Tab never reaches them).
  void button_key(vcl::Word& key, vcl::TShiftState shift);
};

}  // namespace frm
