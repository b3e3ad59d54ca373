// The Cli_ped05910 screen's controls and settings.

#include "error_report/Cli_ped05910.h"

namespace Cli_ped05910 {

void TfrmPrecoNegativo::layout() {
  SetName("frmPrecoNegativo");
  SetCaption("Aviso");
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  lblCodTela.SetCaption("PED059010");
}

}  // namespace Cli_ped05910
