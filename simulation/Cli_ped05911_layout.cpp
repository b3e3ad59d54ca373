// The Cli_ped05911 screen's controls, data set, message table and handler wiring.

#include "contracts/PacketFields.h"
#include "framework/LayoutHelpers.h"
#include "simulation/Cli_ped05911.h"

namespace Cli_ped05911 {

namespace f = contracts::fields;
using frm::AddDataField;
using frm::AddGridColumn;
using vcl::TFieldType;

// Builds the review screen's window, message table, data set, side buttons, filters, totals and
// grid in one pass. Rows travel from cdsSimulacao through dtsSimulacao to dbgPadrao, and user
// actions travel back through lambdas that capture the form and call its handlers. The component
// and field pointers and titulos_ are filled here, so this has to run once, before anything reads
// them. Labels whose text depends on the rows start empty.
void TfrmSimulaCalcPreco::layout() {
  frm::IdentifyScreen(*this, "frmSimulaCalcPreco", "Simulação do Cálculo do Preço", "PED05911",
                      "Pedhelp.hlp", 12201006);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetBounds(0, 0, 1000, 560);

  msgPadrao.SetLines({
      "Preco_Neg|Preco negativo.",
      "Div_Zero|Divisão por zero.",
      "Sem_Formula|Produto sem fórmula válida.",
      "Sem_Custo|Produto sem custo.",
      "Preco_Grande|Preço grande demais para ser gravado.",
      "Simulando|Simulando o cálculo:",
      "Interrompida|Simulação interrompida: simule novamente (F6) para poder confirmar.",
  });

  // ---- the review rows: read only, never a change log
  cdsSimulacao.SetName("cdsSimulacao");
  // The plain product code travels with the row but has no label and no entry in the grid's column
  // table below; the user sees the tree code CDARVPROD instead.
  cdsSimulacaoCDPRODUTO = &AddDataField(cdsSimulacao, f::CDPRODUTO, TFieldType::String, 10, {}, false);
  cdsSimulacaoCDARVPROD = &AddDataField(cdsSimulacao, f::CDARVPROD, TFieldType::String, 20, "Código");
  cdsSimulacaoNMPRODUTO = &AddDataField(cdsSimulacao, f::NMPRODUTO, TFieldType::String, 50, "Nome");
  cdsSimulacaoCDPRECOBASE = &AddDataField(cdsSimulacao, f::CDPRECOBASE, TFieldType::String, 2, "Base");
  // The size counts characters and so matters for the String fields only; the Float fields pass 0.
  cdsSimulacaoVRPRECOATUAL = &AddDataField(cdsSimulacao, f::VRPRECOATUAL, TFieldType::Float, 0, "Preço Atual");
  cdsSimulacaoVRPRECONOVO = &AddDataField(cdsSimulacao, f::VRPRECONOVO, TFieldType::Float, 0, "Preço Novo");
  cdsSimulacaoVRVARIACAO = &AddDataField(cdsSimulacao, f::VRVARIACAO, TFieldType::Float, 0, "Variação");
  cdsSimulacaoVRPERVARIACAO = &AddDataField(cdsSimulacao, f::VRPERVARIACAO, TFieldType::Float, 0, "Var. %");
  // A row stores one character, while its grid column below is 170 pixels wide, which leaves room
  // for a text in place of the code.
  cdsSimulacaoIDERRO = &AddDataField(cdsSimulacao, f::IDERRO, TFieldType::String, 1, "Erro");
  cdsSimulacao.SetLogChanges(false);
  dtsSimulacao.SetDataSet(&cdsSimulacao);

  // ---- side panel: wide enough for "Simular novamente"
  panMenu.SetWidth(156);
  // Places one side button. 8 on the left, 140 of button and 8 on the right make the 156 set
  // above; the tops go up by 32 (8, 40, 72, 104), which leaves 6 between buttons 26 high.
  const auto lado = [this](frm::TButtonFlat& button, int top, const char* caption, const char* hint,
                           const char* icon, const char* key) {
    button.SetParent(&panBotoes);
    button.SetBounds(8, top, 140, 26);
    button.SetCaption(caption);
    frm::SetHintedIcon(button, hint, icon);
    button.SetKeyHint(key);
  };
  // These two belong to this screen and must exist before lado dereferences them; sbtConfirma and
  // sbtFechar come from the base form and are only placed and captioned.
  sbtSimular = &Create<frm::TButtonFlat>("sbtSimular");
  sbtOrdenar = &Create<frm::TButtonFlat>("sbtOrdenar");
  lado(sbtConfirma, 8, "Confirmar", "Confirmar", "confirm", "F8");
  // The hint has to agree with kTeclaSimular, which is VK_F1 + 5, that is F6.
  lado(*sbtSimular, 40, "Simular novamente", "Simular novamente", "refresh", "F6");
  lado(*sbtOrdenar, 72, "Ordenar", "Ordenar pela coluna", "ordenar", "Ctrl+O");
  // The caption suits a simulation waiting for confirmation; Revisa fixes the mode later, and a
  // stored run offers Fechar only.
  lado(sbtFechar, 104, "Cancelar", "Cancelar", "close", "Ctrl+Q");
  sbtSimular->OnClick = [this](vcl::TObject& s) { sbtSimularClick(s); };
  sbtOrdenar->OnClick = [this](vcl::TObject& s) { sbtOrdenarClick(s); };
  // Unlike FormClose and FormKeyDown, FormCloseQuery overrides nothing, so it runs only because it
  // is assigned here. The flag goes by reference so that the handler can refuse the close.
  OnCloseQuery = [this](vcl::TObject& s, bool& can) { FormCloseQuery(s, can); };

  // ---- the filters
  panFiltro =
      &frm::CreateAligned<vcl::TPanel>(*this, &grbDadosRel, "panFiltro", vcl::TAlign::alTop, 34);
  panFiltro->SetBevelOuter(vcl::TBevelCut::bvNone);
  panFiltro->SetTabOrder(1);
  lblVariacao = &frm::CreateLabel(*this, panFiltro, "lblVariacao", "Variação acima de", 8, 10, 116);
  nedVariacao = &frm::CreateInputBox<frm::TNumberEdit>(*this, panFiltro, "nedVariacao", 128, 6, 64, 0);
  nedVariacao->SetDecimals(2);
  nedVariacao->SetThousandSeparator(false);
  nedVariacao->SetText("");
  nedVariacao->OnExit = [this](vcl::TObject& s) { nedVariacaoExit(s); };
  // The key goes by reference, so the handler can set it to 0 to keep the control from processing
  // it further.
  nedVariacao->OnKeyDown = [this](vcl::TObject& s, vcl::Word& k, vcl::TShiftState sh) {
    nedVariacaoKeyDown(s, k, sh);
  };
  lblVariacao->SetFocusControl(nedVariacao);
  lblPercento = &frm::CreateLabel(*this, panFiltro, "lblPercento", "%", 196, 10, 16);
  chkFalhas = &frm::CreateControl<vcl::TCheckBox>(*this, panFiltro, "chkFalhas", 224, 8, 140, 19);
  chkFalhas->SetCaption("Somente falhas");
  chkFalhas->SetTabOrder(1);
  chkFalhas->OnClick = [this](vcl::TObject& s) { chkFalhasClick(s); };
  lblLinhas = &frm::CreateLabel(*this, panFiltro, "lblLinhas", "", 380, 10, 250);

  // ---- the totals, the order, the progress of a new simulation
  panTotais =
      &frm::CreateAligned<vcl::TPanel>(*this, &grbDadosRel, "panTotais", vcl::TAlign::alBottom, 64);
  panTotais->SetBevelOuter(vcl::TBevelCut::bvNone);
  // Neighbours on a row are 4 pixels apart: this label ends at 8 + 150 = 158 and the next starts
  // at 162. Widening one means moving those to its right.
  lblTotProdutos = &frm::CreateLabel(*this, panTotais, "lblTotProdutos", "", 8, 6, 150);
  lblTotPrecos = &frm::CreateLabel(*this, panTotais, "lblTotPrecos", "", 162, 6, 150);
  lblTotFalhas = &frm::CreateLabel(*this, panTotais, "lblTotFalhas", "", 316, 6, 150);
  lblOrdem = &frm::CreateLabel(*this, panTotais, "lblOrdem", "", 470, 6, 340);
  lblTotMedia = &frm::CreateLabel(*this, panTotais, "lblTotMedia", "", 8, 24, 220);
  lblTotAlta = &frm::CreateLabel(*this, panTotais, "lblTotAlta", "", 232, 24, 290);
  lblTotBaixa = &frm::CreateLabel(*this, panTotais, "lblTotBaixa", "", 526, 24, 290);
  lblProgresso = &frm::CreateLabel(*this, panTotais, "lblProgresso", "", 8, 44, 800);
  frm::SetBold(*lblProgresso);
  // Its row at 44 stays reserved within the panel's height of 64, so nothing moves when the label
  // is shown.
  lblProgresso->SetVisible(false);

  // ---- the review: the size of the change first, rises and falls drawn apart
  dbgPadrao =
      &frm::CreateAligned<vcl::TDBGrid>(*this, &grbDadosRel, "dbgPadrao", vcl::TAlign::alClient);
  // The grid is created after the filter panel but comes first in the tab order; panFiltro has 1.
  dbgPadrao->SetTabOrder(0);
  dbgPadrao->SetDataSource(&dtsSimulacao);
  frm::SetListOptions(*dbgPadrao);
  dbgPadrao->SetColor(vcl::clInfoBk);
  const struct {
    const char* field;
    const char* title;
    int width;
  } colunas[] = {
      {f::CDARVPROD, "Código", 90},         {f::NMPRODUTO, "Nome", 180},
      {f::CDPRECOBASE, "Base", 40},         {f::VRPRECOATUAL, "Preço Atual", 84},
      {f::VRPRECONOVO, "Preço Novo", 84},   {f::VRVARIACAO, "Variação", 88},
      {f::VRPERVARIACAO, "Var. %", 84},     {f::IDERRO, "Erro", 170},
  };
  for (const auto& c : colunas) {
    // Both lists grow in the same step, so titulos_[i] is the title of grid column i. A column
    // added elsewhere would break that match.
    AddGridColumn(*dbgPadrao, c.field, c.title, c.width);
    titulos_.emplace_back(c.title);
  }
  // Indexes count from 0 in the table above: 3 to 6 are Preço Atual, Preço Novo, Variação and Var.
  // %. Inserting a column before them shifts this range.
  for (int c = 3; c <= 6; ++c) dbgPadrao->Columns(c).Title().Alignment = vcl::TAlignment::taRightJustify;
  dbgPadrao->OnTitleClick = [this](vcl::TColumn& c) { dbgPadraoTitleClick(c); };
  dbgPadrao->OnDrawColumnCell = [this](vcl::TObject& s, const vcl::TRect& r, int col,
                                       vcl::TColumn& c, vcl::TGridDrawState st) {
    dbgPadraoDrawColumnCell(s, r, col, c, st);
  };
  SetActiveControl(dbgPadrao);
}

}  // namespace Cli_ped05911
