#include "formula/Cli_ped05909.h"

#include "composition/Cli_ped05906.h"
#include "framework/BusyCursor.h"
#include "package/UnitState.h"

namespace Cli_ped05909 {

TfrmFormCalcPreco* frmFormCalcPreco = nullptr;
std::string stCdProduto;
std::string stCalcPreco;

void CriaCalcPreco(const std::string& produto) {
  stCdProduto = produto;
  const frm::BusyCursor cursor;
  frmFormCalcPreco = &vcl::Application().CreateForm<TfrmFormCalcPreco>();
  frmFormCalcPreco->SetWindowState(vcl::TWindowState::wsNormal);
  frmFormCalcPreco->ShowModal();
}

// Nothing to set: the unit's state starts empty when the module is loaded.
void Initialization() {}

void Finalization() {
  Pkg_ped05906::ReleaseUnitWindow(frmFormCalcPreco);
  Pkg_ped05906::ReleaseUnitState(stCdProduto, stCalcPreco);
}

TfrmFormCalcPreco::TfrmFormCalcPreco(vcl::TComponent* owner) : frm::TfrmPadraoSimples(owner) { layout(); }

TfrmFormCalcPreco::~TfrmFormCalcPreco() {
  if (frmFormCalcPreco == this) {
    frmFormCalcPreco = nullptr;
  }
}

void TfrmFormCalcPreco::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmPadraoSimples::FormClose(Sender, Action);
  stCalcPreco.clear();
  stCdProduto.clear();
  // Whatever was stored shows on the composition screen, on the same product.
  if (Cli_ped05906::frmCompPrecoProd != nullptr) Cli_ped05906::frmCompPrecoProd->RecarregaProdutos();
}

}  // namespace Cli_ped05909
