// Additions beside the run: the current row's price history and the runs on record, each opened
// through the table of openers.

#include "calculation/Cli_ped05908.h"
#include "composition/shared/CompositionState.h"
#include "contracts/PacketFields.h"

namespace Cli_ped05908 {

namespace f = contracts::fields;

void TfrmCalcPrecProd::habilita_historico() {
  const vcl::TClientDataSet& ds = lista_passada() ? cdsCompPrecProd : cdsProd_Calc;
  const bool com_linha = ds.Active() && !ds.IsEmpty() && !simulando_;
  sbtHistPreco->SetEnabled(com_linha);
  mnuHistPreco->SetEnabled(com_linha);
  mnuCalcRealizados->SetEnabled(!simulando_);
}

void TfrmCalcPrecProd::sbtHistPrecoClick(vcl::TObject& /*Sender*/) {
  vcl::TClientDataSet& ds = lista();
  if (simulando_ || !ds.Active() || ds.IsEmpty()) return;
  const Campos c = campos(ds);
  // The cost line of the cost type the run prices from: the composition screen's, read now.
  const Cli_ped05906::CompositionState composicao = Cli_ped05906::ReadComposition();
  unit::ScreenOpeners().CriaHistPreco({ds.FieldByName(f::CDFILIAL).AsString(), c.produto->AsString(),
                                       c.arvore->AsString(), ds.FieldByName(f::NMPRODUTO).AsString(),
                                       composicao.open ? composicao.tipo_custo : stCdTipoCusto});
}

void TfrmCalcPrecProd::mnuCalcRealizadosClick(vcl::TObject& /*Sender*/) {
  if (simulando_) return;
  unit::ScreenOpeners().CriaCalcRealizados();
}

}  // namespace Cli_ped05908
