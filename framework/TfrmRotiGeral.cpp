#include "TfrmRotiGeral.h"

namespace frm {

TfrmRotiGeral::TfrmRotiGeral(vcl::TComponent* owner) : TfrmBase(owner) {
  layout();
  sbtConfirma.OnClick = [this](vcl::TObject& sender) { sbtConfirmaClick(sender); };
  sbtAjuda.OnClick = [this](vcl::TObject& sender) { sbtAjudaClick(sender); };
  sbtFechar.OnClick = [this](vcl::TObject& sender) { sbtFecharClick(sender); };
  SetKeyPreview(true);
  OnKeyDown = [this](vcl::TObject& /*sender*/, vcl::Word& key, vcl::TShiftState shift) {
    button_key(key, shift);
  };
}

void TfrmRotiGeral::button_key(vcl::Word& key, vcl::TShiftState shift) {
  constexpr vcl::Word kF8 = vcl::VK_F1 + 7;
  vcl::TSpeedButton* button = nullptr;
  if (key == kF8 && shift == 0) button = &sbtConfirma;
  if (key == 'Q' && shift == vcl::ssCtrl) button = &sbtFechar;
  if (button == nullptr) return;
  key = 0;
  if (button->Showing() && button->EffectiveEnabled()) button->Click();
}

TfrmRotiGeral::~TfrmRotiGeral() = default;

void TfrmRotiGeral::layout() {
  SetWidth(560);
  SetHeight(400);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poScreenCenter);

  panMenu.SetParent(this);
  panMenu.SetAlign(vcl::TAlign::alRight);
  // Wide enough for the buttons' icon and caption in the fonts a desktop has.
  panMenu.SetWidth(112);
  panHelp.SetParent(&panMenu);
  panHelp.SetAlign(vcl::TAlign::alTop);
  panHelp.SetHeight(40);
  panBotoes.SetParent(&panMenu);
  panBotoes.SetAlign(vcl::TAlign::alClient);

  sbtAjuda.SetParent(&panHelp);
  sbtAjuda.SetBounds(8, 7, 26, 26);
  sbtAjuda.SetHint("Ajuda");
  sbtAjuda.SetShowHint(true);
  sbtAjuda.SetIconName("help");

  sbtConfirma.SetParent(&panBotoes);
  sbtConfirma.SetBounds(8, 8, 96, 26);
  sbtConfirma.SetCaption("Confirmar");
  sbtConfirma.SetHint("Confirmar");
  sbtConfirma.SetShowHint(true);
  sbtConfirma.SetIconName("confirm");

  sbtFechar.SetParent(&panBotoes);
  sbtFechar.SetBounds(8, 40, 96, 26);
  sbtFechar.SetCaption("Fechar");
  sbtFechar.SetHint("Fechar");
  sbtFechar.SetShowHint(true);
  sbtFechar.SetIconName("close");

  lblCodTela.SetParent(&panBotoes);
  lblCodTela.SetAlign(vcl::TAlign::alBottom);
  lblCodTela.SetHeight(16);
  lblCodTela.SetAlignment(vcl::TTextAlignment::taCenter);

  grbDadosRel.SetParent(this);
  grbDadosRel.SetAlign(vcl::TAlign::alClient);
}

void TfrmRotiGeral::sbtConfirmaClick(vcl::TObject& /*Sender*/) {}

}  // namespace frm
