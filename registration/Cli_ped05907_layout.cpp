// The Cli_ped05907 screen's controls, data sets, message table and handler wiring.

#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "registration/Cli_ped05907.h"

namespace Cli_ped05907 {

namespace f = contracts::fields;
using vcl::TFieldType;

namespace {

void negrito(vcl::TControl& control) {
  control.FontRef().Bold = true;
  control.FontChanged();
}

void campo(vcl::TClientDataSet& data_set, const std::string& name, int size,
           const std::string& label = {}, bool visible = true) {
  vcl::TField& field = data_set.AddField(name, TFieldType::String, size);
  if (!label.empty()) field.SetDisplayLabel(label);
  field.SetVisible(visible);
}

vcl::TLabel& rotulo(vcl::TForm& form, vcl::TWinControl* parent, const std::string& name,
                    const std::string& caption, int left, int top) {
  auto& label = form.Create<vcl::TLabel>(name);
  label.SetParent(parent);
  label.SetBounds(left, top, 90, 13);
  label.SetCaption(caption);
  return label;
}

// A box the user types into, on the info-tip background.
template <class T>
T& campo_digitado(vcl::TForm& form, vcl::TWinControl* parent, const std::string& name, int left,
                  int top, int width, int tab_order) {
  auto& edit = form.Create<T>(name);
  edit.SetParent(parent);
  edit.SetBounds(left, top, width, 21);
  edit.SetColor(vcl::clInfoBk);
  edit.SetTabOrder(tab_order);
  return edit;
}

// The name beside a code: shown, never typed into.
vcl::TEdit& nome(vcl::TForm& form, vcl::TWinControl* parent, const std::string& name, int left,
                 int top, int width) {
  auto& edit = form.Create<vcl::TEdit>(name);
  edit.SetParent(parent);
  edit.SetBounds(left, top, width, 21);
  edit.SetEnabled(false);
  edit.SetColor(vcl::clBtnFace);
  edit.SetTabStop(false);
  return edit;
}

frm::TBtnPesquisa& pesquisa(vcl::TForm& form, vcl::TWinControl* parent, const std::string& name,
                            int left, int top, vcl::TWinControl& associate,
                            const std::string& title, vcl::TDataSource& source,
                            const std::string& empty_error) {
  auto& button = form.Create<frm::TBtnPesquisa>(name);
  button.SetParent(parent);
  button.SetBounds(left, top, 21, 21);
  button.SetHint("Pesquisar");
  button.SetShowHint(true);
  button.SetIconName("pesquisar");
  button.SetAssociate(&associate);
  button.SetTitle(title);
  button.SetDataSource(&source);
  button.SetEmptyError(empty_error);
  return button;
}

vcl::TGroupBox& grupo(vcl::TForm& form, vcl::TWinControl* parent, const std::string& name,
                      const std::string& caption, int top, int height, int tab_order) {
  auto& box = form.Create<vcl::TGroupBox>(name);
  box.SetParent(parent);
  box.SetBounds(8, top, 444, height);
  box.SetCaption(caption);
  box.SetTabOrder(tab_order);
  negrito(box);
  return box;
}

}  // namespace

void TfrmCadPercentual::layout() {
  SetName("frmCadPercentual");
  SetCaption("Cadastramento Automático");
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetBounds(0, 0, 580, 330);
  SetHelpFile("Pedhelp.hlp");
  SetHelpContext(12201002);
  lblCodTela.SetCaption("PED05907");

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
  qryPesqProduto.SQL().SetLines({"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO",
                                 "FROM PRODUTO",
                                 "WHERE (CDARVPROD = NVL(:P_CDARVPROD, CDARVPROD))",
                                 "AND (CDNVPRODUTO = :P_CDNVPRODUTO)", "AND (CDPRODUTO = CDPRODUTO)",
                                 "ORDER BY CDARVPROD"});
  qryPesqProduto.SQL_ORACLE().SetLines(qryPesqProduto.SQL().Lines());
  qryPesqProduto.SQL_MSSQL().SetLines({"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO",
                                       "FROM PRODUTO",
                                       "WHERE (CDARVPROD = ISNULL(:P_CDARVPROD, CDARVPROD))",
                                       "AND (CDNVPRODUTO = :P_CDNVPRODUTO)",
                                       "AND (CDPRODUTO = CDPRODUTO)", "ORDER BY CDARVPROD"});
  qryPesqProduto.SQL_IB().SetLines(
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
  campo(cdsComp, f::CDITFORPRECO, 3, "Código");
  campo(cdsComp, f::NMITFORPRECO, 50, "Nome");
  cdsVdComp.SetName("cdsVdComp");
  campo(cdsVdComp, f::CDITFORPRECO, 3);
  campo(cdsVdComp, f::NMITFORPRECO, 50);
  cdsPesqForm.SetName("cdsPesqForm");
  campo(cdsPesqForm, f::CDARVPROD, 20, "Código", false);
  campo(cdsPesqForm, f::NMPRODUTO, 50, "Nome do Produto");
  campo(cdsPesqForm, f::DSFORMCALCPRECO, 255, "Fórmula de Cálculo do Preço");
  campo(cdsPesqForm, f::CDPRODUTO, 10, {}, false);
  campo(cdsPesqForm, f::CDFATPRECO, 3, {}, false);
  cdsPesqFormCDFATPRECO = &cdsPesqForm.FieldByName(f::CDFATPRECO);

  dtsPesqPRoduto.SetDataSet(&qryPesqProduto);
  dtsFatAjuste.SetDataSet(&adqFatAjuste);
  dtsComp.SetDataSet(&cdsComp);
  dtsPesqForm.SetDataSet(&cdsPesqForm);

  // ---- server connection
  netCadPercentual = &Create<frm::TNetConnection>("netCadPercentual");
  netCadPercentual->SetServerName(contracts::rdmOpcioPrBase::kServerName);
  netCadPercentual->SetThrowException(false);
  netCadPercentual->BeforeConnect = [this](vcl::TSocketConnection& c) {
    netCadPercentualBeforeConnect(c);
  };

  vcl::TWinControl* dados = &grbDadosRel;

  // ---- adjustment factor: the first line, the first field
  Label2 = &rotulo(*this, dados, "Label2", "Fator de Ajuste", 8, 20);
  negrito(*Label2);
  medCdFatAjuste = &campo_digitado<vcl::TMaskEdit>(*this, dados, "medCdFatAjuste", 112, 16, 44, 0);
  medCdFatAjuste->SetMaxLength(4);
  medCdFatAjuste->OnChange = [this](vcl::TObject& s) { medCdFatAjusteChange(s); };
  medCdFatAjuste->OnExit = [this](vcl::TObject& s) { medCdFatAjusteExit(s); };
  Label2->SetFocusControl(medCdFatAjuste);
  btpPesqFatAjuste = &pesquisa(*this, dados, "btpPesqFatAjuste", 158, 16, *medCdFatAjuste,
                               "Fator de Ajuste", dtsFatAjuste, "Não há Fator de Ajuste cadastrado.");
  btpPesqFatAjuste->OnBeforePesq = [this](vcl::TObject& s) { btpPesqFatAjusteBeforePesq(s); };
  btpPesqFatAjuste->OnAfterPesq = [this](vcl::TObject& s) { btpPesqFatAjusteAfterPesq(s); };
  edtNmFatAjuste = &nome(*this, dados, "edtNmFatAjuste", 182, 16, 262);

  // ---- product range
  grbProduto = &grupo(*this, dados, "grbProduto", "Produto", 46, 78, 1);
  lblDe = &rotulo(*this, grbProduto, "lblDe", "De", 8, 24);
  lblAte = &rotulo(*this, grbProduto, "lblAte", "Até", 8, 50);
  medProdIni = &campo_digitado<vcl::TMaskEdit>(*this, grbProduto, "medProdIni", 40, 20, 84, 0);
  medProdIni->OnChange = [this](vcl::TObject& s) { medProdIniChange(s); };
  medProdIni->OnExit = [this](vcl::TObject& s) { medProdIniExit(s); };
  lblDe->SetFocusControl(medProdIni);
  btpProdini = &pesquisa(*this, grbProduto, "btpProdini", 126, 20, *medProdIni, "Produto",
                         dtsPesqPRoduto, "Não há produto cadastrado");
  btpProdini->SetPesqChave(true);
  btpProdini->OnBeforePesq = [this](vcl::TObject& s) { btpProdiniBeforePesq(s); };
  btpProdini->OnAfterPesq = [this](vcl::TObject& s) { btpProdiniAfterPesq(s); };
  edtNmprodini = &nome(*this, grbProduto, "edtNmprodini", 150, 20, 284);
  medProdFin = &campo_digitado<vcl::TMaskEdit>(*this, grbProduto, "medProdFin", 40, 46, 84, 1);
  medProdFin->OnChange = [this](vcl::TObject& s) { medProdFinChange(s); };
  medProdFin->OnExit = [this](vcl::TObject& s) { medProdFinExit(s); };
  lblAte->SetFocusControl(medProdFin);
  btpProdfin = &pesquisa(*this, grbProduto, "btpProdfin", 126, 46, *medProdFin, "Produto",
                         dtsPesqPRoduto, "Não há produto cadastrado");
  btpProdfin->SetPesqChave(true);
  btpProdfin->OnBeforePesq = [this](vcl::TObject& s) { btpProdfinBeforePesq(s); };
  btpProdfin->OnAfterPesq = [this](vcl::TObject& s) { btpProdfinAfterPesq(s); };
  edtNmPRofin = &nome(*this, grbProduto, "edtNmPRofin", 150, 46, 284);

  // ---- composition item and percentage
  grbComp = &grupo(*this, dados, "grbComp", "Composição", 130, 78, 2);
  lblCodigo = &rotulo(*this, grbComp, "lblCodigo", "Código", 8, 24);
  lblPercent = &rotulo(*this, grbComp, "lblPercent", "Percentual", 8, 50);
  medCdComp = &campo_digitado<vcl::TMaskEdit>(*this, grbComp, "medCdComp", 80, 20, 36, 0);
  medCdComp->SetEditMask("999;0; ");
  medCdComp->SetMaxLength(3);
  medCdComp->OnChange = [this](vcl::TObject& s) { medCdCompChange(s); };
  medCdComp->OnExit = [this](vcl::TObject& s) { medCdCompExit(s); };
  lblCodigo->SetFocusControl(medCdComp);
  BtnPesquisa1 = &pesquisa(*this, grbComp, "BtnPesquisa1", 118, 20, *medCdComp,
                           "Composição do Preço", dtsComp, "Não há composição cadastrada.");
  BtnPesquisa1->OnBeforePesq = [this](vcl::TObject& s) { BtnPesquisa1BeforePesq(s); };
  BtnPesquisa1->OnAfterPesq = [this](vcl::TObject& s) { BtnPesquisa1AfterPesq(s); };
  edtNmComp = &nome(*this, grbComp, "edtNmComp", 142, 20, 292);
  nedPercentual = &campo_digitado<frm::TNumberEdit>(*this, grbComp, "nedPercentual", 80, 46, 60, 1);
  nedPercentual->SetDecimals(1);
  nedPercentual->SetCurrencySign(false);
  nedPercentual->SetThousandSeparator(false);
  nedPercentual->OnExit = [this](vcl::TObject& s) { nedPercentualExit(s); };
  lblPercent->SetFocusControl(nedPercentual);

  // ---- formula
  grbFormula = &grupo(*this, dados, "grbFormula", "Fórmula de Cálculo do Preço", 214, 54, 3);
  edtDsFrmCalcPrec = &Create<vcl::TEdit>("edtDsFrmCalcPrec");
  edtDsFrmCalcPrec->SetParent(grbFormula);
  edtDsFrmCalcPrec->SetBounds(8, 22, 402, 21);
  edtDsFrmCalcPrec->SetReadOnly(true);
  edtDsFrmCalcPrec->SetTabOrder(0);
  edtDsFrmCalcPrec->OnChange = [this](vcl::TObject& s) { edtDsFrmCalcPrecChange(s); };
  edtDsFrmCalcPrec->OnKeyPress = [this](vcl::TObject& s, char& k) { edtDsFrmCalcPrecKeyPress(s, k); };
  BtnPesquisa2 = &pesquisa(*this, grbFormula, "BtnPesquisa2", 413, 22, *edtDsFrmCalcPrec,
                           "Fórmula de Cálculo do Preço", dtsPesqForm, "Não há fórmula cadastrada.");
  BtnPesquisa2->OnBeforePesq = [this](vcl::TObject& s) { BtnPesquisa2BeforePesq(s); };
  BtnPesquisa2->OnAfterPesq = [this](vcl::TObject& s) { BtnPesquisa2AfterPesq(s); };

  // ---- progress panel, in front of the fields while the run goes on
  panAnima = &Create<vcl::TPanel>("panAnima");
  panAnima->SetParent(this);
  panAnima->SetBounds(132, 124, 200, 64);
  panAnima->SetBorderWidth(3);
  panAnima->SetVisible(false);
  panAnim1 = &Create<vcl::TPanel>("panAnim1");
  panAnim1->SetParent(panAnima);
  panAnim1->SetAlign(vcl::TAlign::alClient);
  panAnim1->SetBevelInner(vcl::TBevelCut::bvRaised);
  panAnim1->SetBevelOuter(vcl::TBevelCut::bvLowered);
  amnExec = &Create<vcl::TAnimate>("amnExec");
  amnExec->SetParent(panAnim1);
  amnExec->SetBounds(89, 8, 16, 16);
  amnExec->SetCommonAVI(vcl::TCommonAVI::aviFindFile);
  amnExec->SetStopFrame(8);
  amnExec->SetActive(false);
  Label1 = &Create<vcl::TLabel>("Label1");
  Label1->SetParent(panAnim1);
  Label1->SetBounds(4, 32, 184, 13);
  Label1->SetAlignment(vcl::TTextAlignment::taCenter);
  Label1->SetCaption("Cadastrando itens da tabela  ");
}

}  // namespace Cli_ped05907
