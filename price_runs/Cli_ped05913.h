#pragma once
// The runs on record (PED05913): the journal's last entries, price runs, registrations and undos,
// newest first; a run's prices in the review, read only, and a run taken back.

#include <cstdint>
#include <string>

#include "framework/Framework.h"
#include "unit/Export.h"

namespace Cli_ped05913 {

class PED_PKG_EXPORT TfrmCalcRealizados : public frm::TfrmRotiGeral {
 public:
  explicit TfrmCalcRealizados(vcl::TComponent* owner);
  ~TfrmCalcRealizados() override;

  // The entries of GetCalculos (declared before the grid that shows them).
  vcl::TClientDataSet cdsCalculos;
  vcl::TDataSource dtsCalculos;
  vcl::TField* cdsCalculosNRCALCPRECO = nullptr;
  vcl::TField* cdsCalculosIDCALCPRECO = nullptr;
  vcl::TField* cdsCalculosDTINICALC = nullptr;
  vcl::TField* cdsCalculosDTFIMCALC = nullptr;
  vcl::TField* cdsCalculosCDOPERADOR = nullptr;
  vcl::TField* cdsCalculosCDFILIAL = nullptr;
  vcl::TField* cdsCalculosCDFATPRECO = nullptr;
  vcl::TField* cdsCalculosCDTIPOCUSTO = nullptr;
  vcl::TField* cdsCalculosDSLISTAPRECOBASE = nullptr;
  vcl::TField* cdsCalculosDTVALIPREBASE = nullptr;
  vcl::TField* cdsCalculosQTPRODMARC = nullptr;
  vcl::TField* cdsCalculosQTPRECOGRAV = nullptr;
  vcl::TField* cdsCalculosQTPRODFALHA = nullptr;
  vcl::TField* cdsCalculosNRCALCESTORNADO = nullptr;
  vcl::TField* cdsCalculosNRCALCESTORNO = nullptr;
  vcl::TField* cdsCalculosDSCALCPRECO = nullptr;

  // Components (owned by the form).
  frm::TNetConnection* netCalcRealizados = nullptr;
  vcl::TDBGrid* dbgPadrao = nullptr;
  vcl::TPanel* panRodape = nullptr;
  vcl::TLabel* lblLinhas = nullptr;
  vcl::TLabel* lblMotivo = nullptr;
  frm::TButtonFlat* sbtPrecos = nullptr;
  frm::TButtonFlat* sbtEstornar = nullptr;
  frm::TButtonFlat* sbtAtualizar = nullptr;
  vcl::TMainMenu* mnuPrincipal = nullptr;
  vcl::TMenuItem* mnuOperacao = nullptr;
  vcl::TMenuItem* mnuPrecos = nullptr;
  vcl::TMenuItem* mnuEstornar = nullptr;
  vcl::TMenuItem* mnuAtualizar = nullptr;
  vcl::TMenuItem* mnuFechar = nullptr;

  // Reads the journal's last entries, on the entry `posiciona` when it is among them. Run by
  // CriaCalcRealizados before showing, and by Atualizar and Estornar.
  void Carrega(std::int64_t posiciona = 0);

  void FormCreate(vcl::TObject& Sender) override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;
  void netCalcRealizadosBeforeConnect(vcl::TSocketConnection& Sender);
  void cdsCalculosAfterScroll(vcl::TDataSet& DataSet);
  void dbgPadraoDblClick(vcl::TObject& Sender);
  void dbgPadraoDrawColumnCell(vcl::TObject& Sender, const vcl::TRect& Rect, int DataCol,
                               vcl::TColumn& Column, vcl::TGridDrawState State);
  // Opens the current run's prices in the review, read only.
  void sbtPrecosClick(vcl::TObject& Sender);
  // Takes the current run back, once the user confirms it.
  void sbtEstornarClick(vcl::TObject& Sender);
  // Reads the journal's last entries again.
  void sbtAtualizarClick(vcl::TObject& Sender);
  void Habilita();

  // How many of the newest entries the list shows.
  static constexpr int kLancamentos = 200;

 private:
  void layout();  // Cli_ped05913_layout.cpp
  vcl::TAppServer& servidor();
  std::string texto_celula(const vcl::TColumn& column) const;
  // Why the current entry cannot be taken back, or its prices shown; empty when it can.
  std::string motivo_estorno() const;
  std::string motivo_precos() const;
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmCalcRealizados* frmCalcRealizados;
PED_PKG_EXPORT extern bool boStCriado;

// Creates the list unless it exists and shows it modally; returns once it has closed. Other
// screens open it through the package's table of openers (unit/Openers.h).
PED_PKG_EXPORT void CriaCalcRealizados();

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05913
