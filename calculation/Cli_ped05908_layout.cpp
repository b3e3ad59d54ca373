// The Cli_ped05908 screen's controls and settings.

#include "calculation/Cli_ped05908.h"

namespace Cli_ped05908 {

void TfrmCalcPrecProd::layout() {
  SetName("frmCalcPrecProd");
  SetCaption("Cálculo do Preço do Produto");
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  lblCodTela.SetCaption("PED05908");
}

}  // namespace Cli_ped05908
