#pragma once
// A product's price history at a branch (PED05912): every price of each price base with its
// validity, the run that stored it, its operator and the price it replaced; below, a chart of the
// prices over time with the product's cost beside them.

#include <string>
#include <utility>
#include <vector>

#include "framework/Framework.h"
#include "platform/Charts.h"
#include "unit/Export.h"
#include "unit/Openers.h"

namespace Cli_ped05912 {

class PED_PKG_EXPORT TfrmHistPreco : public frm::TfrmRotiGeral {
 public:
  explicit TfrmHistPreco(vcl::TComponent* owner);
  ~TfrmHistPreco() override;

  // The three packets of GetHistoricoPreco (declared before the controls that show them).
  vcl::TClientDataSet cdsPrecos, cdsCustos, cdsHistCusto;
  vcl::TDataSource dtsPrecos;
  vcl::TField* cdsPrecosCDPRECOBASE = nullptr;
  vcl::TField* cdsPrecosDSPRECOBASE = nullptr;
  vcl::TField* cdsPrecosDTVALIPREBASE = nullptr;
  vcl::TField* cdsPrecosVRITEPREBASE = nullptr;
  vcl::TField* cdsPrecosCDOPERADOR = nullptr;
  vcl::TField* cdsPrecosNRCALCPRECO = nullptr;
  vcl::TField* cdsPrecosDTINICALC = nullptr;
  vcl::TField* cdsPrecosVRPRECOANT = nullptr;

  // Components (owned by the form).
  frm::TNetConnection* netHistPreco = nullptr;
  vcl::TPanel* panProduto = nullptr;
  vcl::TLabel* lblProduto = nullptr;
  vcl::TLabel* lblFilial = nullptr;
  vcl::TLabel* lblCusto = nullptr;
  vcl::TLabel* lblSemPrecos = nullptr;
  vcl::TDBGrid* dbgPadrao = nullptr;
  vcl::TPanel* panGrafico = nullptr;
  vcl::TChart* chtHistorico = nullptr;
  vcl::TLabel* lblTeclas = nullptr;

  // Loads the history of `historico` and draws its chart. Run by CriaHistPreco before showing.
  void Mostra(const unit::HistoricoPreco& historico);

  void FormCreate(vcl::TObject& Sender) override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;
  void netHistPrecoBeforeConnect(vcl::TSocketConnection& Sender);
  void cdsPrecosAfterScroll(vcl::TDataSet& DataSet);
  void chtHistoricoChange(vcl::TObject& Sender);
  void dbgPadraoDrawColumnCell(vcl::TObject& Sender, const vcl::TRect& Rect, int DataCol,
                               vcl::TColumn& Column, vcl::TGridDrawState State);

  // The history's product as it was given.
  const unit::HistoricoPreco& Historico() const { return historico_; }

 private:
  void layout();  // Cli_ped05912_layout.cpp
  vcl::TAppServer& servidor();
  void monta_grafico();
  std::string texto_celula(const vcl::TColumn& column) const;

  unit::HistoricoPreco historico_;
  // Each price row's place on the chart: its series and its point (rows and points are both by
  // price base and validity date).
  std::vector<std::pair<int, int>> ponto_da_linha_;
  int series_de_preco_ = 0;
  int coluna_variacao_ = -1;  // the grid's column of the change, drawn from the price
  bool sincronizando_ = false;
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmHistPreco* frmHistPreco;
PED_PKG_EXPORT extern bool boStCriado;

// Creates the history, loads it and shows it modally; returns once it has closed. Other screens
// open it through the package's table of openers (unit/Openers.h).
PED_PKG_EXPORT void CriaHistPreco(const unit::HistoricoPreco& historico);

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05912
