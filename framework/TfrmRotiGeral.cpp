#include "TfrmRotiGeral.h"

#include "LayoutHelpers.h"

namespace frm {

namespace {
constexpr vcl::Word kF8 = vcl::VK_F1 + 7;
}

TfrmRotiGeral::TfrmRotiGeral(vcl::TComponent* owner) : TfrmBase(owner) {
  layout();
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

  // Help alone at the top, an icon; the routine's buttons below it, with their captions.
  struct Side {
    TButtonFlat& button;
    vcl::TPanel& panel;
    int top, width;
    const char* caption;  // none: the icon alone
    const char* hint;
    const char* icon;
    void (TfrmRotiGeral::*handler)(vcl::TObject&);
  };
  const Side sides[] = {
      {sbtAjuda, panHelp, 7, 26, nullptr, "Ajuda", "help", &TfrmRotiGeral::sbtAjudaClick},
      {sbtConfirma, panBotoes, 8, 96, "Confirmar", "Confirmar", "confirm",
       &TfrmRotiGeral::sbtConfirmaClick},
      {sbtFechar, panBotoes, 40, 96, "Fechar", "Fechar", "close", &TfrmRotiGeral::sbtFecharClick},
  };
  for (const Side& s : sides) {
    s.button.SetParent(&s.panel);
    s.button.SetBounds(8, s.top, s.width, 26);
    if (s.caption != nullptr) s.button.SetCaption(s.caption);
    SetHintedIcon(s.button, s.hint, s.icon);
    const auto handler = s.handler;
    s.button.OnClick = [this, handler](vcl::TObject& sender) { (this->*handler)(sender); };
  }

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
