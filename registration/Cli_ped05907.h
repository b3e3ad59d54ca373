#pragma once
// The automatic registration screen (PED05907): one item and percentage, or one formula, for a
// whole range of products.

#include <string>

#include "contracts/Export.h"
#include "contracts/Framework.h"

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

// A new window at every call, shown modally; returns once it has closed.
PED_PKG_EXPORT void criaCadAutomatico();

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05907
