#include "TfrmPadraoSimples.h"

#include "platform/ExtCtrls.h"

namespace frm {

namespace {

// Nothing stands to the right of the code label on this form's tool bar (the grid form has its
// navigator there): a margin of its own keeps the label off the window's top and right edges.
constexpr int kCodeMarginTop = 6;
constexpr int kCodeMarginRight = 8;

}  // namespace

TfrmPadraoSimples::TfrmPadraoSimples(vcl::TComponent* owner) : TfrmPadraoBase(owner) {
  SetWidth(600);
  SetHeight(420);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poScreenCenter);

  auto& code_room = Create<vcl::TPanel>("panCodTela");
  code_room.SetParent(&panMenu);
  code_room.SetBevelOuter(vcl::TBevelCut::bvNone);
  code_room.SetAlign(vcl::TAlign::alRight);
  code_room.SetWidth(lblCodTela.Width() + kCodeMarginRight);
  lblCodTela.SetParent(&code_room);
  lblCodTela.SetAlign(vcl::TAlign::alNone);
  lblCodTela.SetBounds(0, kCodeMarginTop, lblCodTela.Width(), 16);
}

TfrmPadraoSimples::~TfrmPadraoSimples() = default;

}  // namespace frm
