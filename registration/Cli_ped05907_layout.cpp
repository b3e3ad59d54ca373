// The Cli_ped05907 screen's controls and settings.

#include "registration/Cli_ped05907.h"

namespace Cli_ped05907 {

void TfrmCadPercentual::layout() {
  SetName("frmCadPercentual");
  SetCaption("Cadastramento Automático");
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  lblCodTela.SetCaption("PED05907");
}

}  // namespace Cli_ped05907
