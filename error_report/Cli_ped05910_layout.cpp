// The Cli_ped05910 screen's controls, data set, message table and handler wiring.

#include "contracts/PacketFields.h"
#include "error_report/Cli_ped05910.h"
#include "framework/LayoutHelpers.h"

namespace Cli_ped05910 {

namespace f = contracts::fields;
using vcl::TFieldType;

// Called from the constructor, so the field pointers and the grid are set before FormActivate
// loads the packet or a cell is drawn.
void TfrmPrecoNegativo::layout() {
  frm::IdentifyScreen(*this, "frmPrecoNegativo", "Aviso", "PED059010", "Pedhelp.hlp", 12201005);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetBounds(0, 0, 660, 360);
  // Reading is all there is to do here.
  sbtConfirma.SetEnabled(false);

  // Each entry is key|text, and DBGrid1DrawColumnCell asks for the text by key: an IDERRO of "Z"
  // looks up Div_Zero and shows "Divisão por zero.". A key renamed here must be renamed there too.
  msgPadrao.SetLines({
      "Preco_Neg|Preco negativo.",
      "Div_Zero|Divisão por zero.",
      "Sem_Formula|Produto sem fórmula válida.",
      "Sem_Custo|Produto sem custo.",
      "Preco_Grande|Preço grande demais para ser gravado.",
  });

  cdsErro.SetName("cdsErro");
  // This field and CDARVPROD get no grid column, yet the packet must still carry them.
  cdsErro.AddField(f::CDPRODUTO, TFieldType::String, 10);
  cdsErro.AddField(f::CDARVPROD, TFieldType::String, 20).SetDisplayLabel("Código");
  cdsErro.AddField(f::NMPRODUTO, TFieldType::String, 50).SetDisplayLabel("Produto");
  // The pointer is kept because the draw handler tells the columns apart by comparing field
  // addresses, not names.
  cdsErroVRITEPREBASE = &cdsErro.AddField(f::VRITEPREBASE, TFieldType::Float);
  cdsErroVRITEPREBASE->SetDisplayLabel("Preço");
  cdsErroIDERRO = &cdsErro.AddField(f::IDERRO, TFieldType::String, 1);
  cdsErroIDERRO->SetDisplayLabel("Erro");
  dtsErro.SetDataSet(&cdsErro);

  panMensagem =
      &frm::CreateAligned<vcl::TPanel>(*this, &grbDadosRel, "panMensagem", vcl::TAlign::alTop, 32);
  Label1 = &frm::CreateAligned<vcl::TLabel>(*this, panMensagem, "Label1", vcl::TAlign::alClient);
  Label1->SetAlignment(vcl::TTextAlignment::taCenter);
  Label1->SetCaption("Erros durante o cálculo do preço");
  frm::SetBold(*Label1);

  DBGrid1 =
      &frm::CreateAligned<vcl::TDBGrid>(*this, &grbDadosRel, "DBGrid1", vcl::TAlign::alClient);
  DBGrid1->SetDataSource(&dtsErro);
  DBGrid1->SetColor(vcl::clInfoBk);
  frm::SetListOptions(*DBGrid1);
  // The titles are the fields' labels.
  DBGrid1->AddColumn(f::NMPRODUTO).SetWidth(280);
  // Wider than the report's first two reasons need: the longest reason must show whole.
  DBGrid1->AddColumn(f::IDERRO).SetWidth(170);
  // The draw handler right-aligns prices from this width: a text 40 wide starts at 70 - 40 - 2 =
  // 28.
  DBGrid1->AddColumn(f::VRITEPREBASE).SetWidth(70);
  DBGrid1->OnDrawColumnCell = [this](vcl::TObject& s, const vcl::TRect& r, int col,
                                     vcl::TColumn& c, vcl::TGridDrawState st) {
    DBGrid1DrawColumnCell(s, r, col, c, st);
  };
}

}  // namespace Cli_ped05910
