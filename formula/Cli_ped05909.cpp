/*
 * Opens a new modal formula window for a product, passing the code through stCdProduto, which is
 * set before creation so the form can read it.
 */
#include "formula/Cli_ped05909.h"

#include "contracts/BusyCursor.h"

namespace Cli_ped05909 {

TfrmFormCalcPreco* frmFormCalcPreco = nullptr;
std::string stCdProduto;
std::string stCalcPreco;

void CriaCalcPreco(const std::string& produto) {
  stCdProduto = produto;
  const contracts::BusyCursor cursor;
  frmFormCalcPreco = &vcl::Application().CreateForm<TfrmFormCalcPreco>();
  frmFormCalcPreco->SetWindowState(vcl::TWindowState::wsNormal);
  frmFormCalcPreco->ShowModal();
}

void Initialization() {
  frmFormCalcPreco = nullptr;
}

void Finalization() {
  stCdProduto.clear();
  stCalcPreco.clear();
}

TfrmFormCalcPreco::TfrmFormCalcPreco(vcl::TComponent* owner) : frm::TfrmPadraoSimples(owner) { layout(); }

TfrmFormCalcPreco::~TfrmFormCalcPreco() {
  // An older window destroyed late must not clear the pointer to a newer one.
  if (frmFormCalcPreco == this) {
    frmFormCalcPreco = nullptr;
  }
}

void TfrmFormCalcPreco::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmPadraoSimples::FormClose(Sender, Action);
  // Runs before ShowModal() returns, so callers of CriaCalcPreco() find both strings empty.
  stCdProduto.clear();
  stCalcPreco.clear();
}

}  // namespace Cli_ped05909
