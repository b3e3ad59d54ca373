#include "formula/Cli_ped05909.h"

#include <algorithm>

#include "composition/shared/CompositionState.h"
#include "contracts/ServerMethods.h"
#include "framework/BusyCursor.h"
#include "platform/FormatFloat.h"
#include "platform/TextFold.h"
#include "pricing/FormulaRules.h"
#include "unit/UnitState.h"

namespace Cli_ped05909 {

namespace m = contracts::rdmOpcioPrBase;

TfrmFormCalcPreco* frmFormCalcPreco = nullptr;
std::string stCdProduto;
std::string stCalcPreco;

namespace {

constexpr std::size_t kTamanhoFormula = 255;  // the box's and the field's limit

const char* chave_da_falha(pricing::FormulaFault fault) {
  switch (fault) {
    case pricing::FormulaFault::Invalid:
      return "Form_Invalida";
    case pricing::FormulaFault::UnknownItem:
      return "Item_NCad";
    case pricing::FormulaFault::CostMissing:
      return "Prod_NUtil";
    case pricing::FormulaFault::ItemMissing:
      return "Item_Nutil";
  }
  return "Form_Invalida";
}

// The reasons of the price run as the calculation error report names them.
const char* chave_do_motivo(pricing::FailureReason reason) {
  switch (reason) {
    case pricing::FailureReason::Negative:
      return "Preco_Neg";
    case pricing::FailureReason::DivisionByZero:
      return "Div_Zero";
    case pricing::FailureReason::NoFormula:
      return "Sem_Formula";
    case pricing::FailureReason::NoCost:
      return "Sem_Custo";
    case pricing::FailureReason::TooLarge:
      return "Preco_Grande";
  }
  return "Sem_Formula";
}

// Prices as the error report shows them, with the session's decimal comma.
std::string valor(double v) { return vcl::FormatFloat("###0.00", v); }

}  // namespace

void CriaCalcPreco(const std::string& produto) {
  stCdProduto = produto;
  const frm::BusyCursor cursor;
  frmFormCalcPreco = &vcl::Application().CreateForm<TfrmFormCalcPreco>();
  frmFormCalcPreco->SetWindowState(vcl::TWindowState::wsNormal);
  cursor.ShowModal(*frmFormCalcPreco);
}

// Nothing to set: the unit's state starts empty when the module is loaded.
void Initialization() {}

void Finalization() {
  unit::ReleaseUnitWindow(frmFormCalcPreco);
  unit::ReleaseUnitState(stCdProduto, stCalcPreco);
}

TfrmFormCalcPreco::TfrmFormCalcPreco(vcl::TComponent* owner) : frm::TfrmPadraoSimples(owner) { layout(); }

TfrmFormCalcPreco::~TfrmFormCalcPreco() { unit::ForgetUnitWindow(frmFormCalcPreco, this); }

vcl::TAppServer& TfrmFormCalcPreco::servidor() { return netCalcPreco->OpenAppServer(); }

// ---- lifecycle -------------------------------------------------------------------------------

void TfrmFormCalcPreco::FormCreate(vcl::TObject& Sender) {
  frm::TfrmPadraoSimples::FormCreate(Sender);
  netCalcPreco->SetConnected(true);
  CriaBotoes(stCdProduto);
  CarregaPrevisao();
}

void TfrmFormCalcPreco::netCalcPrecoBeforeConnect(vcl::TSocketConnection& Sender) {
  Sender.SetHost(Morvala::WebURL());
  Sender.SetPort(Morvala::WebPort());
}

void TfrmFormCalcPreco::CriaBotoes(const std::string& produto) {
  {
    const Showavi::TShowAviGuard busy;
    // The product comes back by reference too; only the factor written back is kept.
    std::string produto_ref = produto;
    cdsItemFormPreco.SetData(Consiste::CheckResultServ(
        Cli_ped05906::CallWithComposition([&](Cli_ped05906::CompositionState& composicao) {
          return servidor().Call(m::kGetItemFormPreco,
                                 {composicao.filial, vcl::TCallArg::Ref(produto_ref),
                                  vcl::TCallArg::Ref(composicao.fator)});
        }),
        true, 0));
  }
  cdsItemFormPreco.First();
  std::size_t n = 0;
  while (!cdsItemFormPreco.Eof()) {
    // Every item must be in the formula: a composition larger than the design's fifteen
    // buttons gets one more button per item.
    vcl::TButton& botao = n < item_buttons_.size() ? *item_buttons_[n]
                                                   : cria_botao_item(static_cast<int>(n) + 1);
    botao.SetVisible(true);
    // "&" would mark an accelerator: a name shows as it is written.
    std::string nome = cdsItemFormPrecoNMITFORPRECO->AsString();
    for (std::size_t i = 0; (i = nome.find('&', i)) != std::string::npos; i += 2) nome.insert(i, 1, '&');
    botao.SetCaption(nome);
    botao.SetHint(cdsItemFormPrecoSGITFORPRECO->AsString());
    ++n;
    cdsItemFormPreco.Next();
  }
}

void TfrmFormCalcPreco::FormActivate(vcl::TObject& Sender) {
  frm::TfrmPadraoSimples::FormActivate(Sender);
  // Only when the screen opens: a message box closing over it activates it again, and the
  // stored formula must not come back over the user's edits then.
  if (texto_carregado_) return;
  texto_carregado_ = true;
  carrega_texto();
}

void TfrmFormCalcPreco::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmPadraoSimples::FormClose(Sender, Action);
  netCalcPreco->SetConnected(false);
  stCalcPreco.clear();
  stCdProduto.clear();
  // The editor closes whatever the reload meets: its failure is reported over the composition
  // screen, which stays where the reload left it.
  try {
    Cli_ped05906::ReloadComposition();
  } catch (const vcl::EAbort&) {
    // Its message was shown already.
  } catch (const std::exception& e) {
    vcl::Application().ShowException(e);
  }
}

