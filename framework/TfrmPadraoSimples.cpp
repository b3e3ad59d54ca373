/*
 * Gives the base form a dialog border, a size of 600 by 420 and a screen-centred position.
 */
#include "TfrmPadraoSimples.h"

namespace frm {

TfrmPadraoSimples::TfrmPadraoSimples(vcl::TComponent* owner) : TfrmPadraoBase(owner) {
  SetWidth(600);
  SetHeight(420);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poScreenCenter);
}

TfrmPadraoSimples::~TfrmPadraoSimples() = default;

}  // namespace frm
