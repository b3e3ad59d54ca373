/*
 * Opens the registration window modally on request and holds the unit's shared state, a window
 * pointer and two strings, which the Initialization and Finalization hooks reset.
 */
#include "registration/Cli_ped05907.h"

#include "contracts/BusyCursor.h"

namespace Cli_ped05907 {

TfrmCadPercentual* frmCadPercentual = nullptr;
std::string stProduto;
std::string stCdFatPr;

void criaCadAutomatico() {
  const contracts::BusyCursor cursor;
  frmCadPercentual = &vcl::Application().CreateForm<TfrmCadPercentual>();
  frmCadPercentual->SetWindowState(vcl::TWindowState::wsNormal);
  frmCadPercentual->ShowModal();
}

void Initialization() {
  frmCadPercentual = nullptr;
  stProduto.clear();
}

void Finalization() {
  stProduto.clear();
  stCdFatPr.clear();
}

TfrmCadPercentual::TfrmCadPercentual(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) { layout(); }

TfrmCadPercentual::~TfrmCadPercentual() {
  // Each call of criaCadAutomatico overwrites the pointer, so an older window must not clear one
  // that names a newer window.
  if (frmCadPercentual == this) {
    frmCadPercentual = nullptr;
  }
}

}  // namespace Cli_ped05907
