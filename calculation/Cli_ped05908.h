#pragma once
// The price calculation screen (PED05908): marks products of a range and has their prices computed.

#include <string>

#include "contracts/Framework.h"
#include "contracts/Screens.h"
#include "package/Export.h"

namespace Cli_ped05908 {

class PED_PKG_EXPORT TfrmCalcPrecProd : public frm::TfrmRotiGeral {
 public:
  explicit TfrmCalcPrecProd(vcl::TComponent* owner);
  ~TfrmCalcPrecProd() override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;

 private:
  void layout();  // Cli_ped05908_layout.cpp
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmCalcPrecProd* frmCalcPrecProd;
PED_PKG_EXPORT extern bool boStCriado;
PED_PKG_EXPORT extern std::string stCdFilial;
PED_PKG_EXPORT extern std::string stCdTipoCusto;
PED_PKG_EXPORT extern vcl::Variant oleDados;
PED_PKG_EXPORT extern std::string stTodos;

// CriaCalcPrecProd, the creation function, is declared in contracts/Screens.h, where the screens
// that open this one find it.

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05908