// ---- the price preview -----------------------------------------------------------------------

void TfrmFormCalcPreco::CarregaPrevisao() {
  std::string falha;
  try {
    const Showavi::TShowAviGuard busy;
    const vcl::Variant previsao = Consiste::CheckResultServ(
        Cli_ped05906::CallWithComposition([&](Cli_ped05906::CompositionState& composicao) {
          return servidor().Call(m::kGetPrevisaoFormula,
                                 {composicao.filial, stCdProduto, vcl::TCallArg::Ref(composicao.fator)});
        }),
        true, 0);
    previsao_.Carrega(previsao, Cli_ped05906::ReadComposition().tipo_custo);
  } catch (const vcl::EAbort&) {
    throw;
  } catch (const vcl::Exception& e) {
    // The preview is an aid: a server that cannot give it (one older than it) still serves the
    // editor, which says so in the preview's place.
    falha = e.what();
  }
  // What stays while the text changes: the cost, the bases and the texts of every key.
  texto_incompleta_ = msgPadrao.Msg("Prev_Incompleta");
  texto_preco_ = msgPadrao.Msg("Prev_Preco") + " ";
  if (!previsao_.Carregada()) {
    lblCustoPrevisao->SetCaption("");
    lblBasesPrevisao->SetCaption("");
    lblPrecoPrevisao->SetCaption(msgPadrao.Msg("Prev_Indisponivel") + " " + falha);
    return;
  }
  std::string custo = previsao_.NomeCusto().empty() ? msgPadrao.Msg("Prev_Custo") : previsao_.NomeCusto();
  if (previsao_.Custo()) custo += " " + valor(*previsao_.Custo());
  lblCustoPrevisao->SetCaption(previsao_.TipoComCusto() ? custo : std::string());
  std::string bases;
  for (const PrevisaoPreco::PrecoBase& b : previsao_.Bases()) {
    bases += (bases.empty() ? " " : ", ") + b.codigo + " " + b.descricao;
  }
  lblBasesPrevisao->SetCaption(bases.empty() ? std::string() : msgPadrao.Msg("Prev_Bases") + bases);
  AtualizaPrevisao();
}

