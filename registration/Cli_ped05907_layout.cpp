// The Cli_ped05907 screen's controls, data sets, message table and handler wiring.

#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/LayoutHelpers.h"
#include "registration/Cli_ped05907.h"

namespace Cli_ped05907 {

namespace f = contracts::fields;
using frm::CreateInputBox;
using frm::CreateLabel;
using frm::CreateNameBox;
using frm::CreateSearchButton;
using vcl::TFieldType;

namespace {

vcl::TGroupBox& grupo(vcl::TForm& form, vcl::TWinControl* parent, const std::string& name,
                      const std::string& caption, int top, int height, int tab_order) {
  auto& box = frm::CreateControl<vcl::TGroupBox>(form, parent, name, 8, top, 444, height);
  box.SetCaption(caption);
  box.SetTabOrder(tab_order);
  frm::SetBold(box);
  return box;
}

}  // namespace

void TfrmCadPercentual::layout() {
  frm::IdentifyScreen(*this, "frmCadPercentual", "Cadastramento Automático", "PED05907",
                      "Pedhelp.hlp", 12201002);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetBounds(0, 0, 580, 330);

  // ---- message table
  msgPadrao.SetLines({
      "Fator_Ni|Fator de Ajuste deve ser informado.",
      "FatAjuste_Nc|Fator de Ajuste não cadastrado.",
      "PRODINI_INF|Produto inicial deve ser informado.",
      "PRODFIN_INF|Produto final deve ser informado.",
      "PROD_N_CAD|Produto não cadastrado.",
      "ProdIni>ProdFin|Produto inicial deve ser menor ao igual ao produto final.",
      "COMP_INF|Composição do produto deve ser informada.",
      "COMP_N_CAD|Composição não cadastrada.",
      "PERCENT|Percentual deve estar entre 1% e 100%.",
      "PERCENT_INF|Percentual deve ser informado.",
      "CAD_OK|O cadastramento automático foi realizado com sucesso.",
  });

  // ---- data sets
  qryPesqProduto.SetName("qryPesqProduto");
  frm::SetQueryTexts(
      qryPesqProduto,
      {"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO", "FROM PRODUTO",
       "WHERE (CDARVPROD = NVL(:P_CDARVPROD, CDARVPROD))", "AND (CDNVPRODUTO = :P_CDNVPRODUTO)",
       "AND (CDPRODUTO = CDPRODUTO)", "ORDER BY CDARVPROD"},
      {"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO", "FROM PRODUTO",
       "WHERE (CDARVPROD = ISNULL(:P_CDARVPROD, CDARVPROD))", "AND (CDNVPRODUTO = :P_CDNVPRODUTO)",
       "AND (CDPRODUTO = CDPRODUTO)", "ORDER BY CDARVPROD"},
      {"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO",
       "FROM PRODUTO, PARAM(:P_CDARVPROD) P_CDARVPROD",
       "WHERE (CDARVPROD = NVLSTR(P_CDARVPROD.PARAM, CDARVPROD))",
       "AND (CDNVPRODUTO = :P_CDNVPRODUTO)", "AND (CDPRODUTO = CDPRODUTO)", "ORDER BY CDARVPROD"});
  qryPesqProduto.ParamByName("P_CDARVPROD").Clear();
  qryPesqProduto.ParamByName("P_CDNVPRODUTO").Clear();
  qryPesqProduto.AddField(frm::TADOIBStringField{f::CDPRODUTO, 10, "", false});
  qryPesqProdutoCDARVPROD =
      &qryPesqProduto.AddField(frm::TADOIBStringField{f::CDARVPROD, 20, "Código", true});
  qryPesqProduto.AddField(frm::TADOIBStringField{f::NMPRODUTO, 50, "Nome", true});
  qryPesqProduto.AddField(frm::TADOIBStringField{f::CDNVPRODUTO, 1, "", false});

  Cli_ped05906::FatAjuste::DeclareQuery(adqFatAjuste);

  cdsComp.SetName("cdsComp");
  frm::AddDataField(cdsComp, f::CDITFORPRECO, TFieldType::String, 3, "Código");
  frm::AddDataField(cdsComp, f::NMITFORPRECO, TFieldType::String, 50, "Nome");
  cdsVdComp.SetName("cdsVdComp");
  frm::AddDataField(cdsVdComp, f::CDITFORPRECO, TFieldType::String, 3);
  frm::AddDataField(cdsVdComp, f::NMITFORPRECO, TFieldType::String, 50);
  cdsPesqForm.SetName("cdsPesqForm");
  frm::AddDataField(cdsPesqForm, f::CDARVPROD, TFieldType::String, 20, "Código", false);
  frm::AddDataField(cdsPesqForm, f::NMPRODUTO, TFieldType::String, 50, "Nome do Produto");
  frm::AddDataField(cdsPesqForm, f::DSFORMCALCPRECO, TFieldType::String, 255,
                    "Fórmula de Cálculo do Preço");
  frm::AddDataField(cdsPesqForm, f::CDPRODUTO, TFieldType::String, 10, {}, false);
  frm::AddDataField(cdsPesqForm, f::CDFATPRECO, TFieldType::String, 3, {}, false);
  cdsPesqFormCDFATPRECO = &cdsPesqForm.FieldByName(f::CDFATPRECO);

  dtsPesqPRoduto.SetDataSet(&qryPesqProduto);
  dtsFatAjuste.SetDataSet(&adqFatAjuste);
  dtsComp.SetDataSet(&cdsComp);
  dtsPesqForm.SetDataSet(&cdsPesqForm);

  // ---- server connection
  netCadPercentual = &frm::CreateServerConnection(
      *this, "netCadPercentual", contracts::rdmOpcioPrBase::kServerName,
      [this](vcl::TSocketConnection& c) { netCadPercentualBeforeConnect(c); });

  vcl::TWinControl* dados = &grbDadosRel;

  // ---- adjustment factor: the first line, the first field
  Label2 = &CreateLabel(*this, dados, "Label2", "Fator de Ajuste", 8, 20, 90);
  frm::SetBold(*Label2);
  medCdFatAjuste = &CreateInputBox<vcl::TMaskEdit>(*this, dados, "medCdFatAjuste", 112, 16, 44, 0);
  medCdFatAjuste->SetMaxLength(4);
  medCdFatAjuste->OnChange = [this](vcl::TObject& s) { medCdFatAjusteChange(s); };
  medCdFatAjuste->OnExit = [this](vcl::TObject& s) { medCdFatAjusteExit(s); };
  Label2->SetFocusControl(medCdFatAjuste);
  btpPesqFatAjuste =
      &CreateSearchButton(*this, dados, "btpPesqFatAjuste", 158, 16, *medCdFatAjuste,
                          "Fator de Ajuste", dtsFatAjuste, "Não há Fator de Ajuste cadastrado.");
  btpPesqFatAjuste->OnBeforePesq = [this](vcl::TObject& s) { btpPesqFatAjusteBeforePesq(s); };
  btpPesqFatAjuste->OnAfterPesq = [this](vcl::TObject& s) { btpPesqFatAjusteAfterPesq(s); };
  edtNmFatAjuste = &CreateNameBox(*this, dados, "edtNmFatAjuste", 182, 16, 262);

  // ---- product range
  grbProduto = &grupo(*this, dados, "grbProduto", "Produto", 46, 78, 1);
  lblDe = &CreateLabel(*this, grbProduto, "lblDe", "De", 8, 24, 90);
  lblAte = &CreateLabel(*this, grbProduto, "lblAte", "Até", 8, 50, 90);
  medProdIni = &CreateInputBox<vcl::TMaskEdit>(*this, grbProduto, "medProdIni", 40, 20, 84, 0);
  medProdIni->OnChange = [this](vcl::TObject& s) { medProdIniChange(s); };
  medProdIni->OnExit = [this](vcl::TObject& s) { medProdIniExit(s); };
  lblDe->SetFocusControl(medProdIni);
  btpProdini = &CreateSearchButton(*this, grbProduto, "btpProdini", 126, 20, *medProdIni, "Produto",
                                   dtsPesqPRoduto, "Não há produto cadastrado");
  btpProdini->SetPesqChave(true);
  btpProdini->OnBeforePesq = [this](vcl::TObject& s) { btpProdiniBeforePesq(s); };
  btpProdini->OnAfterPesq = [this](vcl::TObject& s) { btpProdiniAfterPesq(s); };
  edtNmprodini = &CreateNameBox(*this, grbProduto, "edtNmprodini", 150, 20, 284);
  medProdFin = &CreateInputBox<vcl::TMaskEdit>(*this, grbProduto, "medProdFin", 40, 46, 84, 1);
  medProdFin->OnChange = [this](vcl::TObject& s) { medProdFinChange(s); };
  medProdFin->OnExit = [this](vcl::TObject& s) { medProdFinExit(s); };
  lblAte->SetFocusControl(medProdFin);
  btpProdfin = &CreateSearchButton(*this, grbProduto, "btpProdfin", 126, 46, *medProdFin, "Produto",
                                   dtsPesqPRoduto, "Não há produto cadastrado");
  btpProdfin->SetPesqChave(true);
  btpProdfin->OnBeforePesq = [this](vcl::TObject& s) { btpProdfinBeforePesq(s); };
  btpProdfin->OnAfterPesq = [this](vcl::TObject& s) { btpProdfinAfterPesq(s); };
  edtNmPRofin = &CreateNameBox(*this, grbProduto, "edtNmPRofin", 150, 46, 284);

  // ---- composition item and percentage
  grbComp = &grupo(*this, dados, "grbComp", "Composição", 130, 78, 2);
  lblCodigo = &CreateLabel(*this, grbComp, "lblCodigo", "Código", 8, 24, 90);
  lblPercent = &CreateLabel(*this, grbComp, "lblPercent", "Percentual", 8, 50, 90);
  medCdComp = &CreateInputBox<vcl::TMaskEdit>(*this, grbComp, "medCdComp", 80, 20, 36, 0);
  medCdComp->SetEditMask("999;0; ");
  medCdComp->SetMaxLength(3);
  medCdComp->OnChange = [this](vcl::TObject& s) { medCdCompChange(s); };
  medCdComp->OnExit = [this](vcl::TObject& s) { medCdCompExit(s); };
  lblCodigo->SetFocusControl(medCdComp);
  BtnPesquisa1 =
      &CreateSearchButton(*this, grbComp, "BtnPesquisa1", 118, 20, *medCdComp,
                          "Composição do Preço", dtsComp, "Não há composição cadastrada.");
  BtnPesquisa1->OnBeforePesq = [this](vcl::TObject& s) { BtnPesquisa1BeforePesq(s); };
  BtnPesquisa1->OnAfterPesq = [this](vcl::TObject& s) { BtnPesquisa1AfterPesq(s); };
  edtNmComp = &CreateNameBox(*this, grbComp, "edtNmComp", 142, 20, 292);
  nedPercentual = &CreateInputBox<frm::TNumberEdit>(*this, grbComp, "nedPercentual", 80, 46, 60, 1);
  nedPercentual->SetDecimals(1);
  nedPercentual->SetCurrencySign(false);
  nedPercentual->SetThousandSeparator(false);
  nedPercentual->OnExit = [this](vcl::TObject& s) { nedPercentualExit(s); };
  lblPercent->SetFocusControl(nedPercentual);

  // ---- formula
  grbFormula = &grupo(*this, dados, "grbFormula", "Fórmula de Cálculo do Preço", 214, 54, 3);
  edtDsFrmCalcPrec =
      &frm::CreateControl<vcl::TEdit>(*this, grbFormula, "edtDsFrmCalcPrec", 8, 22, 402, 21);
  edtDsFrmCalcPrec->SetReadOnly(true);
  edtDsFrmCalcPrec->SetTabOrder(0);
  edtDsFrmCalcPrec->OnChange = [this](vcl::TObject& s) { edtDsFrmCalcPrecChange(s); };
  edtDsFrmCalcPrec->OnKeyPress = [this](vcl::TObject& s, char& k) { edtDsFrmCalcPrecKeyPress(s, k); };
  BtnPesquisa2 =
      &CreateSearchButton(*this, grbFormula, "BtnPesquisa2", 413, 22, *edtDsFrmCalcPrec,
                          "Fórmula de Cálculo do Preço", dtsPesqForm, "Não há fórmula cadastrada.");
  BtnPesquisa2->OnBeforePesq = [this](vcl::TObject& s) { BtnPesquisa2BeforePesq(s); };
  BtnPesquisa2->OnAfterPesq = [this](vcl::TObject& s) { BtnPesquisa2AfterPesq(s); };

  // ---- progress panel, in front of the fields while the run goes on
  panAnima = &frm::CreateControl<vcl::TPanel>(*this, this, "panAnima", 132, 124, 200, 64);
  panAnima->SetBorderWidth(3);
  panAnima->SetVisible(false);
  panAnim1 = &frm::CreateAligned<vcl::TPanel>(*this, panAnima, "panAnim1", vcl::TAlign::alClient);
  panAnim1->SetBevelInner(vcl::TBevelCut::bvRaised);
  panAnim1->SetBevelOuter(vcl::TBevelCut::bvLowered);
  amnExec = &frm::CreateControl<vcl::TAnimate>(*this, panAnim1, "amnExec", 89, 8, 16, 16);
  amnExec->SetCommonAVI(vcl::TCommonAVI::aviFindFile);
  amnExec->SetStopFrame(8);
  amnExec->SetActive(false);
  Label1 =
      &frm::CreateLabel(*this, panAnim1, "Label1", "Cadastrando itens da tabela  ", 4, 32, 184);
  Label1->SetAlignment(vcl::TTextAlignment::taCenter);
}

}  // namespace Cli_ped05907
