#pragma once
// The composition screen (PED05906): products of a branch and adjustment factor, and the
// composition items of each product, edited in place and saved at once.

#include <cstdint>
#include <memory>
#include <string>

#include "composition/shared/FatAjuste.h"
#include "framework/Framework.h"
#include "unit/Export.h"

namespace Cli_ped05906 {

class PED_PKG_EXPORT TfrmCompPrecoProd : public frm::TfrmPadraoGrid, public FatAjusteHandlers {
 public:
  explicit TfrmCompPrecoProd(vcl::TComponent* owner);
  ~TfrmCompPrecoProd() override;

  // Screen fields.
  bool boPrimeiraVez = true;
  std::string stCdTpCusto;

  // Data sets, their fields and sources (declared before the controls that show them).
  vcl::TClientDataSet cdsProduto, cdsItens, cdsItensAux, cdsItens_Nc, cdsPesqItens, cdsTpCusto,
      cdsCustExped, cdsTotal, cdsTipoItem;
  frm::TADOIBQuery qryFilial, adqFatAjuste;
  vcl::TDataSource dtsProduto, dtsItens, dtsPesqItens, dtsFilial, dtsFatAjuste;

  vcl::TField* cdsProdutoCDARVPROD = nullptr;
  vcl::TField* cdsProdutoCDPRODUTO = nullptr;
  vcl::TField* cdsProdutoNMPRODUTO = nullptr;
  vcl::TField* cdsItensCDFILIAL = nullptr;
  vcl::TField* cdsItensCDPRODUTO = nullptr;
  vcl::TField* cdsItensCDITFORPRECO = nullptr;
  vcl::TField* cdsItensVRPEFORMPREC = nullptr;
  vcl::TField* cdsItensNMITFORPRECO = nullptr;
  vcl::TField* cdsItensIDITFORPRECO = nullptr;
  vcl::TField* cdsItensDSFORMCALCPRECO = nullptr;
  vcl::TField* cdsItensNRSEQFORMPRECOPCIO = nullptr;
  vcl::TField* cdsItensCDFATPRECO = nullptr;
  vcl::TField* adqFatAjusteCDFATPRECO = nullptr;

  // Components (owned by the form).
  frm::TNetConnection* netCompPrecoProd = nullptr;
  frm::TNetConnection* netCustos = nullptr;
  frm::TButtonFlat* sbtCadAutomatico = nullptr;
  vcl::TSpeedButton* sbtCalcPrec = nullptr;
  vcl::TPanel* panFiltro = nullptr;
  vcl::TLabel* lblFilial = nullptr;
  vcl::TMaskEdit* medCdFilial = nullptr;
  frm::TBtnPesquisa* btnPesqFilial = nullptr;
  vcl::TEdit* edtNmFilial = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TMaskEdit* medCdFatAjuste = nullptr;
  frm::TBtnPesquisa* btpPesqFatAjuste = nullptr;
  vcl::TEdit* edtNmFatAjuste = nullptr;
  vcl::TLabel* lblTipoCusto = nullptr;
  vcl::TComboBox* cbbTipoCust = nullptr;
  vcl::TSplitter* Splitter1 = nullptr;
  vcl::TDBGrid* dbgItens = nullptr;
  vcl::TPanel* Panel1 = nullptr;
  vcl::TLabel* label1 = nullptr;
  vcl::TDBEdit* dbeDsFrmCalcPrec = nullptr;
  frm::TButtonFlat* sbtFormCalcPrec = nullptr;
  vcl::TMenuItem* N1 = nullptr;
  vcl::TMenuItem* mnuCadAuto = nullptr;
  vcl::TMenuItem* mnuCalcPrec = nullptr;
  // The formula button's entry: the editor opens from the keyboard too.
  vcl::TMenuItem* mnuFormCalcPrec = nullptr;
  // Additions: the current product's price history and the runs on record.
  vcl::TSpeedButton* sbtHistPreco = nullptr;
  vcl::TMenuItem* mnuHistPreco = nullptr;
  vcl::TMenuItem* mnuCalcRealizados = nullptr;

  // Lifecycle and enabling (Cli_ped05906.cpp).
  void FormCreate(vcl::TObject& Sender) override;
  void FormActivate(vcl::TObject& Sender) override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;
  void netCompPrecoProdBeforeConnect(vcl::TSocketConnection& Sender);
  void netCustosBeforeConnect(vcl::TSocketConnection& Sender);
  void dtsPadraoStateChange(vcl::TDataSource& Sender) override;
  void Habilita();
  void dbgPadraoEnter(vcl::TObject& Sender);
  void dbgItensEnter(vcl::TObject& Sender);