void TfrmFormCalcPreco::AtualizaPrevisao() {
  if (!previsao_.Carregada()) return;
  previsao_atual_ = previsao_.Para(edtFormCalcPreco->Text());
  const PrevisaoPreco::Previsao& p = previsao_atual_;
  const bool com_preco = p.estado == PrevisaoPreco::Estado::Calculada && p.resultado.price;
  if (com_preco) {
    std::string preco = texto_preco_;
    AcrescentaPreco(preco, *p.resultado.price);
    lblPrecoPrevisao->SetCaption(std::move(preco));
  } else if (p.estado == PrevisaoPreco::Estado::Calculada) {
    std::string motivo = msgPadrao.Msg(chave_do_motivo(p.resultado.reason));
    if (p.resultado.reported) motivo += " (" + valor(*p.resultado.reported) + ")";
    lblPrecoPrevisao->SetCaption(motivo);
  } else if (p.estado == PrevisaoPreco::Estado::TipoSemCusto) {
    // A run refuses the cost type with these words.
    std::string recusa = msgPadrao.Msg("Prev_Tipo_Sem_Custo");
    recusa.replace(recusa.find("%s"), 2, previsao_.TipoCusto());
    lblPrecoPrevisao->SetCaption(recusa);
  } else {
    lblPrecoPrevisao->SetCaption(texto_incompleta_);
  }
  // The bases go with a price, not with a text that gives none.
  lblBasesPrevisao->SetVisible(com_preco);
}

// ---- editing ---------------------------------------------------------------------------------

void TfrmFormCalcPreco::carrega_texto() {
  const bool com_registro = cdsItemFormPreco.Active() && !cdsItemFormPreco.IsEmpty();
  edtFormCalcPreco->SetText(com_registro ? cdsItemFormPrecoDSFORMCALCPRECO->AsString() : std::string());
  habilita_edicao(false);
}

void TfrmFormCalcPreco::habilita_edicao(bool changed) {
  SetToolEnabled(sbtConfirmar, changed);
  SetToolEnabled(sbtCancelar, changed);
}

void TfrmFormCalcPreco::edtFormCalcPrecoChange(vcl::TObject& /*Sender*/) { habilita_edicao(true); }

void TfrmFormCalcPreco::insere(const std::string& texto) {
  vcl::TEdit& edt = *edtFormCalcPreco;
  const std::size_t tamanho = vcl::Utf8Length(edt.Text()) - edt.SelLength() + vcl::Utf8Length(texto);
  // A token that does not fit is refused whole, never cut.
  if (tamanho > kTamanhoFormula) return;
  edt.SetSelText(texto);
}

void TfrmFormCalcPreco::btpTeclaClick(vcl::TObject& Sender) {
  insere(static_cast<vcl::TControl&>(Sender).Caption());
}

void TfrmFormCalcPreco::btpCustoProdClick(vcl::TObject& /*Sender*/) { insere(btpCustoProd->Hint()); }

void TfrmFormCalcPreco::ButtonClick(vcl::TObject& Sender) {
  insere(static_cast<vcl::TControl&>(Sender).Hint());
}

void TfrmFormCalcPreco::btnApagarClick(vcl::TObject& /*Sender*/) {
  vcl::TEdit& edt = *edtFormCalcPreco;
  const std::size_t p = edt.SelStart();
  std::u32string texto = vcl::Utf8ToUtf32(edt.Text());
  if (p > 0 && p <= texto.size()) texto.erase(p - 1, 1);
  edt.SetText(vcl::Utf32ToUtf8(texto));
  edt.SetSelStart(p > 0 ? p - 1 : 0);
  edt.SetSelLength(0);
}

