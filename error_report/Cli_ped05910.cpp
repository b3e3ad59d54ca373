#include "error_report/Cli_ped05910.h"

#include "framework/BusyCursor.h"
#include "package/UnitState.h"

namespace Cli_ped05910 {

TfrmPrecoNegativo* frmPrecoNegativo = nullptr;
bool boStCriado = false;
vcl::Variant oleErro;

void CriaErros(const vcl::Variant& erros) {
  const frm::BusyCursor cursor;
  if (!boStCriado || frmPrecoNegativo == nullptr) {
    frmPrecoNegativo = &vcl::Application().CreateForm<TfrmPrecoNegativo>();
    boStCriado = true;
  }
  oleErro = erros;
  frmPrecoNegativo->ShowModal();
}

void Initialization() { boStCriado = false; }

void Finalization() {
  Pkg_ped05906::ReleaseUnitWindow(frmPrecoNegativo);
  Pkg_ped05906::ReleaseUnitState(boStCriado, oleErro);
}

TfrmPrecoNegativo::TfrmPrecoNegativo(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) { layout(); }

TfrmPrecoNegativo::~TfrmPrecoNegativo() {
  if (frmPrecoNegativo == this) {
    frmPrecoNegativo = nullptr;
    boStCriado = false;
  }
}

void TfrmPrecoNegativo::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmRotiGeral::FormClose(Sender, Action);
  boStCriado = false;
}

}  // namespace Cli_ped05910
