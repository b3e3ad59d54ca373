#pragma once
// The calculation error report (PED059010): the products whose price calculation failed.

#include <string>

#include "framework/Framework.h"
#include "unit/Export.h"

namespace Cli_ped05910 {

class PED_PKG_EXPORT TfrmPrecoNegativo : public frm::TfrmRotiGeral {
 public:
  explicit TfrmPrecoNegativo(vcl::TComponent* owner);
  ~TfrmPrecoNegativo() override;

  // The failed products, as the server reports them (declared before the grid that shows them).
  vcl::TClientDataSet cdsErro;
  vcl::TDataSource dtsErro;
  vcl::TField* cdsErroVRITEPREBASE = nullptr;
  vcl::TField* cdsErroIDERRO = nullptr;

  vcl::TPanel* panMensagem = nullptr;
  vcl::TLabel* Label1 = nullptr;
  vcl::TDBGrid* DBGrid1 = nullptr;

  void FormActivate(vcl::TObject& Sender) override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;
  void DBGrid1DrawColumnCell(vcl::TObject& Sender, const vcl::TRect& Rect, int DataCol,
                             vcl::TColumn& Column, vcl::TGridDrawState State);

 private:
  void layout();  // Cli_ped05910_layout.cpp
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmPrecoNegativo* frmPrecoNegativo;
PED_PKG_EXPORT extern bool boStCriado;
PED_PKG_EXPORT extern vcl::Variant oleErro;

// Keeps a copy of the server's packet of failed products, creates the report unless it exists
// and shows it modally; returns once it has closed. Other screens open it through the package's
// table of openers (unit/Openers.h).
PED_PKG_EXPORT void CriaErros(const vcl::Variant& erros);

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05910
