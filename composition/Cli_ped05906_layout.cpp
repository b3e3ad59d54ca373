// The composition screen's controls, data sets, message table and handler wiring.

#include <array>

#include "composition/Cli_ped05906.h"
#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/LayoutHelpers.h"

namespace Cli_ped05906 {

namespace f = contracts::fields;
using frm::AddDataField;
using frm::AddGridColumn;
using frm::SetBold;
using vcl::TFieldType;

namespace {

// The formula editor's key: free in the base form (F2-F5, F8, F9, F1) and the search key (F12).
constexpr vcl::Word kTeclaFormula = vcl::VK_F1 + 6;  // F7
// The runs list's key (the price history's is Ctrl+H): free here, in the base form, in the
// calculation screen and in the shell.
constexpr vcl::Word kTeclaCalcRealizados = vcl::VK_F1 + 10;  // F11

// The price history's glyph: a step line over two axes, on olive (the transparent colour, as the
// bottom-left pixel).
vcl::TBitmap glifo_historico() {
  // Each row must hold 16 characters, since the loop below reads linha[0] to linha[15] without
  // looking for the string's end.
  constexpr std::array<const char*, 16> kLinhas = {
      "................", "................", "..k.............", "..k.........bbb.",
      "..k.........b...", "..k.....bbbbb...", "..k.....b.......", "..k.....b.......",
      "..k.bbbbb.......", "..k.b...........", "..k.b...........", "..kbb...........",
      "..k.............", "..kkkkkkkkkkkkk.", "................", "................"};
  vcl::TBitmap b;
  b.Width = 16;
  b.Height = 16;
  b.Pixels.reserve(16 * 16);
  // Pixels go in row by row from the top, so the one at column x of row y has index y * 16 + x:
  // the first 'b' of the fourth row, at column 12, is number 3 * 16 + 12 = 60.
  for (const char* linha : kLinhas) {
    for (int x = 0; x < 16; ++x) {
      // Any character other than 'k' and 'b' becomes olive; the last row starts with a dot, which
      // gives the bottom-left pixel its transparent colour.
      b.Pixels.push_back(linha[x] == 'k' ? vcl::clBlack : linha[x] == 'b' ? vcl::clNavy : vcl::clOlive);
    }
  }
  return b;
}

}  // namespace

// Builds the screen from the data outwards: fields, data sources, connections, commands, then the
// controls that use them. The order matters where a step reads an earlier one: field pointers need
// their data sets declared, key hints need the menu shortcuts, and the panels need the parent of
// the product grid.
void TfrmCompPrecoProd::layout() {
  frm::IdentifyScreen(*this, "frmCompPrecoProd", "Composição de Preço Opcional", "PED05906",
                      "Pedhelp.hlp", 12201001);
  SetFormStyle(vcl::TFormStyle::fsMDIChild);
  SetBounds(0, 0, 640, 520);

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
  cdsProdutoCDARVPROD = &AddDataField(cdsProduto, f::CDARVPROD, TFieldType::String, 20, "Código ");
  // Goes with every product row but is not shown to the user: its grid column is hidden below, and
  // the visible code is CDARVPROD.
  cdsProdutoCDPRODUTO =
      &AddDataField(cdsProduto, f::CDPRODUTO, TFieldType::String, 10, "Código", false);
  cdsProdutoNMPRODUTO = &AddDataField(cdsProduto, f::NMPRODUTO, TFieldType::String, 50, "Nome");
  cdsProduto.BeforeScroll = [this](vcl::TDataSet& d) { cdsProdutoBeforeScroll(d); };
  cdsProduto.AfterScroll = [this](vcl::TDataSet& d) { cdsProdutoAfterScroll(d); };

  cdsItens.SetName("cdsItens");
  cdsItensCDFILIAL = &AddDataField(cdsItens, f::CDFILIAL, TFieldType::String, 4, {}, false);
  cdsItensCDPRODUTO = &AddDataField(cdsItens, f::CDPRODUTO, TFieldType::String, 10, {}, false);
  cdsItensCDITFORPRECO = &AddDataField(cdsItens, f::CDITFORPRECO, TFieldType::String, 3, "Código");
  // The mask takes up to three digits and requires none, so a short code such as 7 can leave the
  // cell; Vd_Itens(false) then passes it through Ajusta with width 3 and writes the result back
  // before looking it up.
  cdsItensCDITFORPRECO->SetEditMask("999;0; ");
  cdsItensVRPEFORMPREC =
      &AddDataField(cdsItens, f::VRPEFORMPREC, TFieldType::Float, 0, "Percentual");
  cdsItensNMITFORPRECO = &AddDataField(cdsItens, f::NMITFORPRECO, TFieldType::String, 50, "Nome");
  cdsItensIDITFORPRECO = &AddDataField(cdsItens, f::IDITFORPRECO, TFieldType::String, 1, {}, false);
  // Every item row carries the formula itself. A new row gets it from stFormula in
  // cdsItensBeforePost, because its own field starts blank.
  cdsItensDSFORMCALCPRECO =
      &AddDataField(cdsItens, f::DSFORMCALCPRECO, TFieldType::String, 255, {}, false);
  // Filled on insert from the server's kPrxFormOpcio answer; a null answer leaves the field as it
  // was.
  cdsItensNRSEQFORMPRECOPCIO =
      &AddDataField(cdsItens, f::NRSEQFORMPRECOPCIO, TFieldType::Float, 0, {}, false);
  cdsItensCDFATPRECO = &AddDataField(cdsItens, f::CDFATPRECO, TFieldType::String, 3, {}, false);
  // Runs while the previous row is still current, the last moment at which dbeDsFrmCalcPrec shows
  // the formula that the new row must take over. An empty one is kept as a single space.
  cdsItens.BeforeInsert = [this](vcl::TDataSet& d) { cdsItensBeforeInsert(d); };
  // Has to come before the edit, as it keeps the old percentage in stOLD. With a server total of
  // 30 and a discount changed from 10 to 25, Vd_Percentual checks 30 + 25 - 10 = 45.
  cdsItens.BeforeEdit = [this](vcl::TDataSet& d) { cdsItensBeforeEdit(d); };
  // An exception raised in here stops the post, so a refused row is neither stored locally nor
  // sent.
  cdsItens.BeforePost = [this](vcl::TDataSet& d) { cdsItensBeforePost(d); };
  // Post and delete both send the change log at once through salva_itens; there is no separate
  // save step for the items.
  cdsItens.AfterPost = [this](vcl::TDataSet& d) { cdsItensAfterPost(d); };
  // A cancel drops the whole change log, including an earlier change that the server refused and
  // that was still waiting to be sent again.
  cdsItens.AfterCancel = [this](vcl::TDataSet& d) { cdsItensAfterCancel(d); };
  cdsItens.AfterDelete = [this](vcl::TDataSet& d) { cdsItensAfterDelete(d); };

  // Vd_Itens reads this set for duplicates: a row found for the typed code is an error on insert,
  // and on edit only when its code differs from the one the row had before.
  cdsItensAux.SetName("cdsItensAux");
  AddDataField(cdsItensAux, f::CDITFORPRECO, TFieldType::String, 3);
  // An empty result means that the catalogue has no such code; otherwise its single field supplies
  // the item's name.
  cdsItens_Nc.SetName("cdsItens_Nc");
  AddDataField(cdsItens_Nc, f::NMITFORPRECO, TFieldType::String, 50);
  cdsPesqItens.SetName("cdsPesqItens");
  AddDataField(cdsPesqItens, f::CDITFORPRECO, TFieldType::String, 3, "Código");
  AddDataField(cdsPesqItens, f::NMITFORPRECO, TFieldType::String, 50, "Nome");
  cdsTpCusto.SetName("cdsTpCusto");
  AddDataField(cdsTpCusto, f::CDTIPOCUSTO, TFieldType::String, 2);
  cdsCustExped.SetName("cdsCustExped");
  AddDataField(cdsCustExped, f::CDTIPOCUSTO, TFieldType::String, 2);
  AddDataField(cdsCustExped, f::NMTIPOCUSTO, TFieldType::String, 50);
  cdsTotal.SetName("cdsTotal");
  AddDataField(cdsTotal, f::VRTOTAL, TFieldType::Float, 0);
  cdsTipoItem.SetName("cdsTipoItem");
  AddDataField(cdsTipoItem, f::IDITFORPRECO, TFieldType::String, 1);

  qryFilial.SetName("qryFilial");
  // One query in three dialects, told apart by their null handling. With P_CDFILIAL null the
  // condition compares CDFILIAL with itself and lists all branches; with a code it leaves that
  // branch alone. A change to the columns must be made in all three, as the two fields declared
  // below serve each of them.
  frm::SetQueryTexts(qryFilial,
                     {"SELECT CDFILIAL, NMFILIAL", "FROM FILIAL",
                      "WHERE CDFILIAL = NVL(:P_CDFILIAL,CDFILIAL)", "ORDER BY CDFILIAL"},
                     {"SELECT CDFILIAL, NMFILIAL", "FROM FILIAL",
                      "WHERE CDFILIAL = ISNULL(:P_CDFILIAL,CDFILIAL)", "ORDER BY CDFILIAL"},
                     {"SELECT CDFILIAL, NMFILIAL", "FROM FILIAL, PARAM(:P_CDFILIAL) P_CDFILIAL",
                      "WHERE CDFILIAL = NVLSTR(P_CDFILIAL.PARAM,CDFILIAL)", "ORDER BY CDFILIAL"});
  // Starts as null, not as an empty text, so that the condition above falls back to the column
  // itself.
  qryFilial.ParamByName("P_CDFILIAL").Clear();
  qryFilial.AddField(frm::TADOIBStringField{f::CDFILIAL, 8, "Código", true});
  qryFilial.AddField(frm::TADOIBStringField{f::NMFILIAL, 30, "Nome", true});

  FatAjuste::DeclareQuery(adqFatAjuste);
  // Can be taken only after DeclareQuery, which adds this field to the query. It is the internal
  // code; the user types and sees SGFATPRECO.
  adqFatAjusteCDFATPRECO = &adqFatAjuste.FieldByName(f::CDFATPRECO);

  dtsProduto.SetDataSet(&cdsProduto);
  // dtsPadrao feeds the items grid and dtsItens the formula box. Both stand on cdsItens, so the
  // box follows the grid's current row.
  dtsPadrao.SetDataSet(&cdsItens);
  dtsItens.SetDataSet(&cdsItens);
  dtsPesqItens.SetDataSet(&cdsPesqItens);
  dtsFilial.SetDataSet(&qryFilial);
  dtsFatAjuste.SetDataSet(&adqFatAjuste);

  // ---- server connections
  netCompPrecoProd = &frm::CreateServerConnection(
      *this, "netCompPrecoProd", contracts::rdmOpcioPrBase::kServerName,
      [this](vcl::TSocketConnection& c) { netCompPrecoProdBeforeConnect(c); });
  // The costs come from a different server than the composition, hence a second connection with
  // its own BeforeConnect handler.
  netCustos = &frm::CreateServerConnection(
      *this, "netCustos", contracts::rdmCustProd::kServerName,
      [this](vcl::TSocketConnection& c) { netCustosBeforeConnect(c); });

  // ---- tool bar and menu
  sbtCadAutomatico = &InsertToolButton<frm::TButtonFlat>("sbtCadAutomatico",
                                                         "Cadastramento Automático", "cadastro");
  sbtCadAutomatico->OnClick = [this](vcl::TObject& s) { sbtCadAutomaticoClick(s); };
  sbtCalcPrec = &InsertToolButton<vcl::TSpeedButton>("sbtCalcPrec", "Calcular Preço", "calcular");
  sbtCalcPrec->OnClick = [this](vcl::TObject& s) { sbtCalcPrecClick(s); };
  // An addition: after Fechar, set apart, so that the tool bar's own order stays as it is.
  sbtHistPreco = &Create<vcl::TSpeedButton>("sbtHistPreco");
  sbtHistPreco->SetParent(&panMenu);
  // Measured from sbtFechar, which must already be in its final place: with Left 200 and Width 25
  // the button starts at 200 + 25 + 8 = 233.
  sbtHistPreco->SetBounds(sbtFechar.Left() + sbtFechar.Width() + 8, sbtFechar.Top(), sbtFechar.Width(),
                          sbtFechar.Height());
  sbtHistPreco->SetHint("Histórico de Preços");
  sbtHistPreco->SetShowHint(true);
  sbtHistPreco->SetFlat(true);
  sbtHistPreco->SetGlyph(glifo_historico());
  // The button and mnuHistPreco call the same handler and both start disabled, so code that
  // enables one has to enable the other.
  sbtHistPreco->SetEnabled(false);
  sbtHistPreco->OnClick = [this](vcl::TObject& s) { sbtHistPrecoClick(s); };
  sbtImprimir.SetEnabled(false);
  mnuListagem.SetEnabled(false);

  N1 = &mnuManutencao.Add("N1", "-");
  // The letters after the ampersands (d, P, F, H, l) differ among the items added here; a new
  // caption needs another free letter.
  mnuCadAuto = &mnuManutencao.Add("mnuCadAuto", "Ca&dastramento Automático");
  mnuCadAuto->SetShortCut(vcl::ShortCut('A', vcl::ssCtrl));
  mnuCadAuto->OnClick = [this](vcl::TObject& s) { mnuCadAutoClick(s); };
  mnuCalcPrec = &mnuManutencao.Add("mnuCalcPrec", "Calcular &Preço");
  mnuCalcPrec->SetShortCut(vcl::ShortCut('R', vcl::ssCtrl));
  mnuCalcPrec->OnClick = [this](vcl::TObject& s) { sbtCalcPrecClick(s); };
  mnuFormCalcPrec = &mnuManutencao.Add("mnuFormCalcPrec", "&Fórmula de Cálculo do Preço");
  // The 0 means no Ctrl, Alt or Shift: the function key alone opens the formula editor.
  mnuFormCalcPrec->SetShortCut(vcl::ShortCut(kTeclaFormula, 0));
  mnuFormCalcPrec->SetEnabled(false);
  mnuFormCalcPrec->OnClick = [this](vcl::TObject& s) { sbtFormCalcPrecClick(s); };
  mnuHistPreco = &mnuManutencao.Add("mnuHistPreco", "&Histórico de Preços");
  mnuHistPreco->SetShortCut(vcl::ShortCut('H', vcl::ssCtrl));
  mnuHistPreco->SetEnabled(false);
  mnuHistPreco->OnClick = [this](vcl::TObject& s) { sbtHistPrecoClick(s); };
  mnuCalcRealizados = &mnuManutencao.Add("mnuCalcRealizados", "Cálculos Rea&lizados");
  mnuCalcRealizados->SetShortCut(vcl::ShortCut(kTeclaCalcRealizados, 0));
  mnuCalcRealizados->OnClick = [this](vcl::TObject& s) { mnuCalcRealizadosClick(s); };
  // The key hints are read back from the menu items, so a changed shortcut shows on its button
  // too. This has to follow the SetShortCut calls.
  sbtHistPreco->SetKeyHint(vcl::ShortCutToText(mnuHistPreco->ShortCut()));
  sbtCadAutomatico->SetKeyHint(vcl::ShortCutToText(mnuCadAuto->ShortCut()));
  sbtCalcPrec->SetKeyHint(vcl::ShortCutToText(mnuCalcPrec->ShortCut()));

  // ---- filter panel
  panFiltro = &frm::CreateAligned<vcl::TPanel>(*this, this, "panFiltro", vcl::TAlign::alTop, 84);
  panFiltro->SetTabOrder(0);
  panFiltro->OnEnter = [this](vcl::TObject& s) { panFiltroEnter(s); };
  // Fires when the focus leaves the panel as a whole; moving from one box to another inside it
  // runs only the boxes' own exit handlers.
  panFiltro->OnExit = [this](vcl::TObject& s) { panFiltroExit(s); };

  lblFilial = &frm::CreateLabel(*this, panFiltro, "lblFilial", "Filial", 8, 10, 100);
  SetBold(*lblFilial);
  medCdFilial =
      &frm::CreateInputBox<vcl::TMaskEdit>(*this, panFiltro, "medCdFilial", 112, 6, 44, 0);
  // The mask turns letters into capitals and takes up to four letters or digits, none required:
  // ab1 is read as AB1.
  medCdFilial->SetEditMask(">aaaa;0; ");
  medCdFilial->SetMaxLength(4);
  medCdFilial->OnChange = [this](vcl::TObject& s) { medCdFilialChange(s); };
  medCdFilial->OnExit = [this](vcl::TObject& s) { medCdFilialExit(s); };
  lblFilial->SetFocusControl(medCdFilial);
  btnPesqFilial = &frm::CreateSearchButton(*this, panFiltro, "btnPesqFilial", 158, 6, *medCdFilial,
                                           "Filial", dtsFilial, "Não há filial cadastrada.");
  btnPesqFilial->OnBeforePesq = [this](vcl::TObject& s) { btnPesqFilialBeforePesq(s); };
  btnPesqFilial->OnAfterPesq = [this](vcl::TObject& s) { btnPesqFilialAfterPesq(s); };
  edtNmFilial = &frm::CreateNameBox(*this, panFiltro, "edtNmFilial", 182, 6, 260);

  Label2 = &frm::CreateLabel(*this, panFiltro, "Label2", "Fator de Ajuste", 8, 34, 100);
  SetBold(*Label2);
  medCdFatAjuste =
      &frm::CreateInputBox<vcl::TMaskEdit>(*this, panFiltro, "medCdFatAjuste", 112, 30, 44, 1);
  // The factor handlers use the rule object made by CreateFatAjuste, which must therefore exist
  // before this box can change or lose the focus.
  medCdFatAjuste->OnChange = [this](vcl::TObject& s) { medCdFatAjusteChange(s); };
  medCdFatAjuste->OnExit = [this](vcl::TObject& s) { medCdFatAjusteExit(s); };
  Label2->SetFocusControl(medCdFatAjuste);
  btpPesqFatAjuste = &frm::CreateSearchButton(*this, panFiltro, "btpPesqFatAjuste", 158, 30,
                                              *medCdFatAjuste, "Fator de Ajuste", dtsFatAjuste,
                                              "Não há Fator de Ajuste cadastrado.");
  // The check on leaving the box narrows adqFatAjuste to the typed factor; this handler lifts that
  // filter so the search lists them all.
  btpPesqFatAjuste->OnBeforePesq = [this](vcl::TObject& s) { btpPesqFatAjusteBeforePesq(s); };
  btpPesqFatAjuste->OnAfterPesq = [this](vcl::TObject& s) { btpPesqFatAjusteAfterPesq(s); };
  edtNmFatAjuste = &frm::CreateNameBox(*this, panFiltro, "edtNmFatAjuste", 182, 30, 260);

  lblTipoCusto = &frm::CreateLabel(*this, panFiltro, "lblTipoCusto", "Tipo Custo:", 8, 58, 100);
  SetBold(*lblTipoCusto);
  cbbTipoCust =
      &frm::CreateInputBox<vcl::TComboBox>(*this, panFiltro, "cbbTipoCust", 112, 54, 180, 2);
  // The user can only pick from the list, never type a cost type of their own.
  cbbTipoCust->SetStyle(vcl::TComboBoxStyle::csDropDownList);
  cbbTipoCust->OnChange = [this](vcl::TObject& s) { cbbTipoCustChange(s); };
  lblTipoCusto->SetFocusControl(cbbTipoCust);

  // ---- product grid (the base form's), its splitter, the items grid
  dbgPadrao.SetDataSource(&dtsProduto);
  dbgPadrao.SetAlign(vcl::TAlign::alTop);
  dbgPadrao.SetHeight(180);
  dbgPadrao.SetTabOrder(1);
  frm::SetListOptions(dbgPadrao);
  AddGridColumn(dbgPadrao, f::CDARVPROD, "Código ", 84);
  AddGridColumn(dbgPadrao, f::CDPRODUTO, "Código", 64).SetVisible(false);
  AddGridColumn(dbgPadrao, f::NMPRODUTO, "Nome", 319);
  dbgPadrao.OnEnter = [this](vcl::TObject& s) { dbgPadraoEnter(s); };

  // The splitter, the formula panel and the items grid must share the product grid's parent,
  // because alignment divides the space among siblings.
  vcl::TWinControl* area = dbgPadrao.Parent();
  Splitter1 = &frm::CreateAligned<vcl::TSplitter>(*this, area, "Splitter1", vcl::TAlign::alTop, 3);
  Panel1 = &frm::CreateAligned<vcl::TPanel>(*this, area, "Panel1", vcl::TAlign::alBottom, 48);
  Panel1->SetTabOrder(3);
  // Takes what the others leave: in an area 400 high, 400 - 180 - 3 - 48 = 169 at first, changing
  // as the splitter moves.
  dbgItens = &frm::CreateAligned<vcl::TDBGrid>(*this, area, "dbgItens", vcl::TAlign::alClient);
  // Set explicitly because Panel1 is created first; the Tab key should still reach the items
  // before the formula.
  dbgItens->SetTabOrder(2);
  dbgItens->SetDataSource(&dtsPadrao);
  // dgCancelOnExit drops an inserted row left untouched when the focus leaves the grid, which also
  // runs cdsItensAfterCancel. dgConfirmDelete makes the grid ask before its own Ctrl+Del deletion.
  dbgItens->SetOptions(vcl::dgEditing | vcl::dgTitles | vcl::dgColumnResize | vcl::dgColLines |
                       vcl::dgRowLines | vcl::dgTabs | vcl::dgAlwaysShowSelection |
                       vcl::dgConfirmDelete | vcl::dgCancelOnExit);
  dbgItens->SetBorderNone(true);
  dbgItens->SetColor(vcl::clInfoBk);
  AddGridColumn(*dbgItens, f::CDITFORPRECO, "Código", 40);
  AddGridColumn(*dbgItens, f::NMITFORPRECO, "Nome", 286);
  AddGridColumn(*dbgItens, f::VRPEFORMPREC, "Percentual", 62).Title().Alignment =
      vcl::TAlignment::taRightJustify;
  // Checks the code as soon as its column is left and fills in the name. An empty code passes here
  // and is refused only by cdsItensBeforePost.
  dbgItens->OnColExit = [this](vcl::TObject& s) { dbgItensColExit(s); };
  dbgItens->OnEditButtonClick = [this](vcl::TObject& s) { dbgItensEditButtonClick(s); };
  dbgItens->OnEnter = [this](vcl::TObject& s) { dbgItensEnter(s); };
  // The items grid shares the key handler named after the product grid; it discards every key
  // typed in the name column.
  dbgItens->OnKeyPress = [this](vcl::TObject& s, char& k) { dbgPadraoKeyPress(s, k); };
  // The key is passed on by reference, so the handler can consume it by setting it to 0.
  dbgItens->OnKeyDown = [this](vcl::TObject& s, vcl::Word& k, vcl::TShiftState sh) {
    dbgPadraoKeyDown(s, k, sh);
  };

  label1 = &frm::CreateLabel(*this, Panel1, "label1", "Fórmula de Cálculo do Preço", 8, 4, 200);
  SetBold(*label1);
  // More than a display: cdsItensBeforeInsert copies its text into new rows, and sbtExcluirClick
  // asks for the formula warning only when it is not empty.
  dbeDsFrmCalcPrec = &frm::CreateShownField(*this, Panel1, "dbeDsFrmCalcPrec", 8, 20, 560, dtsItens,
                                            f::DSFORMCALCPRECO);
  sbtFormCalcPrec =
      &frm::CreateControl<frm::TButtonFlat>(*this, Panel1, "sbtFormCalcPrec", 572, 20, 23, 22);
  frm::SetHintedIcon(*sbtFormCalcPrec, "Fórmula de Cálculo do Preço", "formula");
  // Starts disabled like mnuFormCalcPrec, which leads to the same handler.
  sbtFormCalcPrec->SetEnabled(false);
  sbtFormCalcPrec->SetKeyHint(vcl::ShortCutToText(mnuFormCalcPrec->ShortCut()));
  sbtFormCalcPrec->OnClick = [this](vcl::TObject& s) { sbtFormCalcPrecClick(s); };

  dbtNome.SetDataSource(&dtsProduto);
  dbtNome.SetDataField(f::NMPRODUTO);
}

}  // namespace Cli_ped05906
