#include "calculation/Cli_ped05908.h"

#include "framework/BusyCursor.h"
#include "package/UnitState.h"

namespace Cli_ped05908 {

TfrmCalcPrecProd* frmCalcPrecProd = nullptr;
bool boStCriado = false;
std::string stCdFilial;
std::string stCdTipoCusto;
vcl::Variant oleDados;
std::string stTodos;

void CriaCalcPrecProd(const std::string& filial, const std::string& tipo_custo,
                      const vcl::Variant& dados) {
  const frm::BusyCursor cursor;
  stCdFilial = filial;
  stCdTipoCusto = tipo_custo;
  oleDados = dados;
  if (!boStCriado || frmCalcPrecProd == nullptr) {
    frmCalcPrecProd = &vcl::Application().CreateForm<TfrmCalcPrecProd>();
    boStCriado = true;
  }
  frmCalcPrecProd->SetWindowState(vcl::TWindowState::wsNormal);
  frmCalcPrecProd->ShowModal();
}

void Initialization() { boStCriado = false; }

void Finalization() {
  Pkg_ped05906::ReleaseUnitWindow(frmCalcPrecProd);
  Pkg_ped05906::ReleaseUnitState(boStCriado, stCdFilial, stCdTipoCusto, oleDados, stTodos);
}

TfrmCalcPrecProd::TfrmCalcPrecProd(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) { layout(); }

TfrmCalcPrecProd::~TfrmCalcPrecProd() {
  if (frmCalcPrecProd == this) {
    frmCalcPrecProd = nullptr;
    boStCriado = false;
  }
}

void TfrmCalcPrecProd::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmRotiGeral::FormClose(Sender, Action);
  boStCriado = false;
}

}  // namespace Cli_ped05908
