// The Cli_ped05912 screen's controls, data sets, chart and handler wiring.

#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/LayoutHelpers.h"
#include "price_history/Cli_ped05912.h"

namespace Cli_ped05912 {

namespace f = contracts::fields;
using frm::AddDataField;
using frm::AddGridColumn;
using vcl::TFieldType;

// Builds the whole form once, from the constructor, so that the other methods find their data
// fields, controls and handlers in place before FormCreate connects and Mostra loads. The three
// packets get their fields here and their rows in Mostra, which also fills the empty label
// captions. Grid and chart are wired to each other in both directions: a scroll in cdsPrecos
// selects a chart point, and a change in the chart moves the grid's row, with sincronizando_
// stopping the echo. The drawing code depends on choices made here, namely the field pointers, the
// title alignments and the index of the change column.
void TfrmHistPreco::layout() {
  frm::IdentifyScreen(*this, "frmHistPreco", "Histórico de Preços", "PED05912", "Pedhelp.hlp",
                      12201007);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetBounds(0, 0, 900, 620);

  // ---- the three packets, read only
  cdsPrecos.SetName("cdsPrecos");
  // These pointers are kept because monta_grafico reads rows through their Index() and
  // texto_celula recognises a column by comparing its field with them.
  cdsPrecosCDPRECOBASE = &AddDataField(cdsPrecos, f::CDPRECOBASE, TFieldType::String, 2, "Base");
  cdsPrecosDSPRECOBASE = &AddDataField(cdsPrecos, f::DSPRECOBASE, TFieldType::String, 30, {}, false);
  cdsPrecosDTVALIPREBASE = &AddDataField(cdsPrecos, f::DTVALIPREBASE, TFieldType::Date, 0, "Validade");
  cdsPrecosVRITEPREBASE = &AddDataField(cdsPrecos, f::VRITEPREBASE, TFieldType::Float, 0, "Preço");
  cdsPrecosCDOPERADOR = &AddDataField(cdsPrecos, f::CDOPERADOR, TFieldType::String, 10, "Operador");
  cdsPrecosNRCALCPRECO = &AddDataField(cdsPrecos, f::NRCALCPRECO, TFieldType::Integer, 0, "Cálculo");
  // Its value carries a time of day as well: monta_grafico uses it to place a run's prices within
  // the day, and data_hora prints it.
  cdsPrecosDTINICALC = &AddDataField(cdsPrecos, f::DTINICALC, TFieldType::Date, 0, "Calculado em");
  cdsPrecosVRPRECOANT = &AddDataField(cdsPrecos, f::VRPRECOANT, TFieldType::Float, 0, "Preço Anterior");
  cdsPrecos.SetLogChanges(false);
  cdsPrecos.AfterScroll = [this](vcl::TDataSet& d) { cdsPrecosAfterScroll(d); };
  dtsPrecos.SetDataSet(&cdsPrecos);

  // No pointers are kept for the two cost packets; monta_grafico looks their fields up by name, so
  // a field dropped here breaks it there.
  cdsCustos.SetName("cdsCustos");
  AddDataField(cdsCustos, f::CDTIPOCUSTO, TFieldType::String, 2);
  AddDataField(cdsCustos, f::NMTIPOCUSTO, TFieldType::String, 50);
  AddDataField(cdsCustos, f::VRCUSTO, TFieldType::Float, 0);
  cdsHistCusto.SetName("cdsHistCusto");
  AddDataField(cdsHistCusto, f::NRCALCPRECO, TFieldType::Integer, 0);
  AddDataField(cdsHistCusto, f::DTINICALC, TFieldType::Date, 0);
  AddDataField(cdsHistCusto, f::DTVALIPREBASE, TFieldType::Date, 0);
  AddDataField(cdsHistCusto, f::CDTIPOCUSTO, TFieldType::String, 2);
  AddDataField(cdsHistCusto, f::VRCUSTO, TFieldType::Float, 0);

  netHistPreco = &frm::CreateServerConnection(
      *this, "netHistPreco", contracts::rdmOpcioPrBase::kServerName,
      [this](vcl::TSocketConnection& c) { netHistPrecoBeforeConnect(c); });

  // ---- side panel: reading is all there is to do here
  sbtConfirma.SetVisible(false);
  sbtFechar.SetTop(8);
  sbtFechar.SetKeyHint("Ctrl+Q");

  // ---- whose history
  panProduto =
      &frm::CreateAligned<vcl::TPanel>(*this, &grbDadosRel, "panProduto", vcl::TAlign::alTop, 46);
  panProduto->SetBevelOuter(vcl::TBevelCut::bvNone);
  lblProduto = &frm::CreateLabel(*this, panProduto, "lblProduto", "", 8, 6, 560);
  frm::SetBold(*lblProduto);
  lblFilial = &frm::CreateLabel(*this, panProduto, "lblFilial", "", 580, 6, 180);
  lblCusto = &frm::CreateLabel(*this, panProduto, "lblCusto", "", 8, 26, 460);
  lblSemPrecos = &frm::CreateLabel(*this, panProduto, "lblSemPrecos",
                                   "Nenhum preço gravado para o produto nesta filial.", 470, 26, 300);
  // Hidden until Mostra knows whether the price packet came back empty.
  lblSemPrecos->SetVisible(false);

  // ---- the chart below, with its keys
  panGrafico =
      &frm::CreateAligned<vcl::TPanel>(*this, &grbDadosRel, "panGrafico", vcl::TAlign::alBottom, 310);
  panGrafico->SetBevelOuter(vcl::TBevelCut::bvNone);
  // Tab order counts within one parent: the grid is 0 and this panel 1 in the group box, and the
  // chart is 0 inside the panel, so Tab goes from the grid to the chart.
  panGrafico->SetTabOrder(1);
  lblTeclas = &frm::CreateAligned<vcl::TLabel>(*this, panGrafico, "lblTeclas", vcl::TAlign::alBottom, 18);
  lblTeclas->SetCaption(
      "No gráfico: ← → de um ponto a outro, Home e End ao primeiro e ao último, ↑ ↓ de uma linha a outra.");
  chtHistorico = &frm::CreateAligned<vcl::TChart>(*this, panGrafico, "chtHistorico", vcl::TAlign::alClient);
  chtHistorico->SetTabOrder(0);
  chtHistorico->SetTitle("Preços e custo");
  chtHistorico->SetBottomAxisTitle("Validade");
  chtHistorico->SetLeftAxisTitle("Valor (R$)");
  chtHistorico->OnChange = [this](vcl::TObject& s) { chtHistoricoChange(s); };

  // ---- the prices, by base and validity
  dbgPadrao =
      &frm::CreateAligned<vcl::TDBGrid>(*this, &grbDadosRel, "dbgPadrao", vcl::TAlign::alClient);
  dbgPadrao->SetTabOrder(0);
  dbgPadrao->SetDataSource(&dtsPrecos);
  frm::SetListOptions(*dbgPadrao);
  dbgPadrao->SetColor(vcl::clInfoBk);
  // Wide because texto_celula writes the code and the description together here; the description
  // has no column of its own.
  AddGridColumn(*dbgPadrao, f::CDPRECOBASE, "Base", 150);
  AddGridColumn(*dbgPadrao, f::DTVALIPREBASE, "Validade", 76);
  // The title's alignment also decides the side on which dbgPadraoDrawColumnCell writes the cell
  // text.
  AddGridColumn(*dbgPadrao, f::VRITEPREBASE, "Preço", 84).Title().Alignment = vcl::TAlignment::taRightJustify;
  AddGridColumn(*dbgPadrao, f::VRPRECOANT, "Preço Anterior", 100).Title().Alignment =
      vcl::TAlignment::taRightJustify;
  // The change is drawn from the price and the one it replaced.
  vcl::TColumn& variacao = AddGridColumn(*dbgPadrao, f::VRITEPREBASE, "Var. %", 84);
  variacao.Title().Alignment = vcl::TAlignment::taRightJustify;
  // Two columns share the VRITEPREBASE field, so only the index tells them apart, and texto_celula
  // tests it before the field. A price of 11 that replaced 10 shows 11 in one and a rise of 10
  // percent in the other. A column inserted ahead of this one must be added before the index is
  // taken.
  coluna_variacao_ = variacao.Index();
  AddGridColumn(*dbgPadrao, f::NRCALCPRECO, "Cálculo", 56).Title().Alignment = vcl::TAlignment::taRightJustify;
  AddGridColumn(*dbgPadrao, f::DTINICALC, "Calculado em", 110);
  AddGridColumn(*dbgPadrao, f::CDOPERADOR, "Operador", 84);
  dbgPadrao->OnDrawColumnCell = [this](vcl::TObject& s, const vcl::TRect& r, int col,
                                       vcl::TColumn& c, vcl::TGridDrawState st) {
    dbgPadraoDrawColumnCell(s, r, col, c, st);
  };
  SetActiveControl(dbgPadrao);
}

}  // namespace Cli_ped05912
