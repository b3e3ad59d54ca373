#include "TfrmRotiGeral.h"

namespace frm {

namespace {
constexpr vcl::Word kF8 = vcl::VK_F1 + 7;
}

TfrmRotiGeral::TfrmRotiGeral(vcl::TComponent* owner) : TfrmBase(owner) {
  layout();
  sbtConfirma.OnClick = [this](vcl::TObject& sender) { sbtConfirmaClick(sender); };
  sbtAjuda.OnClick = [this](vcl::TObject& sender) { sbtAjudaClick(sender); };
  sbtFechar.OnClick = [this](vcl::TObject& sender) { sbtFecharClick(sender); };
  // The buttons never take the focus: the keyboard reaches them through the form.
  SetKeyPreview(true);
  OnKeyDown = [this](vcl::TObject& sender, vcl::Word& key, vcl::TShiftState shift) {
    FormKeyDown(sender, key, shift);
  };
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

void TfrmRotiGeral::FormKeyDown(vcl::TObject& /*Sender*/, vcl::Word& Key, vcl::TShiftState Shift) {
  TButtonFlat* button = nullptr;
  if (Key == kF8 && Shift == 0) button = &sbtConfirma;
  if (Key == vcl::VK_F1 && Shift == 0) button = &sbtAjuda;
  if (Key == 'Q' && Shift == vcl::ssCtrl) button = &sbtFechar;
  if (button == nullptr || !button->Showing() || !button->EffectiveEnabled()) return;
  Key = 0;
  button->Click();
}

}  // namespace frm
