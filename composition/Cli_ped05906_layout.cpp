// The composition screen's controls, data sets, message table and handler wiring.

#include "composition/Cli_ped05906.h"
#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"

namespace Cli_ped05906 {

namespace f = contracts::fields;
using vcl::TFieldType;

namespace {

// The formula editor's key: free in the base form (F2-F5, F8, F9, F1) and the search key (F12).
constexpr vcl::Word kTeclaFormula = vcl::VK_F1 + 6;  // F7

void negrito(vcl::TControl& control) {
  control.FontRef().Bold = true;
  control.FontChanged();
}

vcl::TField& campo(vcl::TClientDataSet& data_set, const std::string& name, TFieldType type,
                   int size, const std::string& label = {}, bool visible = true) {
  vcl::TField& field = data_set.AddField(name, type, size);
  if (!label.empty()) field.SetDisplayLabel(label);
  field.SetVisible(visible);
  return field;
}

vcl::TColumn& coluna(vcl::TDBGrid& grid, const std::string& field, const std::string& title,
                     int width) {
  vcl::TColumn& column = grid.AddColumn(field);
  column.SetTitleCaption(title);
  column.SetWidth(width);
  return column;
}

}  // namespace

void TfrmCompPrecoProd::layout() {
  SetName("frmCompPrecoProd");
  SetCaption("Composição de Preço Opcional");
  SetFormStyle(vcl::TFormStyle::fsMDIChild);
  SetBounds(0, 0, 640, 520);
  lblCodTela.SetCaption("PED05906");
  SetHelpFile("Pedhelp.hlp");
  SetHelpContext(12201001);

  // ---- message table
  msgPadrao.SetLines({
      "Excl|Confirma exclusão?",
      "Itens_Comp|Itens para Composição de Preço.",
      "Codigo_Nc|Não há código cadastrado.",
      "Filial_Ni|Filial deve ser informada.",
      "Filial_Nc|Filial não cadastrada.",
      "Item_Ni|Código deve ser informado.",
      "Item_Nc|Código não cadastrado.",
      "Valor_Ni|Valor deve ser informado.",
      "Codigo_Ja_Cad|Código já cadastrado.",
      "PERCENT|Percentual deve estar entre 1% e 100%.",
      "Perc_Inv|Valor do desconto não pode ultrapassar 100%.",
      "PERCENT_D|Total do percentual de desconto deve estar entre 1% e 100%",
      "Confirm|Ao deletar o item a fórmula será apagada. Deseja prosseguir?",
      "Fator_Ni|Fator de Ajuste deve ser informado.",
      "FatAjuste_Nc|Fator de Ajuste não cadastrado.",
  });

  // ---- data sets
  cdsProduto.SetName("cdsProduto");
  cdsProdutoCDARVPROD = &campo(cdsProduto, f::CDARVPROD, TFieldType::String, 20, "Código ");
  cdsProdutoCDPRODUTO = &campo(cdsProduto, f::CDPRODUTO, TFieldType::String, 10, "Código", false);
  cdsProdutoNMPRODUTO = &campo(cdsProduto, f::NMPRODUTO, TFieldType::String, 50, "Nome");
  cdsProduto.AfterScroll = [this](vcl::TDataSet& d) { cdsProdutoAfterScroll(d); };

  cdsItens.SetName("cdsItens");
  cdsItensCDFILIAL = &campo(cdsItens, f::CDFILIAL, TFieldType::String, 4, {}, false);
  cdsItensCDPRODUTO = &campo(cdsItens, f::CDPRODUTO, TFieldType::String, 10, {}, false);
  cdsItensCDITFORPRECO = &campo(cdsItens, f::CDITFORPRECO, TFieldType::String, 3, "Código");
  cdsItensCDITFORPRECO->SetEditMask("999;0; ");
  cdsItensVRPEFORMPREC = &campo(cdsItens, f::VRPEFORMPREC, TFieldType::Float, 0, "Percentual");
  cdsItensNMITFORPRECO = &campo(cdsItens, f::NMITFORPRECO, TFieldType::String, 50, "Nome");
  cdsItensIDITFORPRECO = &campo(cdsItens, f::IDITFORPRECO, TFieldType::String, 1, {}, false);
  cdsItensDSFORMCALCPRECO =
      &campo(cdsItens, f::DSFORMCALCPRECO, TFieldType::String, 255, {}, false);
  cdsItensNRSEQFORMPRECOPCIO =
      &campo(cdsItens, f::NRSEQFORMPRECOPCIO, TFieldType::Float, 0, {}, false);
  cdsItensCDFATPRECO = &campo(cdsItens, f::CDFATPRECO, TFieldType::String, 3, {}, false);
  cdsItens.BeforeInsert = [this](vcl::TDataSet& d) { cdsItensBeforeInsert(d); };
  cdsItens.BeforeEdit = [this](vcl::TDataSet& d) { cdsItensBeforeEdit(d); };
  cdsItens.BeforePost = [this](vcl::TDataSet& d) { cdsItensBeforePost(d); };
  cdsItens.AfterPost = [this](vcl::TDataSet& d) { cdsItensAfterPost(d); };
  cdsItens.AfterCancel = [this](vcl::TDataSet& d) { cdsItensAfterCancel(d); };
  cdsItens.AfterDelete = [this](vcl::TDataSet& d) { cdsItensAfterDelete(d); };

  cdsItensAux.SetName("cdsItensAux");
  campo(cdsItensAux, f::CDITFORPRECO, TFieldType::String, 3);
  cdsItens_Nc.SetName("cdsItens_Nc");
  campo(cdsItens_Nc, f::NMITFORPRECO, TFieldType::String, 50);
  cdsPesqItens.SetName("cdsPesqItens");
  campo(cdsPesqItens, f::CDITFORPRECO, TFieldType::String, 3, "Código");
  campo(cdsPesqItens, f::NMITFORPRECO, TFieldType::String, 50, "Nome");
  cdsTpCusto.SetName("cdsTpCusto");
  campo(cdsTpCusto, f::CDTIPOCUSTO, TFieldType::String, 2);
  cdsCustExped.SetName("cdsCustExped");
  campo(cdsCustExped, f::CDTIPOCUSTO, TFieldType::String, 2);
  campo(cdsCustExped, f::NMTIPOCUSTO, TFieldType::String, 50);
  cdsTotal.SetName("cdsTotal");
  campo(cdsTotal, f::VRTOTAL, TFieldType::Float, 0);
  cdsTipoItem.SetName("cdsTipoItem");
  campo(cdsTipoItem, f::IDITFORPRECO, TFieldType::String, 1);

  qryFilial.SetName("qryFilial");
  qryFilial.SQL().SetLines({"SELECT CDFILIAL, NMFILIAL", "FROM FILIAL",
                            "WHERE CDFILIAL = NVL(:P_CDFILIAL,CDFILIAL)", "ORDER BY CDFILIAL"});
  qryFilial.SQL_ORACLE().SetLines(qryFilial.SQL().Lines());
  qryFilial.SQL_MSSQL().SetLines({"SELECT CDFILIAL, NMFILIAL", "FROM FILIAL",
                                  "WHERE CDFILIAL = ISNULL(:P_CDFILIAL,CDFILIAL)",
                                  "ORDER BY CDFILIAL"});
  qryFilial.SQL_IB().SetLines({"SELECT CDFILIAL, NMFILIAL",
                               "FROM FILIAL, PARAM(:P_CDFILIAL) P_CDFILIAL",
                               "WHERE CDFILIAL = NVLSTR(P_CDFILIAL.PARAM,CDFILIAL)",
                               "ORDER BY CDFILIAL"});
  qryFilial.ParamByName("P_CDFILIAL").Clear();
  qryFilial.AddField(frm::TADOIBStringField{f::CDFILIAL, 8, "Código", true});
  qryFilial.AddField(frm::TADOIBStringField{f::NMFILIAL, 30, "Nome", true});

  FatAjuste::DeclareQuery(adqFatAjuste);
  adqFatAjusteCDFATPRECO = &adqFatAjuste.FieldByName(f::CDFATPRECO);

  dtsProduto.SetDataSet(&cdsProduto);
  dtsPadrao.SetDataSet(&cdsItens);
  dtsItens.SetDataSet(&cdsItens);
  dtsPesqItens.SetDataSet(&cdsPesqItens);
  dtsFilial.SetDataSet(&qryFilial);
  dtsFatAjuste.SetDataSet(&adqFatAjuste);

  // ---- server connections
  netCompPrecoProd = &Create<frm::TNetConnection>("netCompPrecoProd");
  netCompPrecoProd->SetServerName(contracts::rdmOpcioPrBase::kServerName);
  netCompPrecoProd->SetThrowException(false);
  netCompPrecoProd->BeforeConnect = [this](vcl::TSocketConnection& c) {
    netCompPrecoProdBeforeConnect(c);
  };
  netCustos = &Create<frm::TNetConnection>("netCustos");
  netCustos->SetServerName(contracts::rdmCustProd::kServerName);
  netCustos->SetThrowException(false);
  netCustos->BeforeConnect = [this](vcl::TSocketConnection& c) { netCustosBeforeConnect(c); };

  // ---- tool bar and menu
  sbtCadAutomatico = &InsertToolButton<frm::TButtonFlat>("sbtCadAutomatico",
                                                         "Cadastramento Automático", "cadastro");
  sbtCadAutomatico->OnClick = [this](vcl::TObject& s) { sbtCadAutomaticoClick(s); };
  sbtCalcPrec = &InsertToolButton<vcl::TSpeedButton>("sbtCalcPrec", "Calcular Preço", "calcular");
  sbtCalcPrec->OnClick = [this](vcl::TObject& s) { sbtCalcPrecClick(s); };
  sbtImprimir.SetEnabled(false);
  mnuListagem.SetEnabled(false);

  N1 = &mnuManutencao.Add("N1", "-");
  mnuCadAuto = &mnuManutencao.Add("mnuCadAuto", "Ca&dastramento Automático");
  mnuCadAuto->SetShortCut(vcl::ShortCut('A', vcl::ssCtrl));
  mnuCadAuto->OnClick = [this](vcl::TObject& s) { mnuCadAutoClick(s); };
  mnuCalcPrec = &mnuManutencao.Add("mnuCalcPrec", "Calcular &Preço");
  mnuCalcPrec->SetShortCut(vcl::ShortCut('R', vcl::ssCtrl));
  mnuCalcPrec->OnClick = [this](vcl::TObject& s) { sbtCalcPrecClick(s); };
  mnuFormCalcPrec = &mnuManutencao.Add("mnuFormCalcPrec", "&Fórmula de Cálculo do Preço");
  mnuFormCalcPrec->SetShortCut(vcl::ShortCut(kTeclaFormula, 0));
  mnuFormCalcPrec->SetEnabled(false);
  mnuFormCalcPrec->OnClick = [this](vcl::TObject& s) { sbtFormCalcPrecClick(s); };
  sbtCadAutomatico->SetKeyHint(vcl::ShortCutToText(mnuCadAuto->ShortCut()));
  sbtCalcPrec->SetKeyHint(vcl::ShortCutToText(mnuCalcPrec->ShortCut()));

  // ---- filter panel
  panFiltro = &Create<vcl::TPanel>("panFiltro");
  panFiltro->SetParent(this);
  panFiltro->SetAlign(vcl::TAlign::alTop);
  panFiltro->SetHeight(84);
  panFiltro->SetTabOrder(0);
  panFiltro->OnEnter = [this](vcl::TObject& s) { panFiltroEnter(s); };
  panFiltro->OnExit = [this](vcl::TObject& s) { panFiltroExit(s); };

  lblFilial = &Create<vcl::TLabel>("lblFilial");
  lblFilial->SetParent(panFiltro);
  lblFilial->SetBounds(8, 10, 100, 13);
  lblFilial->SetCaption("Filial");
  negrito(*lblFilial);

  medCdFilial = &Create<vcl::TMaskEdit>("medCdFilial");
  medCdFilial->SetParent(panFiltro);
  medCdFilial->SetBounds(112, 6, 44, 21);
  medCdFilial->SetEditMask(">aaaa;0; ");
  medCdFilial->SetMaxLength(4);
  medCdFilial->SetColor(vcl::clInfoBk);
  medCdFilial->SetTabOrder(0);
  medCdFilial->OnChange = [this](vcl::TObject& s) { medCdFilialChange(s); };
  medCdFilial->OnExit = [this](vcl::TObject& s) { medCdFilialExit(s); };
  lblFilial->SetFocusControl(medCdFilial);

  btnPesqFilial = &Create<frm::TBtnPesquisa>("btnPesqFilial");
  btnPesqFilial->SetParent(panFiltro);
  btnPesqFilial->SetBounds(158, 6, 21, 21);
  btnPesqFilial->SetHint("Pesquisar");
  btnPesqFilial->SetShowHint(true);
  btnPesqFilial->SetIconName("pesquisar");
  btnPesqFilial->SetAssociate(medCdFilial);
  btnPesqFilial->SetTitle("Filial");
  btnPesqFilial->SetDataSource(&dtsFilial);
  btnPesqFilial->SetEmptyError("Não há filial cadastrada.");
  btnPesqFilial->OnBeforePesq = [this](vcl::TObject& s) { btnPesqFilialBeforePesq(s); };
  btnPesqFilial->OnAfterPesq = [this](vcl::TObject& s) { btnPesqFilialAfterPesq(s); };

  edtNmFilial = &Create<vcl::TEdit>("edtNmFilial");
  edtNmFilial->SetParent(panFiltro);
  edtNmFilial->SetBounds(182, 6, 260, 21);
  edtNmFilial->SetEnabled(false);
  edtNmFilial->SetColor(vcl::clBtnFace);
  edtNmFilial->SetTabStop(false);

  Label2 = &Create<vcl::TLabel>("Label2");
  Label2->SetParent(panFiltro);
  Label2->SetBounds(8, 34, 100, 13);
  Label2->SetCaption("Fator de Ajuste");
  negrito(*Label2);

  medCdFatAjuste = &Create<vcl::TMaskEdit>("medCdFatAjuste");
  medCdFatAjuste->SetParent(panFiltro);
  medCdFatAjuste->SetBounds(112, 30, 44, 21);
  medCdFatAjuste->SetColor(vcl::clInfoBk);
  medCdFatAjuste->SetTabOrder(1);
  medCdFatAjuste->OnChange = [this](vcl::TObject& s) { medCdFatAjusteChange(s); };
  medCdFatAjuste->OnExit = [this](vcl::TObject& s) { medCdFatAjusteExit(s); };
  Label2->SetFocusControl(medCdFatAjuste);

  btpPesqFatAjuste = &Create<frm::TBtnPesquisa>("btpPesqFatAjuste");
  btpPesqFatAjuste->SetParent(panFiltro);
  btpPesqFatAjuste->SetBounds(158, 30, 21, 21);
  btpPesqFatAjuste->SetHint("Pesquisar");
  btpPesqFatAjuste->SetShowHint(true);
  btpPesqFatAjuste->SetIconName("pesquisar");
  btpPesqFatAjuste->SetAssociate(medCdFatAjuste);
  btpPesqFatAjuste->SetTitle("Fator de Ajuste");
  btpPesqFatAjuste->SetDataSource(&dtsFatAjuste);
  btpPesqFatAjuste->SetEmptyError("Não há Fator de Ajuste cadastrado.");
  btpPesqFatAjuste->OnBeforePesq = [this](vcl::TObject& s) { btpPesqFatAjusteBeforePesq(s); };
  btpPesqFatAjuste->OnAfterPesq = [this](vcl::TObject& s) { btpPesqFatAjusteAfterPesq(s); };

  edtNmFatAjuste = &Create<vcl::TEdit>("edtNmFatAjuste");
  edtNmFatAjuste->SetParent(panFiltro);
  edtNmFatAjuste->SetBounds(182, 30, 260, 21);
  edtNmFatAjuste->SetEnabled(false);
  edtNmFatAjuste->SetColor(vcl::clBtnFace);
  edtNmFatAjuste->SetTabStop(false);

  lblTipoCusto = &Create<vcl::TLabel>("lblTipoCusto");
  lblTipoCusto->SetParent(panFiltro);
  lblTipoCusto->SetBounds(8, 58, 100, 13);
  lblTipoCusto->SetCaption("Tipo Custo:");
  negrito(*lblTipoCusto);

  cbbTipoCust = &Create<vcl::TComboBox>("cbbTipoCust");
  cbbTipoCust->SetParent(panFiltro);
  cbbTipoCust->SetBounds(112, 54, 180, 21);
  cbbTipoCust->SetStyle(vcl::TComboBoxStyle::csDropDownList);
  cbbTipoCust->SetColor(vcl::clInfoBk);
  cbbTipoCust->SetTabOrder(2);
  cbbTipoCust->OnChange = [this](vcl::TObject& s) { cbbTipoCustChange(s); };
  lblTipoCusto->SetFocusControl(cbbTipoCust);

  // ---- product grid (the base form's), its splitter, the items grid
  dbgPadrao.SetDataSource(&dtsProduto);
  dbgPadrao.SetAlign(vcl::TAlign::alTop);
  dbgPadrao.SetHeight(180);
  dbgPadrao.SetTabOrder(1);
  dbgPadrao.SetReadOnly(true);
  dbgPadrao.SetOptions(vcl::dgTitles | vcl::dgColumnResize | vcl::dgColLines | vcl::dgRowLines |
                       vcl::dgRowSelect | vcl::dgAlwaysShowSelection);
  coluna(dbgPadrao, f::CDARVPROD, "Código ", 84);
  coluna(dbgPadrao, f::CDPRODUTO, "Código", 64).SetVisible(false);
  coluna(dbgPadrao, f::NMPRODUTO, "Nome", 319);
  dbgPadrao.OnEnter = [this](vcl::TObject& s) { dbgPadraoEnter(s); };

  Splitter1 = &Create<vcl::TSplitter>("Splitter1");
  Splitter1->SetParent(dbgPadrao.Parent());
  Splitter1->SetAlign(vcl::TAlign::alTop);
  Splitter1->SetHeight(3);

  Panel1 = &Create<vcl::TPanel>("Panel1");
  Panel1->SetParent(dbgPadrao.Parent());
  Panel1->SetAlign(vcl::TAlign::alBottom);
  Panel1->SetHeight(48);
  Panel1->SetTabOrder(3);

  dbgItens = &Create<vcl::TDBGrid>("dbgItens");
  dbgItens->SetParent(dbgPadrao.Parent());
  dbgItens->SetAlign(vcl::TAlign::alClient);
  dbgItens->SetTabOrder(2);
  dbgItens->SetDataSource(&dtsPadrao);
  dbgItens->SetOptions(vcl::dgEditing | vcl::dgTitles | vcl::dgColumnResize | vcl::dgColLines |
                       vcl::dgRowLines | vcl::dgTabs | vcl::dgAlwaysShowSelection |
                       vcl::dgConfirmDelete | vcl::dgCancelOnExit);
  dbgItens->SetBorderNone(true);
  dbgItens->SetColor(vcl::clInfoBk);
  coluna(*dbgItens, f::CDITFORPRECO, "Código", 40);
  coluna(*dbgItens, f::NMITFORPRECO, "Nome", 286);
  coluna(*dbgItens, f::VRPEFORMPREC, "Percentual", 62).Title().Alignment =
      vcl::TAlignment::taRightJustify;
  dbgItens->OnColExit = [this](vcl::TObject& s) { dbgItensColExit(s); };
  dbgItens->OnEditButtonClick = [this](vcl::TObject& s) { dbgItensEditButtonClick(s); };
  dbgItens->OnEnter = [this](vcl::TObject& s) { dbgItensEnter(s); };
  dbgItens->OnKeyPress = [this](vcl::TObject& s, char& k) { dbgPadraoKeyPress(s, k); };
  dbgItens->OnKeyDown = [this](vcl::TObject& s, vcl::Word& k, vcl::TShiftState sh) {
    dbgPadraoKeyDown(s, k, sh);
  };

  label1 = &Create<vcl::TLabel>("label1");
  label1->SetParent(Panel1);
  label1->SetBounds(8, 4, 200, 13);
  label1->SetCaption("Fórmula de Cálculo do Preço");
  negrito(*label1);

  dbeDsFrmCalcPrec = &Create<vcl::TDBEdit>("dbeDsFrmCalcPrec");
  dbeDsFrmCalcPrec->SetParent(Panel1);
  dbeDsFrmCalcPrec->SetBounds(8, 20, 560, 21);
  dbeDsFrmCalcPrec->SetDataSource(&dtsItens);
  dbeDsFrmCalcPrec->SetDataField(f::DSFORMCALCPRECO);
  dbeDsFrmCalcPrec->SetEnabled(false);
  dbeDsFrmCalcPrec->SetReadOnly(true);

  sbtFormCalcPrec = &Create<frm::TButtonFlat>("sbtFormCalcPrec");
  sbtFormCalcPrec->SetParent(Panel1);
  sbtFormCalcPrec->SetBounds(572, 20, 23, 22);
  sbtFormCalcPrec->SetIconName("formula");
  sbtFormCalcPrec->SetEnabled(false);
  sbtFormCalcPrec->SetHint("Fórmula de Cálculo do Preço");
  sbtFormCalcPrec->SetShowHint(true);
  sbtFormCalcPrec->SetKeyHint(vcl::ShortCutToText(mnuFormCalcPrec->ShortCut()));
  sbtFormCalcPrec->OnClick = [this](vcl::TObject& s) { sbtFormCalcPrecClick(s); };

  dbtNome.SetDataSource(&dtsProduto);
  dbtNome.SetDataField(f::NMPRODUTO);
}

}  // namespace Cli_ped05906
