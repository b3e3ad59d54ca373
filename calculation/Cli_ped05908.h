#pragma once
// The price calculation screen (PED05908): marks products of a range and has their prices computed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "framework/Framework.h"
#include "unit/Export.h"
#include "unit/Openers.h"

namespace Cli_ped05908 {

class PED_PKG_EXPORT TfrmCalcPrecProd : public frm::TfrmRotiGeral {
 public:
  explicit TfrmCalcPrecProd(vcl::TComponent* owner);
  ~TfrmCalcPrecProd() override;

  // Data sets, their fields and sources (declared before the controls that show them).
  vcl::TClientDataSet cdsProd_Calc, cdsCompPrecProd, cdsPesqPrcBase, cdsLoopPrecoBase;
  frm::TADOIBQuery qryPesqProduto;
  vcl::TDataSource dtsPadrao, dtsPesqProduto, dtsPesqPrcBase;

  vcl::TField* cdsProd_CalcIDMARCADO = nullptr;
  vcl::TField* cdsProd_CalcCDPRODUTO = nullptr;
  vcl::TField* cdsProd_CalcCDARVPROD = nullptr;
  vcl::TField* cdsProd_CalcVRCUSTOATUAL = nullptr;
  vcl::TField* cdsProd_CalcVRCUSTOMEDIO = nullptr;
  vcl::TField* cdsProd_CalcVRITEPREBASE = nullptr;
  vcl::TField* cdsCompPrecProdIDMARCADO = nullptr;
  vcl::TField* cdsCompPrecProdCDPRODUTO = nullptr;
  vcl::TField* cdsCompPrecProdCDARVPROD = nullptr;
  vcl::TField* cdsCompPrecProdVRCUSTOATUAL = nullptr;
  vcl::TField* cdsCompPrecProdVRCUSTOMEDIO = nullptr;
  vcl::TField* cdsCompPrecProdVRITEPREBASE = nullptr;
  vcl::TField* qryPesqProdutoCDARVPROD = nullptr;

  // Components (owned by the form).
  frm::TNetConnection* netCalcPrecProd = nullptr;
  vcl::TGroupBox* grbFiltro = nullptr;
  vcl::TLabel* lblProdIni = nullptr;
  vcl::TMaskEdit* medProdIni = nullptr;
  frm::TBtnPesquisa* btnProdIni = nullptr;
  vcl::TEdit* edtProdIni = nullptr;
  vcl::TLabel* lblProdFin = nullptr;
  vcl::TMaskEdit* medProdFin = nullptr;
  frm::TBtnPesquisa* btpProdFin = nullptr;
  vcl::TEdit* edtProdFin = nullptr;
  vcl::TDBGrid* dbgPadrao = nullptr;
  vcl::TImage* imgCheck = nullptr;
  vcl::TImage* imgUnCheck = nullptr;
  vcl::TPanel* panValores = nullptr;
  vcl::TLabel* lblCustoA = nullptr;
  frm::TNumberEdit* nedCustoA = nullptr;
  vcl::TLabel* lblCustoM = nullptr;
  frm::TNumberEdit* nedCustoM = nullptr;
  vcl::TLabel* lblPreco = nullptr;
  frm::TNumberEdit* nedPreco = nullptr;
  vcl::TLabel* lblFormula = nullptr;
  vcl::TDBEdit* dbeDsFrmCalcPrec = nullptr;
  frm::TButtonFlat* sbtProcurar = nullptr;
  vcl::TGroupBox* grbPrecoBase = nullptr;
  vcl::TRadioButton* rbtTPrecoBase = nullptr;
  vcl::TRadioButton* rbtLPrecoBase = nullptr;
  frm::TButtonFlat* btnPrecoBase = nullptr;
  vcl::TLabel* lblValIni = nullptr;
  frm::TDateEditPlus* depValIni = nullptr;
  // The simulation of the run, an addition: its button, its menu entry, its progress.
  frm::TButtonFlat* sbtSimular = nullptr;
  vcl::TMainMenu* mnuPrincipal = nullptr;
  vcl::TMenuItem* mnuOperacao = nullptr;
  vcl::TMenuItem* mnuSimular = nullptr;
  vcl::TMenuItem* mnuConfirmar = nullptr;
  vcl::TMenuItem* mnuFechar = nullptr;
  vcl::TPanel* panProgresso = nullptr;
  vcl::TLabel* lblProgresso = nullptr;
  vcl::TLabel* lblProgressoEsc = nullptr;
  // Additions: the current row's price history and the runs on record.
  frm::TButtonFlat* sbtHistPreco = nullptr;
  vcl::TMenuItem* mnuHistPreco = nullptr;
  vcl::TMenuItem* mnuCalcRealizados = nullptr;

  // Lifecycle and the product filter (Cli_ped05908.cpp).
  void FormCreate(vcl::TObject& Sender) override;
  void FormActivate(vcl::TObject& Sender) override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;
  void netCalcPrecProdBeforeConnect(vcl::TSocketConnection& Sender);
  void medProdIniChange(vcl::TObject& Sender);
  void medProdFinChange(vcl::TObject& Sender);
  void medProdIniExit(vcl::TObject& Sender);
  void medProdFinExit(vcl::TObject& Sender);
  void btnProdIniBeforePesq(vcl::TObject& Sender);
  void btnProdIniAfterPesq(vcl::TObject& Sender);
  void btpProdFinAfterPesq(vcl::TObject& Sender);
  void Vd_ProdIni();
  void Vd_ProdFin();
  void grbFiltroEnter(vcl::TObject& Sender);
  void grbFiltroExit(vcl::TObject& Sender);

