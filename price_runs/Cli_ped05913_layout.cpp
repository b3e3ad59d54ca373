// The Cli_ped05913 screen's controls, data set, menu and handler wiring.

#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/LayoutHelpers.h"
#include "price_runs/Cli_ped05913.h"

namespace Cli_ped05913 {

namespace f = contracts::fields;
using frm::AddDataField;
using frm::AddGridColumn;
using vcl::TFieldType;

namespace {

// Windows numbers the function keys consecutively, so F5 is four past F1: 0x70 + 4 = 0x74.
constexpr vcl::Word kF5 = vcl::VK_F1 + 4;

}  // namespace

// Builds the screen from the inside out: data set and fields, connection, buttons, menu, then the
// footer and the grid. The pointer members in the header are null until this has run, so nothing
// may use them earlier. The order matters where a step reads an earlier one, as the key hints read
// the menu's shortcuts.
void TfrmCalcRealizados::layout() {
  frm::IdentifyScreen(*this, "frmCalcRealizados", "Cálculos Realizados", "PED05913", "Pedhelp.hlp",
                      12201008);
  // A dialog border cannot be resized, which is what lets the controls below use fixed pixel
  // positions and widths.
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  // Only the width and height count here: poMainFormCenter works out the left and top when the
  // form is shown.
  SetBounds(0, 0, 1010, 520);

  // ---- the journal's entries, read only
  cdsCalculos.SetName("cdsCalculos");
  // Size 0 goes with the types that have no length. The five fields given an empty title and false
  // are exactly those without a column in the grid below; code can still read them through their
  // members.
  cdsCalculosNRCALCPRECO = &AddDataField(cdsCalculos, f::NRCALCPRECO, TFieldType::Integer, 0, "Nº");
  cdsCalculosIDCALCPRECO = &AddDataField(cdsCalculos, f::IDCALCPRECO, TFieldType::String, 1, "Tipo");
  cdsCalculosDTINICALC = &AddDataField(cdsCalculos, f::DTINICALC, TFieldType::Date, 0, "Data e Hora");
  cdsCalculosDTFIMCALC = &AddDataField(cdsCalculos, f::DTFIMCALC, TFieldType::Date, 0, {}, false);
  cdsCalculosCDOPERADOR = &AddDataField(cdsCalculos, f::CDOPERADOR, TFieldType::String, 10, "Operador");
  cdsCalculosCDFILIAL = &AddDataField(cdsCalculos, f::CDFILIAL, TFieldType::String, 4, "Filial");
  cdsCalculosCDFATPRECO = &AddDataField(cdsCalculos, f::CDFATPRECO, TFieldType::String, 3, "Fator");
  cdsCalculosCDTIPOCUSTO = &AddDataField(cdsCalculos, f::CDTIPOCUSTO, TFieldType::String, 2, {}, false);
  cdsCalculosDSLISTAPRECOBASE =
      &AddDataField(cdsCalculos, f::DSLISTAPRECOBASE, TFieldType::String, 255, {}, false);
  cdsCalculosDTVALIPREBASE = &AddDataField(cdsCalculos, f::DTVALIPREBASE, TFieldType::Date, 0, "Validade");
  cdsCalculosQTPRODMARC = &AddDataField(cdsCalculos, f::QTPRODMARC, TFieldType::Integer, 0, "Produtos");
  cdsCalculosQTPRECOGRAV = &AddDataField(cdsCalculos, f::QTPRECOGRAV, TFieldType::Integer, 0, "Preços");
  cdsCalculosQTPRODFALHA = &AddDataField(cdsCalculos, f::QTPRODFALHA, TFieldType::Integer, 0, "Falhas");
  cdsCalculosNRCALCESTORNADO =
      &AddDataField(cdsCalculos, f::NRCALCESTORNADO, TFieldType::Integer, 0, {}, false);
  cdsCalculosNRCALCESTORNO = &AddDataField(cdsCalculos, f::NRCALCESTORNO, TFieldType::Integer, 0, "Situação");
  cdsCalculosDSCALCPRECO = &AddDataField(cdsCalculos, f::DSCALCPRECO, TFieldType::String, 255, {}, false);
  // Without a change log the data set keeps no record of edits to undo or to send back, which a
  // read-only list does not need.
  cdsCalculos.SetLogChanges(false);
  // Fires whenever the current record changes, loading included, so the handler must cope with an
  // empty data set.
  cdsCalculos.AfterScroll = [this](vcl::TDataSet& d) { cdsCalculosAfterScroll(d); };
  dtsCalculos.SetDataSet(&cdsCalculos);

  netCalcRealizados = &frm::CreateServerConnection(
      *this, "netCalcRealizados", contracts::rdmOpcioPrBase::kServerName,
      [this](vcl::TSocketConnection& c) { netCalcRealizadosBeforeConnect(c); });

  // ---- side panel and menu: each command with its key
  sbtConfirma.SetVisible(false);
  sbtPrecos = &Create<frm::TButtonFlat>("sbtPrecos");
  sbtEstornar = &Create<frm::TButtonFlat>("sbtEstornar");
  sbtAtualizar = &Create<frm::TButtonFlat>("sbtAtualizar");
  // Gives a button its place in the side panel. Tops go up by 32 and buttons are 26 high, so 6
  // pixels stay free between them; a new button at the end would take top 136.
  const auto lado = [this](frm::TButtonFlat& button, int top, const char* caption, const char* hint,
                           const char* icon) {
    button.SetParent(&panBotoes);
    button.SetBounds(8, top, 96, 26);
    button.SetCaption(caption);
    frm::SetHintedIcon(button, hint, icon);
  };
  lado(*sbtPrecos, 8, "Preços", "Preços do cálculo", "find");
  lado(*sbtEstornar, 40, "Estornar", "Estornar o cálculo", "cancel");
  lado(*sbtAtualizar, 72, "Atualizar", "Atualizar", "refresh");
  // This button is inherited, so it is only placed and labelled here; its click is not wired in
  // this method.
  lado(sbtFechar, 104, "Fechar", "Fechar", "close");
  sbtPrecos->OnClick = [this](vcl::TObject& s) { sbtPrecosClick(s); };
  sbtEstornar->OnClick = [this](vcl::TObject& s) { sbtEstornarClick(s); };
  sbtAtualizar->OnClick = [this](vcl::TObject& s) { sbtAtualizarClick(s); };

  mnuPrincipal = &Create<vcl::TMainMenu>("mnuPrincipal");
  mnuOperacao = &mnuPrincipal->Add("mnuOperacao", "&Operação");
  mnuPrecos = &mnuOperacao->Add("mnuPrecos", "&Preços do Cálculo");
  mnuPrecos->SetShortCut(vcl::ShortCut(vcl::VK_RETURN, 0));
  // Menu items click the button instead of calling the handler, so key, menu and mouse share one
  // path.
  mnuPrecos->OnClick = [this](vcl::TObject&) { sbtPrecos->Click(); };
  mnuEstornar = &mnuOperacao->Add("mnuEstornar", "&Estornar");
  // Letter keys are named by their uppercase character: 'E' is 0x45, while 'e' would be 0x65, the
  // numeric keypad's 5.
  mnuEstornar->SetShortCut(vcl::ShortCut('E', vcl::ssCtrl));
  mnuEstornar->OnClick = [this](vcl::TObject&) { sbtEstornar->Click(); };
  mnuAtualizar = &mnuOperacao->Add("mnuAtualizar", "&Atualizar");
  mnuAtualizar->SetShortCut(vcl::ShortCut(kF5, 0));
  mnuAtualizar->OnClick = [this](vcl::TObject&) { sbtAtualizar->Click(); };
  mnuOperacao->Add("N1", "-");
  mnuFechar = &mnuOperacao->Add("mnuFechar", "&Fechar");
  mnuFechar->SetShortCut(vcl::ShortCut('Q', vcl::ssCtrl));
  mnuFechar->OnClick = [this](vcl::TObject&) { sbtFechar.Click(); };
  SetMenu(mnuPrincipal);
  // The hints are read from the menu items, so this must follow every SetShortCut; changing a key
  // there changes its hint too.
  sbtPrecos->SetKeyHint(vcl::ShortCutToText(mnuPrecos->ShortCut()));
  sbtEstornar->SetKeyHint(vcl::ShortCutToText(mnuEstornar->ShortCut()));
  sbtAtualizar->SetKeyHint(vcl::ShortCutToText(mnuAtualizar->ShortCut()));
  sbtFechar.SetKeyHint(vcl::ShortCutToText(mnuFechar->ShortCut()));

  // ---- below the list: how many, and why the current entry cannot be taken back
  panRodape =
      &frm::CreateAligned<vcl::TPanel>(*this, &grbDadosRel, "panRodape", vcl::TAlign::alBottom, 44);
  panRodape->SetBevelOuter(vcl::TBevelCut::bvNone);
  // Both labels start empty, on two rows (tops 4 and 22) of the 44-pixel strip; their texts are
  // set at run time.
  lblLinhas = &frm::CreateLabel(*this, panRodape, "lblLinhas", "", 8, 4, 840);
  lblMotivo = &frm::CreateLabel(*this, panRodape, "lblMotivo", "", 8, 22, 840);

  // ---- the entries, newest first
  dbgPadrao =
      &frm::CreateAligned<vcl::TDBGrid>(*this, &grbDadosRel, "dbgPadrao", vcl::TAlign::alClient);
  dbgPadrao->SetTabOrder(0);
  dbgPadrao->SetDataSource(&dtsCalculos);
  frm::SetListOptions(*dbgPadrao);
  dbgPadrao->SetColor(vcl::clInfoBk);
  // Column order is set here, independently of the field order above. The widths add up to 862 of
  // the form's 1010 pixels, and the rest has to hold the side panel, borders and scroll bar, so
  // widening one column means narrowing another.
  const struct {
    const char* field;
    const char* title;
    int width;
    bool direita;
  } colunas[] = {
      {f::NRCALCPRECO, "Nº", 44, true},          {f::DTINICALC, "Data e Hora", 112, false},
      {f::IDCALCPRECO, "Tipo", 66, false},       {f::CDOPERADOR, "Operador", 80, false},
      {f::CDFILIAL, "Filial", 50, false},        {f::CDFATPRECO, "Fator", 44, false},
      {f::DTVALIPREBASE, "Validade", 76, false}, {f::QTPRODMARC, "Produtos", 64, true},
      {f::QTPRECOGRAV, "Preços", 56, true},      {f::QTPRODFALHA, "Falhas", 50, true},
      {f::NRCALCESTORNO, "Situação", 220, false},
  };
  for (const auto& c : colunas) {
    vcl::TColumn& coluna = AddGridColumn(*dbgPadrao, c.field, c.title, c.width);
    // This aligns the title only, to sit over right-aligned numbers; the cells' own alignment is
    // not touched.
    if (c.direita) coluna.Title().Alignment = vcl::TAlignment::taRightJustify;
  }
  dbgPadrao->OnDblClick = [this](vcl::TObject& s) { dbgPadraoDblClick(s); };
  // Runs for every visible cell at each repaint, so the handler must be quick and must not move
  // the data set's current record.
  dbgPadrao->OnDrawColumnCell = [this](vcl::TObject& s, const vcl::TRect& r, int col,
                                       vcl::TColumn& c, vcl::TGridDrawState st) {
    dbgPadraoDrawColumnCell(s, r, col, c, st);
  };
  // Focus starts in the list, so the arrow keys move through the entries at once.
  SetActiveControl(dbgPadrao);
}

}  // namespace Cli_ped05913
