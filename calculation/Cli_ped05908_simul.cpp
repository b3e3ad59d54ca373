// The simulation of the price run, an addition beside the run: the run's checks, then the prices
// the run would store asked of the server part by part (SimulaCalculo), with the progress shown
// and Esc heard between the parts; the review of those prices (Cli_ped05911, through the table of
// openers), and, when the user confirms there, their store (GravaSimulacao).

#include <vector>

#include "calculation/Cli_ped05908.h"
#include "composition/shared/CompositionState.h"
#include "contracts/ServerMethods.h"
#include "platform/FormatFloat.h"

namespace Cli_ped05908 {

namespace m = contracts::rdmOpcioPrBase;

void TfrmCalcPrecProd::habilita_simulacao() {
  // While the parts come, only Esc means something (FormKeyDown): the commands wait.
  for (frm::TButtonFlat* b : {sbtSimular, &sbtConfirma, &sbtFechar}) b->SetEnabled(!simulando_);
  for (vcl::TMenuItem* item : {mnuSimular, mnuConfirmar, mnuFechar}) item->SetEnabled(!simulando_);
  habilita_historico();
  grbDadosRel.SetEnabled(!simulando_);
  panProgresso->SetVisible(simulando_);
}

bool TfrmCalcPrecProd::mostra_progresso(std::size_t feitos, std::size_t total) {
  lblProgresso->SetCaption(msgPadrao.Msg("Simulando") + " " +
                           vcl::FormatFloat("#,##0", static_cast<double>(feitos)) + " de " +
                           vcl::FormatFloat("#,##0", static_cast<double>(total)) + " produtos");
  vcl::Application().ProcessMessages();
  return !cancelado_;
}

std::optional<vcl::Variant> TfrmCalcPrecProd::simula(const unit::Progresso& progresso) {
  simulando_ = true;
  cancelado_ = false;
  habilita_simulacao();
  struct Done {
    TfrmCalcPrecProd& form;
    ~Done() {
      form.simulando_ = false;
      form.habilita_simulacao();
    }
  } done{*this};
  const Showavi::TShowAviGuard busy;

  // The price bases as the run resolves them.
  const bool por_lista = rbtLPrecoBase->Checked();
  std::string lista_precos = por_lista ? stListaPrecoBase : std::string();
  std::string todos = por_lista ? "" : "T";
  cdsLoopPrecoBase.SetData(Consiste::CheckResultServ(
      servidor().Call(m::kGetLoop, {vcl::TCallArg::Ref(lista_precos), vcl::TCallArg::Ref(todos)}),
      true, 0));

  const std::size_t parte = static_cast<std::size_t>(produtos_por_parte_);
  std::size_t feitos = 0;
  std::size_t total = klMarcados != nullptr ? static_cast<std::size_t>(klMarcados->Count()) : 0;
  if (!progresso(feitos, total)) return std::nullopt;
  // The list goes with the first call only; the server keeps it with the simulation.
  vcl::Variant dados = lista().Data();
  std::string token;
  std::vector<vcl::Variant> partes;
  for (;;) {
    double restam = static_cast<double>(parte);
    const vcl::Variant resultado = Consiste::CheckResultServ(
        Cli_ped05906::CallWithComposition([&](Cli_ped05906::CompositionState& composicao) {
          return servidor().Call(
              m::kSimulaCalculo,
              {vcl::TCallArg::Ref(token), vcl::TCallArg::Ref(restam), depValIni->GetDate(),
               Morvala::Operador(), vcl::TCallArg::Ref(lista_precos), dados,
               lista_passada() ? "V" : "C", vcl::TCallArg::Ref(composicao.fator)});
        }),
        true, 0);
    partes.push_back(resultado[0]);
    dados = vcl::Variant(vcl::Null);
    if (restam <= 0) break;
    // A call that leaves products has priced a whole part.
    feitos += parte;
    total = feitos + static_cast<std::size_t>(restam);
    if (!progresso(feitos, total)) return std::nullopt;
  }
  token_ = token;
  return vcl::VarArrayOf(partes);
}

void TfrmCalcPrecProd::grava_simulacao() {
  const vcl::Variant resultado =
      Consiste::CheckResultServ(servidor().Call(m::kGravaSimulacao, {token_}), true, 0);
  token_.clear();
  erros_simulacao_ = resultado[1];
}

void TfrmCalcPrecProd::sbtSimularClick(vcl::TObject& /*Sender*/) {
  if (simulando_) return;
  valida_calculo();
  const std::optional<vcl::Variant> linhas =
      simula([this](std::size_t feitos, std::size_t total) { return mostra_progresso(feitos, total); });
  if (!linhas) return;
  unit::RevisaoPrecos revisao;
  revisao.linhas = *linhas;
  revisao.confirma = [this] { grava_simulacao(); };
  revisao.simula_novamente = [this](const unit::Progresso& progresso) {
    const std::optional<vcl::Variant> novas = simula(progresso);
    return novas ? *novas : vcl::Variant(vcl::Null);
  };
  erros_simulacao_ = vcl::Variant(vcl::Null);
  if (!unit::ScreenOpeners().CriaSimulaCalcPreco(revisao)) return;
  // Stored: the run's own ending, the error report or the success message.
  if (!erros_simulacao_.IsNull()) {
    unit::ScreenOpeners().CriaErros(erros_simulacao_);
    return;
  }
  vcl::MessageDlg(msgPadrao.Msg("Sucesso"), vcl::TMsgDlgType::mtConfirmation, vcl::mbOK, 0);
}

void TfrmCalcPrecProd::FormKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift) {
  if (simulando_) {
    if (Key == vcl::VK_ESCAPE) cancelado_ = true;
    Key = 0;
    return;
  }
  frm::TfrmRotiGeral::FormKeyDown(Sender, Key, Shift);
}

void TfrmCalcPrecProd::FormCloseQuery(vcl::TObject& /*Sender*/, bool& CanClose) {
  if (!simulando_) return;
  // The window closed while the parts come stops them first.
  cancelado_ = true;
  CanClose = false;
}

}  // namespace Cli_ped05908
