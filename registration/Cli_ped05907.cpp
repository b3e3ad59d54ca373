#include "registration/Cli_ped05907.h"

#include "framework/BusyCursor.h"
#include "package/UnitState.h"

namespace Cli_ped05907 {

TfrmCadPercentual* frmCadPercentual = nullptr;
std::string stProduto;
std::string stCdFatPr;

void criaCadAutomatico() {
  const frm::BusyCursor cursor;
  frmCadPercentual = &vcl::Application().CreateForm<TfrmCadPercentual>();
  frmCadPercentual->SetWindowState(vcl::TWindowState::wsNormal);
  frmCadPercentual->ShowModal();
}

// stCdFatPr keeps its value from one opening to the next: only the module's load empties it.
void Initialization() { stProduto.clear(); }

void Finalization() {
  Pkg_ped05906::ReleaseUnitWindow(frmCadPercentual);
  Pkg_ped05906::ReleaseUnitState(stProduto, stCdFatPr);
}

TfrmCadPercentual::TfrmCadPercentual(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) { layout(); }

TfrmCadPercentual::~TfrmCadPercentual() {
  if (frmCadPercentual == this) {
    frmCadPercentual = nullptr;
  }
}

}  // namespace Cli_ped05907
