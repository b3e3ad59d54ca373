#pragma once
// The automatic registration screen (PED05907): one item and percentage, or one formula, for a
// whole range of products.

#include <string>

#include "contracts/Framework.h"
#include "contracts/Screens.h"
#include "package/Export.h"

namespace Cli_ped05907 {

class PED_PKG_EXPORT TfrmCadPercentual : public frm::TfrmRotiGeral {
 public:
  explicit TfrmCadPercentual(vcl::TComponent* owner);
  ~TfrmCadPercentual() override;

 private:
  void layout();  // Cli_ped05907_layout.cpp
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmCadPercentual* frmCadPercentual;
PED_PKG_EXPORT extern std::string stProduto;
PED_PKG_EXPORT extern std::string stCdFatPr;

// criaCadAutomatico, the creation function, is declared in contracts/Screens.h, where the screens
// that open this one find it.

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05907
