#pragma once
// The calculation error report (PED059010): the products whose price calculation failed.

#include <string>

#include "contracts/Framework.h"
#include "contracts/Screens.h"
#include "package/Export.h"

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

// CriaErros, the creation function, is declared in contracts/Screens.h, where the screens
// that open this one find it.

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05910
