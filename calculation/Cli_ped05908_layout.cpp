// The Cli_ped05908 screen's controls, data sets, message table and handler wiring.

#include <array>

#include "calculation/Cli_ped05908.h"
#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"

namespace Cli_ped05908 {

namespace f = contracts::fields;
using vcl::TFieldType;

namespace {

vcl::TField& campo(vcl::TClientDataSet& data_set, const std::string& name, TFieldType type,
                   int size, const std::string& label = {}) {
  vcl::TField& field = data_set.AddField(name, type, size);
  if (!label.empty()) field.SetDisplayLabel(label);
  return field;
}

vcl::TColumn& coluna(vcl::TDBGrid& grid, const std::string& field, const std::string& title,
                     int width) {
  vcl::TColumn& column = grid.AddColumn(field);
  column.SetTitleCaption(title);
  column.SetWidth(width);
  return column;
}

void negrito(vcl::TControl& control) {
  control.FontRef().Bold = true;
  control.FontChanged();
}

// The 16-colour check boxes drawn into the mark column: on olive (the transparent colour) a grey
// frame from pixel 1 to 14 around the box's twelve by twelve inside, 'w' white and 'k' the tick.
using Interior = std::array<const char*, 12>;
constexpr Interior kMarcado = {"wwwwwwwwwwww", "wwwwwwwwwwkw", "wwwwwwwwwkkw", "wwwwwwwwkkkw",
                               "wkwwwwwkkkww", "wkkwwwkkkwww", "wkkkwkkkwwww", "wwkkkkkwwwww",
                               "wwwkkkwwwwww", "wwwwkwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww"};
constexpr Interior kDesmarcado = {"wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww",
                                  "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww",
                                  "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww"};

vcl::TBitmap bitmap(const Interior& interior) {
  vcl::TBitmap b;
  b.Width = 16;
  b.Height = 16;
  b.Pixels.assign(16 * 16, vcl::clOlive);
  for (int y = 1; y <= 14; ++y) {
    for (int x = 1; x <= 14; ++x) {
      vcl::TColor& pixel = b.Pixels[static_cast<std::size_t>(y * 16 + x)];
      if (y == 1 || y == 14 || x == 1 || x == 14) {
        pixel = vcl::clGray;
      } else {
        pixel = interior[static_cast<std::size_t>(y - 2)][x - 2] == 'k' ? vcl::clBlack : vcl::clWhite;
      }
    }
  }
  return b;
}

}  // namespace

void TfrmCalcPrecProd::layout() {
  SetName("frmCalcPrecProd");
  SetCaption("Cálculo do Preço do Produto");
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetBounds(0, 0, 680, 520);
  SetHelpFile("Pedhelp.hlp");
  SetHelpContext(12201003);
  lblCodTela.SetCaption("PED05908");

  // ---- message table
  msgPadrao.SetLines({
      "MARCA_CONTA|Deseja marcar todos os produtos?",
      "DESMARCA_CONTA|Deseja desmarcar todos os produtos?",
      "Produto_Ini_NI|Produto final deve ser informado.",
      "Produto_Fin_NI|Produto inicial deve ser informado.",
      "ProdIni>ProdFin|Produto inicial deve ser menor que o produto final.",
      "Prod_not_it|Não há item cadastrado para o produto(s) informado(s).",
      "PROD_INF|Produto deve ser informado.",
      "PRECO_INF|Preço Base deve ser informado.",
      "Data_Ni|Validade inicial deve ser informada.",
      "Data_Inv|Validade inicial deve ser maior ou igual a data de hoje.",
      "PrecoBase|Preço Base",
      "Sucesso|O cálculo foi realizado com sucesso.",
  });

  // ---- data sets
  cdsProd_Calc.SetName("cdsProd_Calc");
  cdsProd_CalcIDMARCADO = &campo(cdsProd_Calc, f::IDMARCADO, TFieldType::FixedChar, 1);
  cdsProd_CalcCDPRODUTO = &campo(cdsProd_Calc, f::CDPRODUTO, TFieldType::String, 10);
  cdsProd_CalcCDARVPROD = &campo(cdsProd_Calc, f::CDARVPROD, TFieldType::String, 20, "Código");
  campo(cdsProd_Calc, f::NMPRODUTO, TFieldType::String, 50, "Nome");
  cdsProd_CalcVRCUSTOATUAL = &campo(cdsProd_Calc, f::VRCUSTOATUAL, TFieldType::Float, 0);
  cdsProd_CalcVRCUSTOMEDIO = &campo(cdsProd_Calc, f::VRCUSTOMEDIO, TFieldType::Float, 0);
  cdsProd_CalcVRITEPREBASE = &campo(cdsProd_Calc, f::VRITEPREBASE, TFieldType::Float, 0);
  campo(cdsProd_Calc, f::DSFORMCALCPRECO, TFieldType::String, 255);
  campo(cdsProd_Calc, f::CDFILIAL, TFieldType::String, 4);
  // The marks are the list's own values: they never travel as a change log.
  cdsProd_Calc.SetLogChanges(false);
  cdsProd_Calc.AfterPost = [this](vcl::TDataSet& d) { cdsProd_CalcAfterPost(d); };
  cdsProd_Calc.AfterOpen = [this](vcl::TDataSet& d) { cdsProd_CalcAfterOpen(d); };
  cdsProd_Calc.AfterScroll = [this](vcl::TDataSet& d) { cdsProd_CalcAfterScroll(d); };

  cdsCompPrecProd.SetName("cdsCompPrecProd");
  cdsCompPrecProdIDMARCADO = &campo(cdsCompPrecProd, f::IDMARCADO, TFieldType::FixedChar, 1);
  cdsCompPrecProdCDPRODUTO = &campo(cdsCompPrecProd, f::CDPRODUTO, TFieldType::String, 10);
  cdsCompPrecProdCDARVPROD =
      &campo(cdsCompPrecProd, f::CDARVPROD, TFieldType::String, 20, "Código");
  campo(cdsCompPrecProd, f::NMPRODUTO, TFieldType::String, 50, "Nome");
  cdsCompPrecProdVRCUSTOATUAL =
      &campo(cdsCompPrecProd, f::VRCUSTOATUAL, TFieldType::Float, 0, "Vr.Custo Atual");
  cdsCompPrecProdVRCUSTOMEDIO = &campo(cdsCompPrecProd, f::VRCUSTOMEDIO, TFieldType::Float, 0);
  cdsCompPrecProdVRITEPREBASE = &campo(cdsCompPrecProd, f::VRITEPREBASE, TFieldType::Float, 0);
  campo(cdsCompPrecProd, f::DSFORMCALCPRECO, TFieldType::String, 255);
  campo(cdsCompPrecProd, f::CDFILIAL, TFieldType::String, 4);
  campo(cdsCompPrecProd, f::VRCUSTANTPROD, TFieldType::Float, 0, "Vr. Custo Anterior");
  campo(cdsCompPrecProd, f::VRPERDIFCUSTPR, TFieldType::Float, 0, "Per. Diferença(%)");
  campo(cdsCompPrecProd, f::VRDIFCUSTPROD, TFieldType::Float, 0, "Vr. Difer.");
  // The passed list is walked and the marked set kept from it; a load does not empty the set.
  cdsCompPrecProd.AfterPost = [this](vcl::TDataSet& d) { cdsProd_CalcAfterPost(d); };
  cdsCompPrecProd.AfterScroll = [this](vcl::TDataSet& d) { cdsProd_CalcAfterScroll(d); };

  cdsPesqPrcBase.SetName("cdsPesqPrcBase");
  campo(cdsPesqPrcBase, f::IDMARCADO, TFieldType::FixedChar, 1).SetVisible(false);
  campo(cdsPesqPrcBase, f::CDPRECOBASE, TFieldType::String, 2, "Código");
  campo(cdsPesqPrcBase, f::DSPRECOBASE, TFieldType::String, 30, "Nome");
  cdsLoopPrecoBase.SetName("cdsLoopPrecoBase");
  campo(cdsLoopPrecoBase, f::CDPRECOBASE, TFieldType::String, 2);

  qryPesqProduto.SetName("qryPesqProduto");
  // The default text runs on SQLite and PostgreSQL, whose connections know NVL but not the
  // two-argument ISNULL of SQL Server.
  qryPesqProduto.SQL_MSSQL().SetLines(
      {"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO FROM PRODUTO WHERE (CDARVPROD = ISNULL(:P_CDARVPROD, CDARVPROD)) ORDER BY CDARVPROD"});
  qryPesqProduto.SQL_ORACLE().SetLines(
      {"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO FROM PRODUTO WHERE (CDARVPROD = NVL(:P_CDARVPROD, CDARVPROD)) ORDER BY CDARVPROD"});
  qryPesqProduto.SQL().SetLines(qryPesqProduto.SQL_ORACLE().Lines());
  qryPesqProduto.SQL_IB().SetLines({"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO",
                                    "FROM PRODUTO, PARAM(:P_CDARVPROD) P_CDARVPROD",
                                    "WHERE (CDARVPROD = NVLSTR(P_CDARVPROD.PARAM, CDARVPROD))",
                                    "ORDER BY CDARVPROD"});
  qryPesqProduto.ParamByName("P_CDARVPROD").Clear();
  qryPesqProduto.AddField(frm::TADOIBStringField{f::CDPRODUTO, 10, "", false});
  qryPesqProduto.AddField(frm::TADOIBStringField{f::CDARVPROD, 20, "Código", true});
  qryPesqProduto.AddField(frm::TADOIBStringField{f::NMPRODUTO, 50, "Nome", true});
  qryPesqProduto.AddField(frm::TADOIBStringField{f::CDNVPRODUTO, 1, "", false});
  qryPesqProdutoCDARVPROD = &qryPesqProduto.FieldByName(f::CDARVPROD);

  dtsPadrao.SetDataSet(&cdsProd_Calc);
  dtsPesqProduto.SetDataSet(&qryPesqProduto);
  dtsPesqPrcBase.SetDataSet(&cdsPesqPrcBase);

  // ---- server connection
  netCalcPrecProd = &Create<frm::TNetConnection>("netCalcPrecProd");
  netCalcPrecProd->SetServerName(contracts::rdmOpcioPrBase::kServerName);
  netCalcPrecProd->SetThrowException(false);
  netCalcPrecProd->BeforeConnect = [this](vcl::TSocketConnection& c) {
    netCalcPrecProdBeforeConnect(c);
  };

  // ---- side panel: the find button beside help
  sbtProcurar = &Create<frm::TButtonFlat>("sbtProcurar");
  sbtProcurar->SetParent(&panHelp);
  sbtProcurar->SetBounds(40, 7, 26, 26);
  sbtProcurar->SetHint("Procurar");
  sbtProcurar->SetShowHint(true);
  sbtProcurar->SetIconName("find");
  sbtProcurar->OnClick = [this](vcl::TObject& s) { sbtProcurarClick(s); };

  // ---- product range
  grbFiltro = &Create<vcl::TGroupBox>("grbFiltro");
  grbFiltro->SetParent(&grbDadosRel);
  grbFiltro->SetAlign(vcl::TAlign::alTop);
  grbFiltro->SetHeight(76);
  grbFiltro->SetCaption("Produto");
  grbFiltro->SetTabOrder(0);
  grbFiltro->OnEnter = [this](vcl::TObject& s) { grbFiltroEnter(s); };
  grbFiltro->OnExit = [this](vcl::TObject& s) { grbFiltroExit(s); };

  const auto faixa = [this](const char* rotulo_nome, const char* rotulo, const char* codigo_nome,
                            const char* botao_nome, const char* nome_nome, int top, int tab,
                            vcl::TLabel*& lbl, vcl::TMaskEdit*& med, frm::TBtnPesquisa*& btn,
                            vcl::TEdit*& edt) {
    lbl = &Create<vcl::TLabel>(rotulo_nome);
    lbl->SetParent(grbFiltro);
    lbl->SetBounds(10, top + 4, 44, 13);
    lbl->SetCaption(rotulo);
    med = &Create<vcl::TMaskEdit>(codigo_nome);
    med->SetParent(grbFiltro);
    med->SetBounds(58, top, 96, 21);
    med->SetEditMask(Morvala::DBPict(0));
    med->SetColor(vcl::clInfoBk);
    med->SetTabOrder(tab);
    lbl->SetFocusControl(med);
    btn = &Create<frm::TBtnPesquisa>(botao_nome);
    btn->SetParent(grbFiltro);
    btn->SetBounds(156, top, 21, 21);
    btn->SetHint("Pesquisar");
    btn->SetShowHint(true);
    btn->SetIconName("pesquisar");
    btn->SetAssociate(med);
    btn->SetTitle("Produto");
    btn->SetDataSource(&dtsPesqProduto);
    btn->SetEmptyError("Não há produto cadastrado");
    btn->OnBeforePesq = [this](vcl::TObject& s) { btnProdIniBeforePesq(s); };
    edt = &Create<vcl::TEdit>(nome_nome);
    edt->SetParent(grbFiltro);
    edt->SetBounds(180, top, 360, 21);
    edt->SetEnabled(false);
    edt->SetColor(vcl::clBtnFace);
    edt->SetTabStop(false);
  };
  faixa("lblProdIni", "Inicial", "medProdIni", "btnProdIni", "edtProdIni", 18, 0, lblProdIni,
        medProdIni, btnProdIni, edtProdIni);
  faixa("lblProdFin", "Final", "medProdFin", "btpProdFin", "edtProdFin", 44, 1, lblProdFin,
        medProdFin, btpProdFin, edtProdFin);
  medProdIni->OnChange = [this](vcl::TObject& s) { medProdIniChange(s); };
  medProdIni->OnExit = [this](vcl::TObject& s) { medProdIniExit(s); };
  medProdFin->OnChange = [this](vcl::TObject& s) { medProdFinChange(s); };
  medProdFin->OnExit = [this](vcl::TObject& s) { medProdFinExit(s); };
  btnProdIni->OnAfterPesq = [this](vcl::TObject& s) { btnProdIniAfterPesq(s); };
  btpProdFin->OnAfterPesq = [this](vcl::TObject& s) { btpProdFinAfterPesq(s); };

  // ---- bottom panel: the current row's values, its formula, the price bases
  panValores = &Create<vcl::TPanel>("panValores");
  panValores->SetParent(&grbDadosRel);
  panValores->SetAlign(vcl::TAlign::alBottom);
  panValores->SetHeight(132);
  panValores->SetBevelOuter(vcl::TBevelCut::bvNone);
  panValores->SetTabOrder(2);

  const auto valor = [this](const char* rotulo_nome, const char* rotulo, const char* edit_nome,
                            int left, vcl::TLabel*& lbl, frm::TNumberEdit*& ned) {
    lbl = &Create<vcl::TLabel>(rotulo_nome);
    lbl->SetParent(panValores);
    lbl->SetBounds(left, 6, 90, 13);
    lbl->SetCaption(rotulo);
    ned = &Create<frm::TNumberEdit>(edit_nome);
    ned->SetParent(panValores);
    ned->SetBounds(left, 22, 100, 21);
    ned->SetDecimals(2);
    ned->SetThousandSeparator(false);
    ned->SetEnabled(false);
    ned->SetText("0,00");
    lbl->SetFocusControl(ned);
  };
  valor("lblCustoA", "Custo Atual", "nedCustoA", 8, lblCustoA, nedCustoA);
  valor("lblCustoM", "Custo Médio", "nedCustoM", 116, lblCustoM, nedCustoM);
  valor("lblPreco", "Preço", "nedPreco", 224, lblPreco, nedPreco);

  lblFormula = &Create<vcl::TLabel>("lblFormula");
  lblFormula->SetParent(panValores);
  lblFormula->SetBounds(8, 48, 240, 13);
  lblFormula->SetCaption("Fórmula de Cálculo do Preço");
  negrito(*lblFormula);
  dbeDsFrmCalcPrec = &Create<vcl::TDBEdit>("dbeDsFrmCalcPrec");
  dbeDsFrmCalcPrec->SetParent(panValores);
  dbeDsFrmCalcPrec->SetBounds(8, 64, 540, 21);
  dbeDsFrmCalcPrec->SetDataSource(&dtsPadrao);
  dbeDsFrmCalcPrec->SetDataField(f::DSFORMCALCPRECO);
  dbeDsFrmCalcPrec->SetEnabled(false);
  dbeDsFrmCalcPrec->SetReadOnly(true);

  grbPrecoBase = &Create<vcl::TGroupBox>("grbPrecoBase");
  grbPrecoBase->SetParent(panValores);
  grbPrecoBase->SetBounds(8, 88, 240, 40);
  grbPrecoBase->SetCaption("Preço Base");
  grbPrecoBase->SetTabOrder(0);
  rbtTPrecoBase = &Create<vcl::TRadioButton>("rbtTPrecoBase");
  rbtTPrecoBase->SetParent(grbPrecoBase);
  rbtTPrecoBase->SetBounds(10, 16, 70, 17);
  rbtTPrecoBase->SetCaption("Todos");
  rbtTPrecoBase->SetTabOrder(0);
  rbtTPrecoBase->SetChecked(true);
  rbtTPrecoBase->OnClick = [this](vcl::TObject& s) { rbtTPrecoBaseClick(s); };
  rbtLPrecoBase = &Create<vcl::TRadioButton>("rbtLPrecoBase");
  rbtLPrecoBase->SetParent(grbPrecoBase);
  rbtLPrecoBase->SetBounds(90, 16, 70, 17);
  rbtLPrecoBase->SetCaption("Lista");
  rbtLPrecoBase->SetTabOrder(1);
  rbtLPrecoBase->OnClick = [this](vcl::TObject& s) { rbtLPrecoBaseClick(s); };
  rbtLPrecoBase->OnKeyDown = [this](vcl::TObject& s, vcl::Word& k, vcl::TShiftState sh) {
    rbtLPrecoBaseKeyDown(s, k, sh);
  };
  btnPrecoBase = &Create<frm::TButtonFlat>("btnPrecoBase");
  btnPrecoBase->SetParent(grbPrecoBase);
  btnPrecoBase->SetBounds(164, 13, 23, 22);
  btnPrecoBase->SetHint("Pesquisar");
  btnPrecoBase->SetShowHint(true);
  btnPrecoBase->SetIconName("pesquisar");
  btnPrecoBase->SetEnabled(false);
  btnPrecoBase->OnClick = [this](vcl::TObject& s) { btnPrecoBaseClick(s); };

  // The validity date is never shown: the run sends the date the edit starts with (today).
  lblValIni = &Create<vcl::TLabel>("lblValIni");
  lblValIni->SetParent(panValores);
  lblValIni->SetBounds(264, 92, 100, 13);
  lblValIni->SetCaption("Validade Inicial");
  lblValIni->SetVisible(false);
  depValIni = &Create<frm::TDateEditPlus>("depValIni");
  depValIni->SetParent(panValores);
  depValIni->SetBounds(264, 106, 90, 21);
  depValIni->SetColor(vcl::clInfoBk);
  depValIni->SetValidColor(vcl::clBlue);
  depValIni->SetDayNames({"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"});
  depValIni->SetVisible(false);
  depValIni->SetTabOrder(1);
  depValIni->OnExit = [this](vcl::TObject& s) { depValIniExit(s); };
  lblValIni->SetFocusControl(depValIni);

  // ---- the product list
  dbgPadrao = &Create<vcl::TDBGrid>("dbgPadrao");
  dbgPadrao->SetParent(&grbDadosRel);
  dbgPadrao->SetAlign(vcl::TAlign::alClient);
  dbgPadrao->SetTabOrder(1);
  dbgPadrao->SetDataSource(&dtsPadrao);
  dbgPadrao->SetReadOnly(true);
  dbgPadrao->SetOptions(vcl::dgTitles | vcl::dgColumnResize | vcl::dgColLines | vcl::dgRowLines |
                        vcl::dgRowSelect | vcl::dgAlwaysShowSelection);
  dbgPadrao->SetColor(vcl::clInfoBk);
  vcl::TColumn& marca = coluna(*dbgPadrao, f::IDMARCADO, "4", 20);
  // "4" in this symbol font is a check mark.
  marca.Title().Font.Name = "Monotype Sorts";
  marca.Title().Alignment = vcl::TAlignment::taCenter;
  coluna(*dbgPadrao, f::CDARVPROD, "Código", 112);
  coluna(*dbgPadrao, f::NMPRODUTO, "Nome", 401);
  dbgPadrao->OnDblClick = [this](vcl::TObject& s) { dbgPadraoDblClick(s); };
  dbgPadrao->OnKeyDown = [this](vcl::TObject& s, vcl::Word& k, vcl::TShiftState sh) {
    dbgPadraoKeyDown(s, k, sh);
  };
  dbgPadrao->OnTitleClick = [this](vcl::TColumn& c) { dbgPadraoTitleClick(c); };
  dbgPadrao->OnDrawColumnCell = [this](vcl::TObject& s, const vcl::TRect& r, int col,
                                       vcl::TColumn& c, vcl::TGridDrawState st) {
    dbgPadraoDrawColumnCell(s, r, col, c, st);
  };

  imgCheck = &Create<vcl::TImage>("imgCheck");
  imgCheck->SetParent(&grbDadosRel);
  imgCheck->SetBounds(0, 0, 16, 16);
  imgCheck->SetPicture(bitmap(kMarcado));
  imgCheck->SetVisible(false);
  imgUnCheck = &Create<vcl::TImage>("imgUnCheck");
  imgUnCheck->SetParent(&grbDadosRel);
  imgUnCheck->SetBounds(0, 0, 16, 16);
  imgUnCheck->SetPicture(bitmap(kDesmarcado));
  imgUnCheck->SetVisible(false);
}

}  // namespace Cli_ped05908
