// The product list of the price calculation: marks, the marked set, the value boxes of the
// current row, the owner drawing and the find button.

#include "calculation/Cli_ped05908.h"
#include "contracts/PacketFields.h"
#include "platform/EditMask.h"

namespace Cli_ped05908 {

namespace f = contracts::fields;

// ---- marking ---------------------------------------------------------------------------------

void TfrmCalcPrecProd::alterna_marca() {
  vcl::TClientDataSet& ds = lista();
  if (!ds.Active() || ds.IsEmpty()) return;
  vcl::TField& marca = *campos(ds).marca;
  ds.Edit();
  marca.SetAsString(marca.AsString() == "S" ? "N" : "S");
  ds.Post();
}

void TfrmCalcPrecProd::dbgPadraoDblClick(vcl::TObject& /*Sender*/) { alterna_marca(); }

void TfrmCalcPrecProd::dbgPadraoKeyDown(vcl::TObject& Sender, vcl::Word& Key,
                                        vcl::TShiftState Shift) {
  if (Key == vcl::VK_SPACE) {
    alterna_marca();
    return;
  }
  // The keyboard's way to the mark column's title and to the find button.
  if (Key == 'A' && Shift == vcl::ssCtrl) {
    Key = 0;
    if (Consiste::IndiceCol(*dbgPadrao, f::IDMARCADO) >= 0) {
      dbgPadraoTitleClick(dbgPadrao->Columns(Consiste::IndiceCol(*dbgPadrao, f::IDMARCADO)));
    }
  } else if (Key == 'F' && Shift == vcl::ssCtrl) {
    Key = 0;
    sbtProcurarClick(Sender);
  }
}

void TfrmCalcPrecProd::cdsProd_CalcAfterPost(vcl::TDataSet& DataSet) {
  const Campos c = campos(DataSet);
  if (klMarcados == nullptr) return;
  if (c.marca->AsString() == "S") {
    klMarcados->Add(c.produto->AsString(), 0);
  } else {
    klMarcados->Remove(c.produto->AsString());
  }
}

void TfrmCalcPrecProd::cdsProd_CalcAfterOpen(vcl::TDataSet& /*DataSet*/) {
  if (klMarcados != nullptr) klMarcados->Clear();
  habilita_historico();
}

void TfrmCalcPrecProd::cdsProd_CalcAfterScroll(vcl::TDataSet& DataSet) {
  // While the bound controls are suspended (a walk over the list) the boxes wait for its end.
  if (!DataSet.ControlsDisabled()) mostra_valores();
}

void TfrmCalcPrecProd::mostra_valores() {
  vcl::TClientDataSet& ds = lista();
  if (!ds.Active()) return;
  const Campos c = campos(ds);
  nedCustoA->SetNumber(c.custo_atual->AsFloat());
  nedCustoM->SetNumber(c.custo_medio->AsFloat());
  nedPreco->SetNumber(c.preco->AsFloat());
}

void TfrmCalcPrecProd::dbgPadraoTitleClick(vcl::TColumn& Column) {
  if (Column.FieldName() != f::IDMARCADO) return;
  vcl::TClientDataSet& ds = lista();
  // No list loaded: nothing to mark (walking a closed list would only raise).
  if (!ds.Active()) return;
  // The boxes show the current row again once the grid has heard of the walk.
  const vcl::ScopeExit mostra_ao_fim([this] { mostra_valores(); });
  const vcl::TControlsDisabled parados(ds);
  const bool desmarca = klMarcados != nullptr && klMarcados->Count() > 0;
  const char* chave = desmarca ? "DESMARCA_CONTA" : "MARCA_CONTA";
  if (msgPadrao.ShowMsg(chave, vcl::TMsgDlgType::mtConfirmation, vcl::mbYes | vcl::mbNo, 0) !=
      static_cast<int>(vcl::TModalResult::mrYes)) {
    return;
  }
  Repaint();
  if (!desmarca && klMarcados != nullptr) klMarcados->Reserve(static_cast<std::size_t>(ds.RecordCount()));
  const Campos c = campos(ds);
  const std::string de = desmarca ? "S" : "N";
  const std::string para = desmarca ? "N" : "S";
  for (ds.First(); !ds.Eof(); ds.Next()) {
    if (c.marca->AsString() != de) continue;
    ds.Edit();
    c.marca->SetAsString(para);
    ds.Post();
  }
}

// ---- drawing ---------------------------------------------------------------------------------

void TfrmCalcPrecProd::dbgPadraoDrawColumnCell(vcl::TObject& /*Sender*/, const vcl::TRect& Rect,
                                               int /*DataCol*/, vcl::TColumn& Column,
                                               vcl::TGridDrawState State) {
  vcl::TCanvas& canvas = dbgPadrao->Canvas();
  vcl::TClientDataSet& ds = lista();
  const Campos c = campos(ds);
  canvas.Brush.Color = vcl::clInfoBk;
  canvas.FillRect(Rect);
  canvas.Font.Color = c.preco->AsFloat() < 0 ? vcl::clRed : vcl::clWindowText;
  std::string texto;
  if (Column.FieldName() == f::CDARVPROD) {
    texto = vcl::FormatMaskText(Morvala::DBPict(0), c.arvore->AsString());
  } else if (vcl::TField* field = Column.Field()) {
    texto = field->DisplayText();
  }
  if ((State & vcl::gdSelected) != 0) {
    canvas.Brush.Color = vcl::clHighlight;
    canvas.FillRect(Rect);
    canvas.Font.Color = vcl::clHighlightText;
  }
  canvas.TextOut(Rect.Left + 2, Rect.Top + 2, texto);
  if ((State & vcl::gdFocused) != 0) canvas.DrawFocusRect(Rect);
  if (ds.Active() && !ds.IsEmpty() && ds.State() == vcl::TDataSetState::dsBrowse &&
      Column.FieldName() == f::IDMARCADO) {
    Consiste::InsereImagem(canvas, Rect,
                           c.marca->AsString() == "S" ? imgCheck->Picture() : imgUnCheck->Picture(),
                           vcl::clOlive);
  }
}

// ---- find ------------------------------------------------------------------------------------

void TfrmCalcPrecProd::sbtProcurarClick(vcl::TObject& /*Sender*/) {
  vcl::TClientDataSet& ds = lista();
  if (ActiveControl() == dbgPadrao && ds.Active() && !ds.IsEmpty()) Procurar::Procura(ds);
}

}  // namespace Cli_ped05908
