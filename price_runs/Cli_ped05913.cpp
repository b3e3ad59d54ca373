// The runs on record: the journal's last entries as the server lists them, a run's prices shown in
// the review (Cli_ped05911, through the table of openers) and a run taken back (EstornaCalculo)
// once the user confirms it; the server decides whether it may be.

#include "price_runs/Cli_ped05913.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/BusyCursor.h"
#include "platform/DateUtils.h"
#include "unit/Openers.h"
#include "unit/UnitState.h"

namespace Cli_ped05913 {

namespace f = contracts::fields;
namespace m = contracts::rdmOpcioPrBase;

// Lists the journal's entries in a modal window and offers two commands on the current one: show
// its prices or undo it. CriaCalcRealizados loads the list through Carrega before showing the
// form, and each scroll or reload ends in Habilita, which enables the commands from two methods
// that return a reason for refusal, or an empty string when there is none. The click handlers ask
// the same methods again before calling the server. After an undo the list is loaded anew, so what
// the grid draws comes from the server's records and not from a local change.
TfrmCalcRealizados* frmCalcRealizados = nullptr;
bool boStCriado = false;

void CriaCalcRealizados() {
  const frm::BusyCursor cursor;
  TfrmCalcRealizados& form = unit::UnitWindow(frmCalcRealizados, boStCriado);
  try {
    // Loaded before the window shows, so a failed load never leaves an empty list on screen.
    // FormClose does not run for a form that was never shown, which is why the handler below
    // resets the flag itself.
    form.Carrega();
  } catch (...) {
    unit::ReleaseUnitWindow(frmCalcRealizados);
    boStCriado = false;
    throw;
  }
  cursor.ShowModal(form);
}

void Initialization() { boStCriado = false; }

void Finalization() {
  unit::ReleaseUnitWindow(frmCalcRealizados);
  unit::ReleaseUnitState(boStCriado);
}

TfrmCalcRealizados::TfrmCalcRealizados(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) {
  layout();
}

TfrmCalcRealizados::~TfrmCalcRealizados() {
  unit::ForgetUnitWindow(frmCalcRealizados, this, &boStCriado);
}

namespace {

// "05/03/2025 14:30".
std::string data_hora(vcl::TDateTime t) {
  // The whole part of the value is the day and the fraction the time. For 14:30 the fraction is
  // about 0.604167, which gives 870 minutes, then 870 / 60 = 14 and 870 % 60 = 30. The small 1e-6
  // keeps a fraction stored a hair too low from showing 14:29, and the cap of 1439 keeps the last
  // minute at 23:59.
  const double dia = std::floor(t.value);
  // Seconds are cut, never rounded up into the next minute (or day).
  const int minutos = std::min(static_cast<int>(std::floor((t.value - dia) * 24 * 60 + 1e-6)), 24 * 60 - 1);
  char hora[16];
  std::snprintf(hora, sizeof hora, " %02d:%02d", minutos / 60, minutos % 60);
  return vcl::DateToStr(vcl::TDateTime{dia}) + hora;
}

// Only 1 takes the singular: 1 gives "1 preço", while 0 and 3 give "0 preços" and "3 preços".
std::string quantos(std::int64_t n, const char* um, const char* varios) {
  return std::to_string(n) + " " + (n == 1 ? um : varios);
}

}  // namespace

vcl::TAppServer& TfrmCalcRealizados::servidor() { return netCalcRealizados->OpenAppServer(); }

void TfrmCalcRealizados::FormCreate(vcl::TObject& Sender) {
  frm::TfrmRotiGeral::FormCreate(Sender);
  // The connection stays open from here until FormClose, and the loads and commands in between go
  // through it.
  netCalcRealizados->SetConnected(true);
}

void TfrmCalcRealizados::netCalcRealizadosBeforeConnect(vcl::TSocketConnection& Sender) {
  Sender.SetHost(Morvala::WebURL());
  Sender.SetPort(Morvala::WebPort());
}

void TfrmCalcRealizados::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmRotiGeral::FormClose(Sender, Action);
  netCalcRealizados->SetConnected(false);
  boStCriado = false;
}

// ---- the list --------------------------------------------------------------------------------

void TfrmCalcRealizados::Carrega(std::int64_t posiciona) {
  {
    const Showavi::TShowAviGuard busy;
    // If the call or its check throws, SetData is not reached and the list keeps the rows it had.
    cdsCalculos.SetData(Consiste::CheckResultServ(
        servidor().Call(m::kGetCalculos, {kLancamentos}), true, 0));
  }
  const int n = cdsCalculos.RecordCount();
  // A full list of kLancamentos may have been cut by that limit, so its caption speaks only of the
  // latest entries; a shorter one is the whole journal.
  lblLinhas->SetCaption(n == 0    ? std::string("Nenhum lançamento no diário.")
                        : n == 1  ? std::string("1 lançamento.")
                        : n < kLancamentos
                            ? std::to_string(n) + " lançamentos, os mais recentes primeiro."
                            : "Os " + std::to_string(n) + " lançamentos mais recentes.");
  // Zero asks for no particular row. An entry no longer among the latest is not found, and the
  // list stays on its current row.
  if (posiciona > 0) {
    cdsCalculos.Locate(f::NRCALCPRECO, vcl::Variant(static_cast<long long>(posiciona)));
  }
  // Called directly as well as from the scroll event, so the commands are also right when the list
  // is empty or the cursor did not move.
  Habilita();
}

