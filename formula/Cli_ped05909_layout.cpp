// The Cli_ped05909 screen's controls and settings.

#include "formula/Cli_ped05909.h"

namespace Cli_ped05909 {

void TfrmFormCalcPreco::layout() {
  SetName("frmFormCalcPreco");
  SetCaption("Fórmula de Cálculo do Preço");
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  lblCodTela.SetCaption("PED05909");
}

}  // namespace Cli_ped05909
