#include "error_report/Cli_ped05910.h"

#include "contracts/PacketFields.h"
#include "framework/BusyCursor.h"
#include "platform/FormatFloat.h"
#include "unit/UnitState.h"

namespace Cli_ped05910 {

namespace f = contracts::fields;

TfrmPrecoNegativo* frmPrecoNegativo = nullptr;
bool boStCriado = false;
vcl::Variant oleErro;

void CriaErros(const vcl::Variant& erros) {
  const frm::BusyCursor cursor;
  TfrmPrecoNegativo& form = unit::UnitWindow(frmPrecoNegativo, boStCriado);
  oleErro = erros;
  cursor.ShowModal(form);
}

void Initialization() { boStCriado = false; }

void Finalization() {
  unit::ReleaseUnitWindow(frmPrecoNegativo);
  unit::ReleaseUnitState(boStCriado, oleErro);
}

TfrmPrecoNegativo::TfrmPrecoNegativo(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) { layout(); }

TfrmPrecoNegativo::~TfrmPrecoNegativo() {
  unit::ForgetUnitWindow(frmPrecoNegativo, this, &boStCriado);
}

void TfrmPrecoNegativo::FormActivate(vcl::TObject& /*Sender*/) {
  // A packet without one of the fields fails here with the data set's own error.
  cdsErro.SetData(oleErro);
}

void TfrmPrecoNegativo::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmRotiGeral::FormClose(Sender, Action);
  if (cdsErro.Active()) cdsErro.EmptyDataSet();
  boStCriado = false;
}

void TfrmPrecoNegativo::DBGrid1DrawColumnCell(vcl::TObject& /*Sender*/, const vcl::TRect& Rect,
                                              int /*DataCol*/, vcl::TColumn& Column,
                                              vcl::TGridDrawState State) {
  vcl::TCanvas& canvas = DBGrid1->Canvas();
  // The colours the grid gives the cell: its background, or the highlight on the selected row.
  if ((State & vcl::gdSelected) != 0) {
    canvas.Brush.Color = vcl::clHighlight;
    canvas.Font.Color = vcl::clHighlightText;
  }
  canvas.FillRect(Rect);
  vcl::TField* field = Column.Field();
  std::string texto = field != nullptr ? field->DisplayText() : std::string();
  int esquerda = 2;
  if (field == cdsErroVRITEPREBASE && !field->IsNull()) {
    texto = vcl::FormatFloat("###0.00", field->AsFloat());
    esquerda = Column.Width() - canvas.TextWidth(texto) - 2;
  } else if (field == cdsErroIDERRO) {
    // The reasons the report knows; any other letter is shown as it stands.
    const std::string erro = field->AsString();
    if (erro == "N") texto = msgPadrao.Msg("Preco_Neg");
    if (erro == "Z") texto = msgPadrao.Msg("Div_Zero");
    if (erro == "F") texto = msgPadrao.Msg("Sem_Formula");
    if (erro == "C") texto = msgPadrao.Msg("Sem_Custo");
    if (erro == "G") texto = msgPadrao.Msg("Preco_Grande");
  }
  canvas.TextOut(Rect.Left + esquerda, Rect.Top + 2, texto);
}

}  // namespace Cli_ped05910
