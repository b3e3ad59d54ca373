#pragma once
// The automatic registration screen (PED05907): one item and percentage, or one formula, for a
// whole range of products, in one server call.

#include <memory>
#include <string>

#include "composition/shared/FatAjuste.h"
#include "framework/Framework.h"
#include "platform/ComCtrls.h"
#include "unit/Export.h"

namespace Cli_ped05907 {

class PED_PKG_EXPORT TfrmCadPercentual : public frm::TfrmRotiGeral,
                                         public Cli_ped05906::FatAjusteHandlers {
 public:
  explicit TfrmCadPercentual(vcl::TComponent* owner);
  ~TfrmCadPercentual() override;

  // Screen fields.
  // CDFATPRECO of the formula picked last on this screen (empty until one is picked): the
  // formula list reloads at every search, so its current row need not be the one the box shows.
  std::string stCdFatFormula;

  // Data sets, their fields and sources (declared before the controls that show them).
  frm::TADOIBQuery qryPesqProduto, adqFatAjuste;
  vcl::TClientDataSet cdsComp, cdsVdComp, cdsPesqForm;
  vcl::TDataSource dtsPesqPRoduto, dtsFatAjuste, dtsComp, dtsPesqForm;

  vcl::TField* qryPesqProdutoCDARVPROD = nullptr;
  vcl::TField* cdsPesqFormCDFATPRECO = nullptr;

  // Components (owned by the form).
  frm::TNetConnection* netCadPercentual = nullptr;
  vcl::TLabel* Label2 = nullptr;
  vcl::TMaskEdit* medCdFatAjuste = nullptr;
  frm::TBtnPesquisa* btpPesqFatAjuste = nullptr;
  vcl::TEdit* edtNmFatAjuste = nullptr;
  vcl::TGroupBox* grbProduto = nullptr;
  vcl::TLabel* lblDe = nullptr;
  vcl::TLabel* lblAte = nullptr;
  vcl::TMaskEdit* medProdIni = nullptr;
  frm::TBtnPesquisa* btpProdini = nullptr;
  vcl::TEdit* edtNmprodini = nullptr;
  vcl::TMaskEdit* medProdFin = nullptr;
  frm::TBtnPesquisa* btpProdfin = nullptr;
  vcl::TEdit* edtNmPRofin = nullptr;
  vcl::TGroupBox* grbComp = nullptr;
  vcl::TLabel* lblCodigo = nullptr;
  vcl::TLabel* lblPercent = nullptr;
  vcl::TMaskEdit* medCdComp = nullptr;
  frm::TBtnPesquisa* BtnPesquisa1 = nullptr;
  vcl::TEdit* edtNmComp = nullptr;
  frm::TNumberEdit* nedPercentual = nullptr;
  vcl::TGroupBox* grbFormula = nullptr;
  vcl::TEdit* edtDsFrmCalcPrec = nullptr;
  frm::TBtnPesquisa* BtnPesquisa2 = nullptr;
  vcl::TPanel* panAnima = nullptr;
  vcl::TPanel* panAnim1 = nullptr;
  vcl::TAnimate* amnExec = nullptr;
  vcl::TLabel* Label1 = nullptr;

  // Lifecycle (Cli_ped05907.cpp).
  void FormCreate(vcl::TObject& Sender) override;
  void FormActivate(vcl::TObject& Sender) override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;
  void netCadPercentualBeforeConnect(vcl::TSocketConnection& Sender);

  // Product range.
  void medProdIniChange(vcl::TObject& Sender);
  void medProdFinChange(vcl::TObject& Sender);
  void medProdIniExit(vcl::TObject& Sender);
  void medProdFinExit(vcl::TObject& Sender);
  void btpProdiniBeforePesq(vcl::TObject& Sender);
  void btpProdfinBeforePesq(vcl::TObject& Sender);
  void btpProdiniAfterPesq(vcl::TObject& Sender);
  void btpProdfinAfterPesq(vcl::TObject& Sender);
  void Vd_prodIni(bool boObrigatorio);
  void Vd_prodFin(bool boObrigatorio);

  // Composition item and percentage.
  void medCdCompChange(vcl::TObject& Sender);
  void medCdCompExit(vcl::TObject& Sender);
  void BtnPesquisa1BeforePesq(vcl::TObject& Sender);
  void BtnPesquisa1AfterPesq(vcl::TObject& Sender);
  void Vd_comp(bool boObrigatorio);
  void nedPercentualExit(vcl::TObject& Sender);
  void Vd_Percentual(bool boVerifica);

  // Formula.
  void BtnPesquisa2BeforePesq(vcl::TObject& Sender);
  void BtnPesquisa2AfterPesq(vcl::TObject& Sender);
  void edtDsFrmCalcPrecKeyPress(vcl::TObject& Sender, char& Key);
  void edtDsFrmCalcPrecChange(vcl::TObject& Sender);

  // The registration run.
  void sbtConfirmaClick(vcl::TObject& Sender) override;

 private:
  void layout();  // Cli_ped05907_layout.cpp
  vcl::TAppServer& servidor();
  std::string filial() const;  // the composition screen's branch box
  std::string niveis() const;  // levels of the product code, as decimal text
  // Opens qryPesqProduto for one tree code of the last level (null: every product of it).
  void abre_produtos(const vcl::Variant& codigo);
  // What both product checks do with a filled field: the query for its code, then the
  // framework's checks of it.
  void consulta_produto(vcl::TMaskEdit& campo);
  // The product picked from the search list into the field and its name box.
  void copia_escolha(vcl::TMaskEdit& campo, vcl::TEdit& nome);
  // The order test of the two product fields: the first sorting after the last.
  bool fora_de_ordem() const;
  // The field gets the focus before its message shows (the message then ends the operation);
  // the framework's own checks show theirs first, and the field is focused as the error
  // goes on.
  [[noreturn]] void erro(vcl::TWinControl& campo, const std::string& chave);
  void mostra_progresso(bool visivel);
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmCadPercentual* frmCadPercentual;
PED_PKG_EXPORT extern std::string stProduto;
PED_PKG_EXPORT extern std::string stCdFatPr;

// A new registration screen at every call, shown modally; returns once it has closed. Other
// screens open it through the package's table of openers (unit/Openers.h).
PED_PKG_EXPORT void criaCadAutomatico();

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05907