void TfrmCalcRealizados::cdsCalculosAfterScroll(vcl::TDataSet& /*DataSet*/) { Habilita(); }

std::string TfrmCalcRealizados::motivo_estorno() const {
  // Must come first: the field reads below need an open data set with a current row.
  if (!cdsCalculos.Active() || cdsCalculos.IsEmpty()) return "Nenhum lançamento para estornar.";
  const std::string numero = cdsCalculosNRCALCPRECO->DisplayText();
  const std::string tipo = cdsCalculosIDCALCPRECO->AsString();
  // Here the refused types are named one by one, while motivo_precos names the single accepted
  // one. A new entry type has to be considered in both.
  if (tipo == f::kCadastroAutomatico) {
    return "O lançamento " + numero + " é um cadastro automático: só cálculos de preço podem ser estornados.";
  }
  if (tipo == f::kEstorno) {
    return "O lançamento " + numero + " é um estorno: só cálculos de preço podem ser estornados.";
  }
  // This field holds the number of the entry that undid the run, so null means it still stands.
  if (!cdsCalculosNRCALCESTORNO->IsNull()) {
    return "O cálculo " + numero + " já foi estornado (lançamento " +
           cdsCalculosNRCALCESTORNO->DisplayText() + ").";
  }
  return {};
}

std::string TfrmCalcRealizados::motivo_precos() const {
  if (!cdsCalculos.Active() || cdsCalculos.IsEmpty()) return "Nenhum lançamento.";
  // Whether the run was undone is not asked: its prices can still be shown.
  if (cdsCalculosIDCALCPRECO->AsString() != f::kCalculoPreco) {
    return "Só os cálculos de preço gravam preços: o lançamento " + cdsCalculosNRCALCPRECO->DisplayText() +
           " não tem preços para mostrar.";
  }
  return {};
}

void TfrmCalcRealizados::Habilita() {
  const std::string estorno = motivo_estorno();
  const std::string precos = motivo_precos();
  // Button and menu item change together, so both ways to a command agree.
  sbtEstornar->SetEnabled(estorno.empty());
  mnuEstornar->SetEnabled(estorno.empty());
  // The hint says why a command is not there for this entry.
  sbtEstornar->SetHint(estorno.empty() ? "Estornar o cálculo" : estorno);
  sbtPrecos->SetEnabled(precos.empty());
  mnuPrecos->SetEnabled(precos.empty());
  sbtPrecos->SetHint(precos.empty() ? "Preços do cálculo" : precos);
  // Only the reason against undoing gets the label; the one about prices is in the button's hint.
  // An empty list leaves it blank because lblLinhas already says so.
  lblMotivo->SetCaption(cdsCalculos.Active() && !cdsCalculos.IsEmpty() ? estorno : std::string());
}

void TfrmCalcRealizados::dbgPadraoDblClick(vcl::TObject& /*Sender*/) {
  // Goes through the button, so a double click on an entry without prices does nothing.
  if (sbtPrecos->EffectiveEnabled()) sbtPrecos->Click();
}

// ---- commands --------------------------------------------------------------------------------

void TfrmCalcRealizados::sbtPrecosClick(vcl::TObject& /*Sender*/) {
  if (!motivo_precos().empty()) return;
  unit::RevisaoPrecos revisao;
  {
    // The block ends the busy display before the review opens; a failed call leaves the method
    // here and no review appears.
    const Showavi::TShowAviGuard busy;
    revisao.linhas = Consiste::CheckResultServ(
        servidor().Call(m::kGetPrecosCalculo, {cdsCalculosNRCALCPRECO->AsInteger()}), true, 0);
  }
  // No store and no new simulation: the review of a stored run, read only.
  revisao.titulo = "Preços do Cálculo " + cdsCalculosNRCALCPRECO->AsString();
  unit::ScreenOpeners().CriaSimulaCalcPreco(revisao);
}

