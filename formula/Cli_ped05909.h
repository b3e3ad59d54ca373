#pragma once
// The price formula editor (PED05909): composes and stores a product's formula.

#include <string>

#include "contracts/Framework.h"
#include "contracts/Screens.h"
#include "package/Export.h"

namespace Cli_ped05909 {

class PED_PKG_EXPORT TfrmFormCalcPreco : public frm::TfrmPadraoSimples {
 public:
  explicit TfrmFormCalcPreco(vcl::TComponent* owner);
  ~TfrmFormCalcPreco() override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;

 private:
  void layout();  // Cli_ped05909_layout.cpp
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmFormCalcPreco* frmFormCalcPreco;
PED_PKG_EXPORT extern std::string stCdProduto;
PED_PKG_EXPORT extern std::string stCalcPreco;

// CriaCalcPreco, the creation function, is declared in contracts/Screens.h, where the screens
// that open this one find it.

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05909