  // Filter and product list (Cli_ped05906.cpp).
  void medCdFilialChange(vcl::TObject& Sender);
  void medCdFilialExit(vcl::TObject& Sender);
  void btnPesqFilialBeforePesq(vcl::TObject& Sender);
  void btnPesqFilialAfterPesq(vcl::TObject& Sender);
  void cbbTipoCustChange(vcl::TObject& Sender);
  void panFiltroEnter(vcl::TObject& Sender);
  void panFiltroExit(vcl::TObject& Sender);
  void cdsProdutoBeforeScroll(vcl::TDataSet& DataSet);
  void cdsProdutoAfterScroll(vcl::TDataSet& DataSet);
  void sbtProcurarClick(vcl::TObject& Sender) override;
  void sbtVerificarClick(vcl::TObject& Sender) override;

  // Composition items (Cli_ped05906_items.cpp).
  void cdsItensBeforeInsert(vcl::TDataSet& DataSet);
  void cdsItensBeforeEdit(vcl::TDataSet& DataSet);
  void cdsItensBeforePost(vcl::TDataSet& DataSet);
  void cdsItensAfterPost(vcl::TDataSet& DataSet);
  void cdsItensAfterCancel(vcl::TDataSet& DataSet);
  void cdsItensAfterDelete(vcl::TDataSet& DataSet);
  void Vd_Itens(bool boPost);
  void Vd_Percentual(bool boVerifica);
  void dbgItensColExit(vcl::TObject& Sender);
  void dbgItensEditButtonClick(vcl::TObject& Sender);
  void dbgPadraoKeyPress(vcl::TObject& Sender, char& Key) override;
  void sbtConfirmarClick(vcl::TObject& Sender) override;
  void sbtExcluirClick(vcl::TObject& Sender) override;

  // Side screens (Cli_ped05906.cpp).
  void sbtCalcPrecClick(vcl::TObject& Sender);
  void sbtFormCalcPrecClick(vcl::TObject& Sender);
  void sbtCadAutomaticoClick(vcl::TObject& Sender);
  void mnuCadAutoClick(vcl::TObject& Sender);
  void sbtImprimirClick(vcl::TObject& Sender) override;
  // Additions: the current product's price history (Cli_ped05912) at the branch of the list, its
  // cost line of the chosen cost type; the runs on record (Cli_ped05913).
  void sbtHistPrecoClick(vcl::TObject& Sender);
  void mnuCalcRealizadosClick(vcl::TObject& Sender);

  // Run for the registration screen after a successful run and for the formula editor when it
  // closes (ReloadComposition): the filter's exit handling (factor checked, product list
  // reloaded), then back to the product that was current, compared ignoring case (the first
  // product when it is gone).
  void RecarregaProdutos();

 private:
  void layout();  // Cli_ped05906_layout.cpp
  vcl::TAppServer& servidor();
  // Loads a data set from a checked server result; a failure leaves it as it was.
  static void carrega(vcl::TClientDataSet& data_set, const vcl::Variant& result);
  void carrega_itens();
  void salva_itens(bool apos_exclusao);
  void foca_codigo();
  std::string filial() const;
  std::string produto() const;
  std::string fator() const;
  std::string codigo() const;
  bool item_em_edicao() const;  // cdsItens in edit or insert state
  // Posts the item being inserted or changed as leaving its row would (the cell's text first;
  // an untouched new row goes). Run before a command whose end reloads the lists: a refused
  // post shows its message and ends the command.
  void posta_item();

  // The branch and factor the shown lists were loaded for (panFiltroExit): what every item call
  // sends. The filter's searches take no focus and can change the filter while the lists show;
  // a changed filter takes effect when the lists are loaded again.
  struct Filtro {
    std::string filial;
    std::string fator;
  };
  Filtro lista_;
  bool ativando_ = false;  // the first activation's steps are running
};

// Unit state: lives as long as the module is loaded, not as long as the window.
PED_PKG_EXPORT extern TfrmCompPrecoProd* frmCompPrecoProd;
PED_PKG_EXPORT extern bool boStCriado;
PED_PKG_EXPORT extern std::string stListaProd;
PED_PKG_EXPORT extern std::int16_t inTpCusto;
// The percentage of the item as it was when its edit began (a number, despite its text prefix).
PED_PKG_EXPORT extern double stOLD;
PED_PKG_EXPORT extern std::string stFormula;
PED_PKG_EXPORT extern std::string stCdFatPreco;

// Creates the screen once and brings it to the front; returns as soon as it shows.
PED_PKG_EXPORT void CriaCompPrecoProd(const vcl::Variant& parametro);

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05906