void TfrmCalcRealizados::sbtEstornarClick(vcl::TObject& /*Sender*/) {
  if (!motivo_estorno().empty()) return;
  // Copied before the question because numero is needed after the server call and for the reload,
  // which replaces the rows these fields read.
  const std::int64_t numero = cdsCalculosNRCALCPRECO->AsInteger();
  const std::int64_t precos = cdsCalculosQTPRECOGRAV->AsInteger();
  // Products marked less those that failed: 120 marked with 3 failures asks about 117 products.
  const std::int64_t produtos = cdsCalculosQTPRODMARC->AsInteger() - cdsCalculosQTPRODFALHA->AsInteger();
  const std::string pergunta = "Estornar o cálculo " + std::to_string(numero) + " de " +
                               data_hora(cdsCalculosDTINICALC->AsDateTime()) + " (" +
                               quantos(precos, "preço", "preços") + " em " +
                               quantos(produtos, "produto", "produtos") + ")?";
  // Any answer other than Yes leaves everything as it was.
  if (vcl::MessageDlg(pergunta, vcl::TMsgDlgType::mtConfirmation, vcl::mbYesNo, 0) !=
      static_cast<int>(vcl::TModalResult::mrYes)) {
    return;
  }
  // Declared outside the block so the answer outlives the busy display. Its first value is the
  // number of the new undo entry and its second the count of prices restored: 812 and 1 read
  // "(lançamento 812): 1 preço voltou ao que era antes dele."
  vcl::Variant feito;
  {
    const Showavi::TShowAviGuard busy;
    // A refusal (a later run changed its prices, an operator not allowed) is shown as every
    // server error is, and nothing was written.
    feito = Consiste::CheckResultServ(servidor().Call(m::kEstornaCalculo, {numero}), true, 0);
  }
  vcl::MessageDlg("Cálculo " + std::to_string(numero) + " estornado (lançamento " +
                      std::to_string(feito[0].AsInteger()) + "): " +
                      quantos(feito[1].AsInteger(), "preço voltou ao que era",
                              "preços voltaram ao que eram") +
                      " antes dele.",
                  vcl::TMsgDlgType::mtInformation, vcl::mbOK, 0);
  // Returns to the run just undone, not to the new entry, so the user sees its changed state and
  // Habilita judges it again.
  Carrega(numero);
}

void TfrmCalcRealizados::sbtAtualizarClick(vcl::TObject& /*Sender*/) {
  // Keeps the user on the same entry across the reload; without a current row, 0 leaves the
  // position alone.
  Carrega(cdsCalculos.Active() && !cdsCalculos.IsEmpty() ? cdsCalculosNRCALCPRECO->AsInteger() : 0);
}

// ---- drawing ---------------------------------------------------------------------------------

std::string TfrmCalcRealizados::texto_celula(const vcl::TColumn& column) const {
  const vcl::TField* field = column.Field();
  if (field == nullptr) return {};
  const std::string tipo = cdsCalculosIDCALCPRECO->AsString();
  // Decided before the general null test, because undo and automatic entries have text here even
  // when the field is null.
  if (field == cdsCalculosNRCALCESTORNO) {
    // What the entry is beside its counts: undone by which entry, what it undid, what it wrote.
    if (tipo == f::kEstorno) return "Estorno do cálculo " + cdsCalculosNRCALCESTORNADO->DisplayText();
    if (tipo == f::kCadastroAutomatico) return cdsCalculosDSCALCPRECO->AsString();
    if (!field->IsNull()) return "Estornado (lançamento " + field->DisplayText() + ")";
    return {};
  }
  // A run over several branches has none of its own.
  if (field == cdsCalculosCDFILIAL && field->IsNull()) return tipo == f::kCalculoPreco ? "Várias" : "";
  // Stands after the columns that give a null a meaning and before the date conversions, which
  // need a value.
  if (field->IsNull()) return {};
  if (field == cdsCalculosIDCALCPRECO) {
    if (tipo == f::kCalculoPreco) return "Cálculo";
    if (tipo == f::kCadastroAutomatico) return "Cadastro";
    if (tipo == f::kEstorno) return "Estorno";
    // An unknown type shows its raw code instead of a blank.
    return tipo;
  }
  if (field == cdsCalculosDTINICALC) return data_hora(field->AsDateTime());
  if (field == cdsCalculosDTVALIPREBASE) return vcl::DateToStr(field->AsDateTime());
  return field->DisplayText();
}

void TfrmCalcRealizados::dbgPadraoDrawColumnCell(vcl::TObject& /*Sender*/, const vcl::TRect& Rect,
                                                 int /*DataCol*/, vcl::TColumn& Column,
                                                 vcl::TGridDrawState State) {
  vcl::TCanvas& canvas = dbgPadrao->Canvas();
  const bool selecionada = (State & vcl::gdSelected) != 0;
  canvas.Brush.Color = selecionada ? vcl::clHighlight : vcl::clInfoBk;
  canvas.FillRect(Rect);
  // An undone run and an undo in grey: their prices are no longer the run's.
  const bool fora = !cdsCalculosNRCALCESTORNO->IsNull() || cdsCalculosIDCALCPRECO->AsString() == f::kEstorno;
  // Selection wins over grey, so the text stays readable on the highlight.
  canvas.Font.Color = selecionada ? vcl::clHighlightText : fora ? vcl::clGray : vcl::clWindowText;
  const std::string texto = texto_celula(Column);
  const bool direita = Column.Title().Alignment == vcl::TAlignment::taRightJustify;
  // In a cell from 100 to 200, a text 40 wide starts at 158 when right aligned and at 102
  // otherwise.
  const int x = direita ? Rect.Right - canvas.TextWidth(texto) - 2 : Rect.Left + 2;
  canvas.TextOut(x, Rect.Top + 2, texto);
  // Drawn last, since the fill would cover it.
  if ((State & vcl::gdFocused) != 0) canvas.DrawFocusRect(Rect);
}

}  // namespace Cli_ped05913
