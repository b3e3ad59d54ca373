#pragma once
// The calculation error report (PED059010): the products whose price calculation failed.

#include <string>

#include "contracts/Export.h"
#include "contracts/Framework.h"

namespace Cli_ped05910 {

class PED_PKG_EXPORT TfrmPrecoNegativo : public frm::TfrmRotiGeral {
 public:
  explicit TfrmPrecoNegativo(vcl::TComponent* owner);
  ~TfrmPrecoNegativo() override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;

 private:
  void layout();  // Cli_ped05910_layout.cpp
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmPrecoNegativo* frmPrecoNegativo;
PED_PKG_EXPORT extern bool boStCriado;
PED_PKG_EXPORT extern vcl::Variant oleErro;

// Shown modally with the packet of failed products; returns once it has closed.
PED_PKG_EXPORT void CriaErros(const vcl::Variant& erros);

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05910
