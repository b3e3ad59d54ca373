// The Cli_ped05908 screen's controls, data sets, message table and handler wiring.

#include <array>

#include "calculation/Cli_ped05908.h"
#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/LayoutHelpers.h"

namespace Cli_ped05908 {

namespace f = contracts::fields;
using frm::AddDataField;
using frm::AddGridColumn;
using vcl::TFieldType;

namespace {

// Function keys have consecutive key codes, so a key's offset from VK_F1 is its number less one:
// F1 + 5 is F6, F1 + 10 is F11, and the F1 + 7 given to Confirmar below is F8.
constexpr vcl::Word kTeclaSimular = vcl::VK_F1 + 5;  // F6
// The runs list's key, as on the composition screen (the price history's is Ctrl+H there too).
constexpr vcl::Word kTeclaCalcRealizados = vcl::VK_F1 + 10;  // F11

// The 16-colour check boxes drawn into the mark column: on olive (the transparent colour) a grey
// frame from pixel 1 to 14 around the box's twelve by twelve inside, 'w' white and 'k' the tick.
using Interior = std::array<const char*, 12>;
// Twelve strings of twelve characters, top row first. bitmap() reads every row to its twelfth
// character without checking the length, so a missing row or a shorter one would be read out of
// bounds.
constexpr Interior kMarcado = {"wwwwwwwwwwww", "wwwwwwwwwwkw", "wwwwwwwwwkkw", "wwwwwwwwkkkw",
                               "wkwwwwwkkkww", "wkkwwwkkkwww", "wkkkwkkkwwww", "wwkkkkkwwwww",
                               "wwwkkkwwwwww", "wwwwkwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww"};
// No 'k' anywhere, so the inside comes out white and only the frame is drawn. Its size and frame
// match the ticked box, so a toggled mark does not shift in its cell.
constexpr Interior kDesmarcado = {"wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww",
                                  "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww",
                                  "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww"};

// Pixels are stored row after row from the top, the one at column x of row y at index y * 16 + x.
vcl::TBitmap bitmap(const Interior& interior) {
  vcl::TBitmap b;
  b.Width = 16;
  b.Height = 16;
  // The whole square starts olive and the loops touch only 1 to 14, so the outermost ring keeps
  // that colour. dbgPadraoDrawColumnCell names the same colour as transparent when it draws the
  // picture; changing one without the other would show an olive border around the box.
  b.Pixels.assign(16 * 16, vcl::clOlive);
  for (int y = 1; y <= 14; ++y) {
    for (int x = 1; x <= 14; ++x) {
      vcl::TColor& pixel = b.Pixels[static_cast<std::size_t>(y * 16 + x)];
      if (y == 1 || y == 14 || x == 1 || x == 14) {
        pixel = vcl::clGray;
      } else {
        // The inside begins at pixel 2, hence the two subtracted from each coordinate. For the
        // ticked box, the 'k' at row 1, column 10 is reached with y = 3 and x = 12 and blackens
        // Pixels[60]. Any character other than 'k' gives white.
        pixel = interior[static_cast<std::size_t>(y - 2)][x - 2] == 'k' ? vcl::clBlack : vcl::clWhite;
      }
    }
  }
  return b;
}

}  // namespace

// The order of the sections matters: the messages come before the label that reads one, the data
// sets before the sources and controls bound to them, and each panel before its children. The
// handlers capture this form's address, so they are valid only while the form lives.
void TfrmCalcPrecProd::layout() {
  frm::IdentifyScreen(*this, "frmCalcPrecProd", "Cálculo do Preço do Produto", "PED05908",
                      "Pedhelp.hlp", 12201003);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetBounds(0, 0, 680, 520);

  // ---- message table
  msgPadrao.SetLines({
      "MARCA_CONTA|Deseja marcar todos os produtos?",
      "DESMARCA_CONTA|Deseja desmarcar todos os produtos?",
      // Crossed on purpose: each key is named after the field that was filled, its text names
      // the one that is missing.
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
      // The simulation of the run.
      "Simulando|Simulando o cálculo:",
      "Simulando_Esc|Esc cancela a simulação.",
  });

  // ---- data sets
  // The two product lists (the filter's and a passed one) share their columns; the current cost
  // has a label in the passed list only.
  const auto lista = [](vcl::TClientDataSet& data_set, const std::string& rotulo_custo,
                        vcl::TField*& marca, vcl::TField*& produto, vcl::TField*& arvore,
                        vcl::TField*& custo_atual, vcl::TField*& custo_medio, vcl::TField*& preco) {
    // The references passed in are the form's own members: each receives the address of the field
    // just created, which lets the handlers reach a field without a lookup by name.
    marca = &AddDataField(data_set, f::IDMARCADO, TFieldType::FixedChar, 1);
    produto = &AddDataField(data_set, f::CDPRODUTO, TFieldType::String, 10);
    arvore = &AddDataField(data_set, f::CDARVPROD, TFieldType::String, 20, "Código");
    AddDataField(data_set, f::NMPRODUTO, TFieldType::String, 50, "Nome");
    custo_atual = &AddDataField(data_set, f::VRCUSTOATUAL, TFieldType::Float, 0, rotulo_custo);
    custo_medio = &AddDataField(data_set, f::VRCUSTOMEDIO, TFieldType::Float, 0);
    preco = &AddDataField(data_set, f::VRITEPREBASE, TFieldType::Float, 0);
    // The formula and the branch get no member. The formula reaches its box through dtsPadrao, and
    // sbtHistPrecoClick looks the branch up by name.
    AddDataField(data_set, f::DSFORMCALCPRECO, TFieldType::String, 255);
    AddDataField(data_set, f::CDFILIAL, TFieldType::String, 4);
  };
  cdsProd_Calc.SetName("cdsProd_Calc");
  lista(cdsProd_Calc, {}, cdsProd_CalcIDMARCADO, cdsProd_CalcCDPRODUTO, cdsProd_CalcCDARVPROD,
        cdsProd_CalcVRCUSTOATUAL, cdsProd_CalcVRCUSTOMEDIO, cdsProd_CalcVRITEPREBASE);
  // The marks are the list's own values: they never travel as a change log.
  cdsProd_Calc.SetLogChanges(false);
  // Keeps klMarcados in step with the list: a row posted with "S" is added under its product code,
  // any other value removes it. A mark changed without a Post would therefore not reach the set.
  cdsProd_Calc.AfterPost = [this](vcl::TDataSet& d) { cdsProd_CalcAfterPost(d); };
  // A freshly opened list starts with an empty marked set, so codes from the previous filter do
  // not linger. It also decides anew whether the history commands are available.
  cdsProd_Calc.AfterOpen = [this](vcl::TDataSet& d) { cdsProd_CalcAfterOpen(d); };
  // Moves the three value boxes to the new current row. During a walk with the controls disabled
  // the handler does nothing, which spares a refresh per row; dbgPadraoTitleClick refreshes them
  // itself at the end.
  cdsProd_Calc.AfterScroll = [this](vcl::TDataSet& d) { cdsProd_CalcAfterScroll(d); };
  // A closed list has no current row, so this turns the history button and its menu entry off.
  cdsProd_Calc.AfterClose = [this](vcl::TDataSet&) { habilita_historico(); };

  cdsCompPrecProd.SetName("cdsCompPrecProd");
  lista(cdsCompPrecProd, "Vr.Custo Atual", cdsCompPrecProdIDMARCADO, cdsCompPrecProdCDPRODUTO,
        cdsCompPrecProdCDARVPROD, cdsCompPrecProdVRCUSTOATUAL, cdsCompPrecProdVRCUSTOMEDIO,
        cdsCompPrecProdVRITEPREBASE);
  AddDataField(cdsCompPrecProd, f::VRCUSTANTPROD, TFieldType::Float, 0, "Vr. Custo Anterior");
  AddDataField(cdsCompPrecProd, f::VRPERDIFCUSTPR, TFieldType::Float, 0, "Per. Diferença(%)");
  AddDataField(cdsCompPrecProd, f::VRDIFCUSTPROD, TFieldType::Float, 0, "Vr. Difer.");
  // The passed list is walked and the marked set kept from it; a load does not empty the set.
  cdsCompPrecProd.AfterPost = [this](vcl::TDataSet& d) { cdsProd_CalcAfterPost(d); };
  // Both lists share the handlers: AfterPost finds its fields from the data set it is given, while
  // the value boxes are filled from whichever list lista() returns.
  cdsCompPrecProd.AfterScroll = [this](vcl::TDataSet& d) { cdsProd_CalcAfterScroll(d); };

  cdsPesqPrcBase.SetName("cdsPesqPrcBase");
  // The mark travels with each price base but is not shown as a field; the code and the name
  // remain visible.
  AddDataField(cdsPesqPrcBase, f::IDMARCADO, TFieldType::FixedChar, 1).SetVisible(false);
  AddDataField(cdsPesqPrcBase, f::CDPRECOBASE, TFieldType::String, 2, "Código");
  AddDataField(cdsPesqPrcBase, f::DSPRECOBASE, TFieldType::String, 30, "Nome");
  cdsLoopPrecoBase.SetName("cdsLoopPrecoBase");
  AddDataField(cdsLoopPrecoBase, f::CDPRECOBASE, TFieldType::String, 2);

  qryPesqProduto.SetName("qryPesqProduto");
  // The default text runs on SQLite and PostgreSQL, whose connections know NVL but not the
  // two-argument ISNULL of SQL Server.
  frm::SetQueryTexts(
      qryPesqProduto,
      {"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO FROM PRODUTO WHERE (CDARVPROD = "
       "NVL(:P_CDARVPROD, CDARVPROD)) ORDER BY CDARVPROD"},
      {"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO FROM PRODUTO WHERE (CDARVPROD = "
       "ISNULL(:P_CDARVPROD, CDARVPROD)) ORDER BY CDARVPROD"},
      {"SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO",
       "FROM PRODUTO, PARAM(:P_CDARVPROD) P_CDARVPROD",
       "WHERE (CDARVPROD = NVLSTR(P_CDARVPROD.PARAM, CDARVPROD))", "ORDER BY CDARVPROD"});
  // A null parameter means no restriction: the query then compares CDARVPROD with itself and
  // returns every product that has a code. With a value set, only the product with that code comes
  // back.
  qryPesqProduto.ParamByName("P_CDARVPROD").Clear();
  // These fields mirror the four columns selected by each of the query texts, so a column added or
  // renamed must change in all of the texts and here.
  qryPesqProduto.AddField(frm::TADOIBStringField{f::CDPRODUTO, 10, "", false});
  qryPesqProduto.AddField(frm::TADOIBStringField{f::CDARVPROD, 20, "Código", true});
  qryPesqProduto.AddField(frm::TADOIBStringField{f::NMPRODUTO, 50, "Nome", true});
  qryPesqProduto.AddField(frm::TADOIBStringField{f::CDNVPRODUTO, 1, "", false});
  // Must follow the AddField calls, as the field does not exist before them.
  qryPesqProdutoCDARVPROD = &qryPesqProduto.FieldByName(f::CDARVPROD);

  // The grid and the formula box both read through dtsPadrao, so pointing this one source at the
  // other list switches the two together. The filter's list is the starting choice.
  dtsPadrao.SetDataSet(&cdsProd_Calc);
  dtsPesqProduto.SetDataSet(&qryPesqProduto);
  dtsPesqPrcBase.SetDataSet(&cdsPesqPrcBase);

  // ---- server connection
  netCalcPrecProd = &frm::CreateServerConnection(
      *this, "netCalcPrecProd", contracts::rdmOpcioPrBase::kServerName,
      [this](vcl::TSocketConnection& c) { netCalcPrecProdBeforeConnect(c); });

  // ---- side panel: the find button beside help; the simulation between Confirmar and Fechar
  sbtProcurar =
      &frm::CreateControl<frm::TButtonFlat>(*this, &panHelp, "sbtProcurar", 40, 7, 26, 26);
  frm::SetHintedIcon(*sbtProcurar, "Procurar", "find");
  sbtProcurar->OnClick = [this](vcl::TObject& s) { sbtProcurarClick(s); };
  sbtSimular = &frm::CreateControl<frm::TButtonFlat>(*this, &panBotoes, "sbtSimular", 8, 40, 96, 26);
  sbtSimular->SetCaption("Simular");
  frm::SetHintedIcon(*sbtSimular, "Simular", "calcular");
  sbtSimular->OnClick = [this](vcl::TObject& s) { sbtSimularClick(s); };
  // The current row's price history, an addition, above Fechar.
  sbtHistPreco = &frm::CreateControl<frm::TButtonFlat>(*this, &panBotoes, "sbtHistPreco", 8, 72, 96, 26);
  sbtHistPreco->SetCaption("Histórico");
  frm::SetHintedIcon(*sbtHistPreco, "Histórico de Preços", "find");
  // No list is open yet, so there is no row whose history could be asked for. habilita_historico
  // switches the button and its menu entry together, and both start off.
  sbtHistPreco->SetEnabled(false);
  sbtHistPreco->OnClick = [this](vcl::TObject& s) { sbtHistPrecoClick(s); };
  // Makes room for the added buttons: Histórico ends at 72 + 26 = 98, and 104 keeps the same gap
  // of 6 pixels as between it and Simular.
  sbtFechar.SetTop(104);

  // ---- menu: the screen's commands with their keys (F6 is free in this screen, its base form
  // and the shell)
  mnuPrincipal = &Create<vcl::TMainMenu>("mnuPrincipal");
  mnuOperacao = &mnuPrincipal->Add("mnuOperacao", "&Operação");
  mnuSimular = &mnuOperacao->Add("mnuSimular", "&Simular");
  mnuSimular->SetShortCut(vcl::ShortCut(kTeclaSimular, 0));
  // The entry clicks the button instead of calling the handler, so key, menu and button share one
  // path.
  mnuSimular->OnClick = [this](vcl::TObject&) { sbtSimular->Click(); };
  mnuConfirmar = &mnuOperacao->Add("mnuConfirmar", "&Confirmar");
  mnuConfirmar->SetShortCut(vcl::ShortCut(vcl::VK_F1 + 7, 0));
  mnuConfirmar->OnClick = [this](vcl::TObject&) { sbtConfirma.Click(); };
  mnuHistPreco = &mnuOperacao->Add("mnuHistPreco", "&Histórico de Preços");
  mnuHistPreco->SetShortCut(vcl::ShortCut('H', vcl::ssCtrl));
  mnuHistPreco->SetEnabled(false);
  mnuHistPreco->OnClick = [this](vcl::TObject&) { sbtHistPreco->Click(); };
  // The accelerator is the l because Confirmar already uses C; the letters S, C, H, L and F stay
  // distinct within this menu.
  mnuCalcRealizados = &mnuOperacao->Add("mnuCalcRealizados", "Cálculos Rea&lizados");
  mnuCalcRealizados->SetShortCut(vcl::ShortCut(kTeclaCalcRealizados, 0));
  // This command has no button, so the entry calls the handler directly. The handler returns at
  // once during a simulation, besides the entry being disabled then.
  mnuCalcRealizados->OnClick = [this](vcl::TObject& s) { mnuCalcRealizadosClick(s); };
  mnuOperacao->Add("N1", "-");
  mnuFechar = &mnuOperacao->Add("mnuFechar", "&Fechar");
  mnuFechar->SetShortCut(vcl::ShortCut('Q', vcl::ssCtrl));
  mnuFechar->OnClick = [this](vcl::TObject&) { sbtFechar.Click(); };
  SetMenu(mnuPrincipal);
  // The hints are made from the menu's own shortcuts, so a changed key shows up on its button as
  // well. This has to come after the SetShortCut calls.
  sbtSimular->SetKeyHint(vcl::ShortCutToText(mnuSimular->ShortCut()));
  sbtConfirma.SetKeyHint(vcl::ShortCutToText(mnuConfirmar->ShortCut()));
  sbtFechar.SetKeyHint(vcl::ShortCutToText(mnuFechar->ShortCut()));
  sbtHistPreco->SetKeyHint(vcl::ShortCutToText(mnuHistPreco->ShortCut()));
  OnCloseQuery = [this](vcl::TObject& s, bool& can) { FormCloseQuery(s, can); };

  // ---- product range
  grbFiltro =
      &frm::CreateAligned<vcl::TGroupBox>(*this, &grbDadosRel, "grbFiltro", vcl::TAlign::alTop, 76);
  grbFiltro->SetCaption("Produto");
  // Tab order is set by hand because the grid is created last: filter 0, list 1, bottom panel 2.
  grbFiltro->SetTabOrder(0);
  grbFiltro->OnEnter = [this](vcl::TObject& s) { grbFiltroEnter(s); };
  grbFiltro->OnExit = [this](vcl::TObject& s) { grbFiltroExit(s); };

  const auto faixa = [this](const char* rotulo_nome, const char* rotulo, const char* codigo_nome,
                            const char* botao_nome, const char* nome_nome, int top, int tab,
                            vcl::TLabel*& lbl, vcl::TMaskEdit*& med, frm::TBtnPesquisa*& btn,
                            vcl::TEdit*& edt) {
    lbl = &frm::CreateLabel(*this, grbFiltro, rotulo_nome, rotulo, 10, top + 4, 44);
    med = &frm::CreateInputBox<vcl::TMaskEdit>(*this, grbFiltro, codigo_nome, 58, top, 96, tab);
    // The same mask formats the code column in dbgPadraoDrawColumnCell, so a code looks alike in
    // the filter and in the list.
    med->SetEditMask(Morvala::DBPict(0));
    lbl->SetFocusControl(med);
    btn = &frm::CreateSearchButton(*this, grbFiltro, botao_nome, 156, top, *med, "Produto",
                                   dtsPesqProduto, "Não há produto cadastrado");
    // Both search buttons share this handler and the one product query; what follows a search
    // differs, so those handlers are attached separately below.
    btn->OnBeforePesq = [this](vcl::TObject& s) { btnProdIniBeforePesq(s); };
    edt = &frm::CreateNameBox(*this, grbFiltro, nome_nome, 180, top, 360);
  };
  faixa("lblProdIni", "Inicial", "medProdIni", "btnProdIni", "edtProdIni", 18, 0, lblProdIni,
        medProdIni, btnProdIni, edtProdIni);
  faixa("lblProdFin", "Final", "medProdFin", "btpProdFin", "edtProdFin", 44, 1, lblProdFin,
        medProdFin, btpProdFin, edtProdFin);
  // Attached only after faixa has set the masks, so preparing the boxes cannot set off the change
  // handlers.
  medProdIni->OnChange = [this](vcl::TObject& s) { medProdIniChange(s); };
  medProdIni->OnExit = [this](vcl::TObject& s) { medProdIniExit(s); };
  medProdFin->OnChange = [this](vcl::TObject& s) { medProdFinChange(s); };
  medProdFin->OnExit = [this](vcl::TObject& s) { medProdFinExit(s); };
  btnProdIni->OnAfterPesq = [this](vcl::TObject& s) { btnProdIniAfterPesq(s); };
  btpProdFin->OnAfterPesq = [this](vcl::TObject& s) { btpProdFinAfterPesq(s); };

  // ---- bottom panel: the current row's values, its formula, the price bases
  panValores = &frm::CreateAligned<vcl::TPanel>(*this, &grbDadosRel, "panValores",
                                                vcl::TAlign::alBottom, 132);
  panValores->SetBevelOuter(vcl::TBevelCut::bvNone);
  panValores->SetTabOrder(2);

  const auto valor = [this](const char* rotulo_nome, const char* rotulo, const char* edit_nome,
                            int left, vcl::TLabel*& lbl, frm::TNumberEdit*& ned) {
    lbl = &frm::CreateLabel(*this, panValores, rotulo_nome, rotulo, left, 6, 90);
    ned = &frm::CreateControl<frm::TNumberEdit>(*this, panValores, edit_nome, left, 22, 100, 21);
    ned->SetDecimals(2);
    ned->SetThousandSeparator(false);
    // The boxes only display: mostra_valores writes the current row's costs and price into them.
    ned->SetEnabled(false);
    ned->SetText("0,00");
    lbl->SetFocusControl(ned);
  };
  valor("lblCustoA", "Custo Atual", "nedCustoA", 8, lblCustoA, nedCustoA);
  valor("lblCustoM", "Custo Médio", "nedCustoM", 116, lblCustoM, nedCustoM);
  valor("lblPreco", "Preço", "nedPreco", 224, lblPreco, nedPreco);

  lblFormula =
      &frm::CreateLabel(*this, panValores, "lblFormula", "Fórmula de Cálculo do Preço", 8, 48, 240);
  frm::SetBold(*lblFormula);
  // Bound to the data source, this box follows the current row by itself, unlike the number boxes
  // above.
  dbeDsFrmCalcPrec = &frm::CreateShownField(*this, panValores, "dbeDsFrmCalcPrec", 8, 64, 540,
                                            dtsPadrao, f::DSFORMCALCPRECO);

  grbPrecoBase =
      &frm::CreateControl<vcl::TGroupBox>(*this, panValores, "grbPrecoBase", 8, 88, 240, 40);
  grbPrecoBase->SetCaption("Preço Base");
  grbPrecoBase->SetTabOrder(0);
  rbtTPrecoBase =
      &frm::CreateControl<vcl::TRadioButton>(*this, grbPrecoBase, "rbtTPrecoBase", 10, 16, 70, 17);
  rbtTPrecoBase->SetCaption("Todos");
  rbtTPrecoBase->SetTabOrder(0);
  // Checked before OnClick is attached, so the starting choice does not run the handler. It agrees
  // with btnPrecoBase, which starts disabled because a list of bases is not in use.
  rbtTPrecoBase->SetChecked(true);
  rbtTPrecoBase->OnClick = [this](vcl::TObject& s) { rbtTPrecoBaseClick(s); };
  rbtLPrecoBase =
      &frm::CreateControl<vcl::TRadioButton>(*this, grbPrecoBase, "rbtLPrecoBase", 90, 16, 70, 17);
  rbtLPrecoBase->SetCaption("Lista");
  rbtLPrecoBase->SetTabOrder(1);
  rbtLPrecoBase->OnClick = [this](vcl::TObject& s) { rbtLPrecoBaseClick(s); };
  // The key is passed by reference, so the handler can change or swallow it.
  rbtLPrecoBase->OnKeyDown = [this](vcl::TObject& s, vcl::Word& k, vcl::TShiftState sh) {
    rbtLPrecoBaseKeyDown(s, k, sh);
  };
  btnPrecoBase =
      &frm::CreateControl<frm::TButtonFlat>(*this, grbPrecoBase, "btnPrecoBase", 164, 13, 23, 22);
  frm::SetHintedIcon(*btnPrecoBase, "Pesquisar", "pesquisar");
  btnPrecoBase->SetEnabled(false);
  btnPrecoBase->OnClick = [this](vcl::TObject& s) { btnPrecoBaseClick(s); };

  // The validity date is never shown: the run sends the date the edit starts with (today).
  lblValIni = &frm::CreateLabel(*this, panValores, "lblValIni", "Validade Inicial", 264, 92, 100);
  lblValIni->SetVisible(false);
  depValIni =
      &frm::CreateInputBox<frm::TDateEditPlus>(*this, panValores, "depValIni", 264, 106, 90, 1);
  depValIni->SetValidColor(vcl::clBlue);
  depValIni->SetDayNames({"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"});
  depValIni->SetVisible(false);
  depValIni->OnExit = [this](vcl::TObject& s) { depValIniExit(s); };
  lblValIni->SetFocusControl(depValIni);

  // The progress of a simulation, where the validity date would be.
  panProgresso =
      &frm::CreateControl<vcl::TPanel>(*this, panValores, "panProgresso", 256, 88, 308, 40);
  panProgresso->SetBevelOuter(vcl::TBevelCut::bvNone);
  // Hidden until there is progress to tell. The panel covers the place of the validity label and
  // date, so the two should not be visible together.
  panProgresso->SetVisible(false);
  lblProgresso = &frm::CreateLabel(*this, panProgresso, "lblProgresso", "", 0, 4, 308);
  frm::SetBold(*lblProgresso);
  lblProgressoEsc = &frm::CreateLabel(*this, panProgresso, "lblProgressoEsc",
                                      msgPadrao.Msg("Simulando_Esc"), 0, 22, 308);

  // ---- the product list
  dbgPadrao =
      &frm::CreateAligned<vcl::TDBGrid>(*this, &grbDadosRel, "dbgPadrao", vcl::TAlign::alClient);
  dbgPadrao->SetTabOrder(1);
  dbgPadrao->SetDataSource(&dtsPadrao);
  frm::SetListOptions(*dbgPadrao);
  dbgPadrao->SetColor(vcl::clInfoBk);
  // The grid gets just these three columns; the other fields of the list stay available to the
  // boxes and handlers. Twenty pixels leave room for the 16-pixel check box.
  vcl::TColumn& marca = AddGridColumn(*dbgPadrao, f::IDMARCADO, "4", 20);
  // "4" in this symbol font is a check mark.
  marca.Title().Font.Name = "Monotype Sorts";
  marca.Title().Alignment = vcl::TAlignment::taCenter;
  AddGridColumn(*dbgPadrao, f::CDARVPROD, "Código", 112);
  AddGridColumn(*dbgPadrao, f::NMPRODUTO, "Nome", 401);
  dbgPadrao->OnDblClick = [this](vcl::TObject& s) { dbgPadraoDblClick(s); };
  // The handler sets the key to zero after Ctrl+A and Ctrl+F, which is why it too gets the key by
  // reference.
  dbgPadrao->OnKeyDown = [this](vcl::TObject& s, vcl::Word& k, vcl::TShiftState sh) {
    dbgPadraoKeyDown(s, k, sh);
  };
  dbgPadrao->OnTitleClick = [this](vcl::TColumn& c) { dbgPadraoTitleClick(c); };
  dbgPadrao->OnDrawColumnCell = [this](vcl::TObject& s, const vcl::TRect& r, int col,
                                       vcl::TColumn& c, vcl::TGridDrawState st) {
    // The handler paints the background, text, selection and check box itself, taking price, code
    // and mark from lista(). The grid's source must therefore show that same list, or the cells
    // would mix rows of two data sets.
    dbgPadraoDrawColumnCell(s, r, col, c, st);
  };

  // The two images stay invisible and merely hold the pictures: the cell drawing takes imgCheck's
  // for a row marked "S" and imgUnCheck's otherwise.
  imgCheck = &frm::CreateControl<vcl::TImage>(*this, &grbDadosRel, "imgCheck", 0, 0, 16, 16);
  imgCheck->SetPicture(bitmap(kMarcado));
  imgCheck->SetVisible(false);
  imgUnCheck = &frm::CreateControl<vcl::TImage>(*this, &grbDadosRel, "imgUnCheck", 0, 0, 16, 16);
  imgUnCheck->SetPicture(bitmap(kDesmarcado));
  imgUnCheck->SetVisible(false);
}

}  // namespace Cli_ped05908