  // Marking and drawing the list (Cli_ped05908_list.cpp).
  void dbgPadraoDblClick(vcl::TObject& Sender);
  void dbgPadraoKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift);
  void cdsProd_CalcAfterPost(vcl::TDataSet& DataSet);
  void cdsProd_CalcAfterOpen(vcl::TDataSet& DataSet);
  void cdsProd_CalcAfterScroll(vcl::TDataSet& DataSet);
  void dbgPadraoTitleClick(vcl::TColumn& Column);
  void dbgPadraoDrawColumnCell(vcl::TObject& Sender, const vcl::TRect& Rect, int DataCol,
                               vcl::TColumn& Column, vcl::TGridDrawState State);
  void sbtProcurarClick(vcl::TObject& Sender);

  // Price bases and the run (Cli_ped05908_run.cpp).
  void rbtTPrecoBaseClick(vcl::TObject& Sender);
  void rbtLPrecoBaseClick(vcl::TObject& Sender);
  void rbtLPrecoBaseKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift);
  void btnPrecoBaseClick(vcl::TObject& Sender);
  void depValIniExit(vcl::TObject& Sender);
  void sbtConfirmaClick(vcl::TObject& Sender) override;

  // The simulation of the run (Cli_ped05908_simul.cpp): the run's checks, the prices the run
  // would store reviewed (Cli_ped05911) before they are stored.
  void sbtSimularClick(vcl::TObject& Sender);
  void FormKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift) override;
  void FormCloseQuery(vcl::TObject& Sender, bool& CanClose);

  // Additions: the current row's price history (Cli_ped05912) at the row's branch, its cost line
  // of the composition screen's cost type; the runs on record (Cli_ped05913).
  void sbtHistPrecoClick(vcl::TObject& Sender);
  void mnuCalcRealizadosClick(vcl::TObject& Sender);
  // Marked products a SimulaCalculo call prices: the progress moves and Esc is heard between
  // calls.
  int ProdutosPorParte() const { return produtos_por_parte_; }
  void SetProdutosPorParte(int produtos) { produtos_por_parte_ = produtos > 0 ? produtos : 1; }

 private:
  void layout();  // Cli_ped05908_layout.cpp
  vcl::TAppServer& servidor();
  bool lista_passada() const;  // opened with a product packet
  // The list the grid shows: cdsProd_Calc, or cdsCompPrecProd in passed-list mode. The marking
  // gestures, the value boxes, the drawing and the find act on it.
  vcl::TClientDataSet& lista();
  // The mark, product, costs and base price fields of that list.
  struct Campos {
    vcl::TField* marca;
    vcl::TField* produto;
    vcl::TField* arvore;
    vcl::TField* custo_atual;
    vcl::TField* custo_medio;
    vcl::TField* preco;
  };
  Campos campos(const vcl::TDataSet& lista) const;
  void mostra_valores();
  void alterna_marca();
  void valida_data();
  // The run's checks, in their order: the run and its simulation.
  void valida_calculo();
  // SimulaCalculo part by part, `progresso` told between the parts: the parts' review rows (an
  // array of packets), or nothing when the user stopped it.
  std::optional<vcl::Variant> simula(const unit::Progresso& progresso);
  bool mostra_progresso(std::size_t feitos, std::size_t total);
  void habilita_simulacao();
  void grava_simulacao();
  // The history needs a current row; neither command runs while the parts of a simulation come.
  void habilita_historico();

  bool ativado_ = false;  // the first activation has put the focus in the filter
  int produtos_por_parte_ = 10000;
  bool simulando_ = false;
  bool cancelado_ = false;  // Esc during a simulation
  std::string token_;       // the simulation the server holds for this screen
  vcl::Variant erros_simulacao_;  // the failed products of the stored simulation
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmCalcPrecProd* frmCalcPrecProd;
PED_PKG_EXPORT extern bool boStCriado;
PED_PKG_EXPORT extern std::string stCdFilial;
PED_PKG_EXPORT extern std::string stCdTipoCusto;
PED_PKG_EXPORT extern vcl::Variant oleDados;
// "T" when both product names were empty at the last list load.
PED_PKG_EXPORT extern std::string stTodos;
// One entry per marked row of the list (key CDPRODUTO, value 0); made by the screen.
PED_PKG_EXPORT extern std::unique_ptr<Lib01900::TKeyList> klMarcados;
// The price bases picked from the list search, as it wrote them.
PED_PKG_EXPORT extern std::string stListaPrecoBase;

// Keeps the branch, the cost type and a copy of the product data, creates the screen unless it
// exists and shows it modally; returns once it has closed. Product data Null: the screen works
// from its own filter. Other screens open it through the package's table of openers
// (unit/Openers.h).
PED_PKG_EXPORT void CriaCalcPrecProd(const std::string& filial, const std::string& tipo_custo,
                                     const vcl::Variant& dados);

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05908
