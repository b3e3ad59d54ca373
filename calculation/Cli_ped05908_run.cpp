// The price calculation run: the price-base choice, the run's checks, the server calls, then the
// error report or the success message.

#include <optional>

#include "calculation/Cli_ped05908.h"
#include "composition/shared/CompositionState.h"
#include "contracts/ServerMethods.h"
#include "platform/DateUtils.h"
#include "unit/Openers.h"

namespace Cli_ped05908 {

namespace m = contracts::rdmOpcioPrBase;

// ---- price bases -----------------------------------------------------------------------------

void TfrmCalcPrecProd::rbtTPrecoBaseClick(vcl::TObject& /*Sender*/) {
  // Both option handlers read rbtLPrecoBase instead of assuming which option was clicked, so the
  // lookup button follows the list option whichever of them fires.
  btnPrecoBase->SetEnabled(rbtLPrecoBase->Checked());
}

void TfrmCalcPrecProd::rbtLPrecoBaseClick(vcl::TObject& /*Sender*/) {
  btnPrecoBase->SetEnabled(rbtLPrecoBase->Checked());
}

void TfrmCalcPrecProd::rbtLPrecoBaseKeyDown(vcl::TObject& /*Sender*/, vcl::Word& Key,
                                            vcl::TShiftState /*Shift*/) {
  if (Key != vcl::VK_F9) return;
  // Zeroing Key consumes F9 even when the button is disabled, so the key goes no further.
  Key = 0;
  if (btnPrecoBase->Enabled()) btnPrecoBase->Click();
}

void TfrmCalcPrecProd::btnPrecoBaseClick(vcl::TObject& /*Sender*/) {
  cdsPesqPrcBase.SetData(Consiste::CheckResultServ(servidor().Call(m::kGetPrecoBase, {}), true, 0));
  Pesqlista::PesquisaLista(dtsPesqPrcBase, "CDPRECOBASE", msgPadrao.Msg("PrecoBase"), false,
                           stListaPrecoBase);
}

// ---- the run ---------------------------------------------------------------------------------

void TfrmCalcPrecProd::valida_data() {
  depValIni->CheckValidDate();
  if (depValIni->IsEmpty()) {
    // Focus moves before the message because nothing after MensErro is expected to run. The checks
    // return no status, so their callers go on unless that call raises.
    depValIni->SetFocus();
    Consiste::MensErro(msgPadrao.Msg("Data_Ni"), true);
  }
  // DateOf drops the time on both sides, so today itself passes. On 10 March, 9 March is refused
  // and 10 March is accepted at any hour.
  if (vcl::DateOf(vcl::Date()).value > vcl::DateOf(depValIni->GetDate()).value) {
    depValIni->SetFocus();
    Consiste::MensErro(msgPadrao.Msg("Data_Inv"), true);
  }
}

void TfrmCalcPrecProd::depValIniExit(vcl::TObject& /*Sender*/) { valida_data(); }

void TfrmCalcPrecProd::valida_calculo() {
  Vd_ProdIni();
  const vcl::TClientDataSet& ds = lista();
  // The null test has to come before Count(). An open list with rows is still refused when no
  // product is marked.
  if (!ds.Active() || ds.IsEmpty() || klMarcados == nullptr || klMarcados->Count() == 0) {
    Consiste::MensErro(msgPadrao.Msg("PROD_INF"), true);
  }
  if (rbtLPrecoBase->Checked() && Consiste::EmptyString(stListaPrecoBase)) {
    Consiste::MensErro(msgPadrao.Msg("PRECO_INF"), true);
  }
  // Repeats the check made on leaving the date field, so the run does not depend on that field
  // ever having had the focus.
  valida_data();
}

void TfrmCalcPrecProd::sbtConfirmaClick(vcl::TObject& /*Sender*/) {
  // The simulation pumps messages between its parts, so a click can arrive here while it runs.
  // Returning keeps the two from sharing cdsLoopPrecoBase and the server connection.
  if (simulando_) return;
  valida_calculo();
  vcl::TClientDataSet& ds = lista();
  const bool por_lista = rbtLPrecoBase->Checked();

  // Shown for the two calls; hidden before the report or the message, and on every way out.
  std::optional<Showavi::TShowAviGuard> busy(std::in_place);
  std::string lista_precos = por_lista ? stListaPrecoBase : std::string();
  std::string todos = por_lista ? "" : "T";
  cdsLoopPrecoBase.SetData(Consiste::CheckResultServ(
      servidor().Call(m::kGetLoop, {vcl::TCallArg::Ref(lista_precos), vcl::TCallArg::Ref(todos)}),
      true, 0));
  std::string retorno;
  double valor = 0;
  const vcl::Variant resultado = Consiste::CheckResultServ(
      Cli_ped05906::CallWithComposition([&](Cli_ped05906::CompositionState& composicao) {
        return servidor().Call(
            m::kGetWhile,
            {vcl::TCallArg::Ref(retorno), vcl::TCallArg::Ref(valor), depValIni->GetDate(),
             Morvala::Operador(), vcl::TCallArg::Ref(lista_precos), ds.Data(),
             lista_passada() ? "V" : "C", vcl::TCallArg::Ref(composicao.fator)});
      }),
      true, 0);
  // Element 1 carries the errors. Null means the run had none; anything else opens the report and
  // skips the success message.
  const vcl::Variant erros = resultado[1];
  busy.reset();
  if (!erros.IsNull()) {
    unit::ScreenOpeners().CriaErros(erros);
    return;
  }
  vcl::MessageDlg(msgPadrao.Msg("Sucesso"), vcl::TMsgDlgType::mtConfirmation, vcl::mbOK, 0);
}

}  // namespace Cli_ped05908