void TfrmFormCalcPreco::FormKeyPress(vcl::TObject& /*Sender*/, char& Key) {
  const vcl::TWinControl* ativo = ActiveControl();
  const bool num_botao = dynamic_cast<const vcl::TButton*>(ativo) != nullptr;
  if (!num_botao) return;
  const auto tecla = std::find_if(teclas_.begin(), teclas_.end(),
                                  [&](const vcl::TButton* t) { return t->Caption() == std::string(1, Key); });
  if (tecla == teclas_.end()) return;
  Key = 0;
  // Pressed where it is: the focus stays on the button the user is on.
  if ((*tecla)->Showing() && (*tecla)->EffectiveEnabled()) (*tecla)->DialogKeyClick();
}

void TfrmFormCalcPreco::FormKeyDown(vcl::TObject& /*Sender*/, vcl::Word& Key, vcl::TShiftState Shift) {
  for (const Atalho& a : atalhos_) {
    if (a.key != Key || a.shift != Shift) continue;
    Key = 0;
    a.button->Click();
    return;
  }
}

// ---- confirm and cancel ----------------------------------------------------------------------

std::vector<std::string> TfrmFormCalcPreco::abreviaturas() {
  std::vector<std::string> lista;
  if (!cdsItemFormPreco.Active()) return lista;
  // The walk leaves the set past its last record, whose branch and product are then sent.
  for (cdsItemFormPreco.First(); !cdsItemFormPreco.Eof(); cdsItemFormPreco.Next()) {
    lista.push_back(cdsItemFormPrecoSGITFORPRECO->AsString());
  }
  return lista;
}

void TfrmFormCalcPreco::Vd_Formula() {
  if (pricing::CheckFormula(edtFormCalcPreco->Text(), abreviaturas()) == pricing::FormulaFault::Invalid) {
    Consiste::MensErro(msgPadrao.Msg("Form_Invalida"), true);
  }
}

void TfrmFormCalcPreco::Vd_ItensComp() {
  // Run after Vd_Formula: the structure holds, so a fault here is one of the items'.
  const auto falha = pricing::CheckFormula(edtFormCalcPreco->Text(), abreviaturas());
  if (falha && *falha != pricing::FormulaFault::Invalid) Consiste::MensErro(msgPadrao.Msg(chave_da_falha(*falha)), true);
}

void TfrmFormCalcPreco::sbtConfirmarClick(vcl::TObject& Sender) {
  frm::TfrmPadraoSimples::sbtConfirmarClick(Sender);
  Vd_Formula();
  Vd_ItensComp();
  {
    const Showavi::TShowAviGuard busy;
    const std::string produto = cdsItemFormPrecoCDPRODUTO->AsString();
    using Cli_ped05906::CompositionState;
    Consiste::CheckResultServ(
        Cli_ped05906::CallWithComposition([&](CompositionState& composicao) {
          return servidor().Call(m::kSetUpdFormPreco,
                                 {cdsItemFormPrecoCDFILIAL->AsString(), produto,
                                  edtFormCalcPreco->Text(), vcl::TCallArg::Ref(composicao.fator)});
        }),
        true, 0);
    cdsItemFormPreco.SetData(Consiste::CheckResultServ(
        Cli_ped05906::CallWithComposition([&](CompositionState& composicao) {
          return servidor().Call(m::kGetItemFormPreco, {composicao.filial, produto,
                                                        vcl::TCallArg::Ref(composicao.fator)});
        }),
        true, 0));
  }
  habilita_edicao(false);
}

void TfrmFormCalcPreco::sbtCancelarClick(vcl::TObject& Sender) {
  frm::TfrmPadraoSimples::sbtCancelarClick(Sender);
  carrega_texto();
}

}  // namespace Cli_ped05909
