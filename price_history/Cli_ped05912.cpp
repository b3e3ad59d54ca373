// A product's price history: the three packets of GetHistoricoPreco, the prices shown row by row,
// the chart drawn from the same rows with the cost of the chosen cost type beside them, the grid
// and the chart kept on the same price.

#include "price_history/Cli_ped05912.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/BusyCursor.h"
#include "platform/DateUtils.h"
#include "platform/FormatFloat.h"
#include "unit/UnitState.h"

namespace Cli_ped05912 {

namespace f = contracts::fields;
namespace m = contracts::rdmOpcioPrBase;

TfrmHistPreco* frmHistPreco = nullptr;
bool boStCriado = false;

void CriaHistPreco(const unit::HistoricoPreco& historico) {
  const frm::BusyCursor cursor;
  TfrmHistPreco& form = unit::UnitWindow(frmHistPreco, boStCriado);
  try {
    form.Mostra(historico);
  } catch (...) {
    // A history the server refused: the window goes with the error.
    unit::ReleaseUnitWindow(frmHistPreco);
    boStCriado = false;
    throw;
  }
  cursor.ShowModal(form);
}

void Initialization() { boStCriado = false; }

void Finalization() {
  unit::ReleaseUnitWindow(frmHistPreco);
  unit::ReleaseUnitState(boStCriado);
}

TfrmHistPreco::TfrmHistPreco(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) { layout(); }

TfrmHistPreco::~TfrmHistPreco() { unit::ForgetUnitWindow(frmHistPreco, this, &boStCriado); }

namespace {

std::string preco(double v) { return vcl::FormatFloat("#,##0.00", v); }

// "05/03/2025 14:30": the day and the time of a run's start.
std::string data_hora(vcl::TDateTime t) {
  const double dia = std::floor(t.value);
  // Seconds are cut, never rounded up into the next minute (or day).
  const int minutos = std::min(static_cast<int>(std::floor((t.value - dia) * 24 * 60 + 1e-6)), 24 * 60 - 1);
  char hora[16];
  std::snprintf(hora, sizeof hora, " %02d:%02d", minutos / 60, minutos % 60);
  return vcl::DateToStr(vcl::TDateTime{dia}) + hora;
}

}  // namespace

// ---- lifecycle -------------------------------------------------------------------------------

vcl::TAppServer& TfrmHistPreco::servidor() { return netHistPreco->OpenAppServer(); }

void TfrmHistPreco::FormCreate(vcl::TObject& Sender) {
  frm::TfrmRotiGeral::FormCreate(Sender);
  netHistPreco->SetConnected(true);
}

void TfrmHistPreco::netHistPrecoBeforeConnect(vcl::TSocketConnection& Sender) {
  Sender.SetHost(Morvala::WebURL());
  Sender.SetPort(Morvala::WebPort());
}

void TfrmHistPreco::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmRotiGeral::FormClose(Sender, Action);
  netHistPreco->SetConnected(false);
  boStCriado = false;
}

// ---- loading ---------------------------------------------------------------------------------

void TfrmHistPreco::Mostra(const unit::HistoricoPreco& historico) {
  historico_ = historico;
  const std::string codigo = vcl::FormatMaskText(Morvala::DBPict(0), historico_.arvore);
  lblProduto->SetCaption("Produto: " + codigo + " - " + historico_.nome);
  lblFilial->SetCaption("Filial: " + historico_.filial);

  const Showavi::TShowAviGuard busy;
  const vcl::Variant pacotes = Consiste::CheckResultServ(
      servidor().Call(m::kGetHistoricoPreco, {historico_.filial, historico_.produto}), true, 0);
  sincronizando_ = true;
  const vcl::ScopeExit fim([this] { sincronizando_ = false; });
  cdsPrecos.SetData(pacotes[0]);
  cdsCustos.SetData(pacotes[1]);
  cdsHistCusto.SetData(pacotes[2]);
  lblSemPrecos->SetVisible(cdsPrecos.IsEmpty());
  monta_grafico();
  // The grid opens on the price the chart shows first: the first base's latest.
  for (std::size_t r = 0; r < ponto_da_linha_.size(); ++r) {
    if (ponto_da_linha_[r] == std::pair{chtHistorico->SelectedSeries(), chtHistorico->CurrentPoint()}) {
      cdsPrecos.SetRecNo(static_cast<int>(r) + 1);
      break;
    }
  }
}

void TfrmHistPreco::monta_grafico() {
  chtHistorico->ClearSeries();
  const int n = cdsPrecos.RecordCount();
  ponto_da_linha_.assign(static_cast<std::size_t>(n), {-1, -1});
  // One step line a price base: a price holds from its validity until the next one.
  std::vector<vcl::TChartPoint> pontos;
  std::string base;
  const auto fecha_serie = [&] {
    if (pontos.empty()) return;
    chtHistorico->Series(chtHistorico->SeriesCount() - 1).SetPoints(std::move(pontos));
    pontos.clear();
  };
  // Two prices of one validity date (two runs of a day, or a price written over a run's) stand
  // apart on the chart in the order they came: each run at its time of day.
  vcl::TDateTime anterior{};
  std::map<long long, vcl::TDateTime> momento_da_corrida;  // where each run's prices stand
  for (int r = 0; r < n; ++r) {
    const std::string esta = vcl::VarToStr(cdsPrecos.ValueAt(r, cdsPrecosCDPRECOBASE->Index()));
    const vcl::TDateTime validade = cdsPrecos.ValueAt(r, cdsPrecosDTVALIPREBASE->Index()).AsDate();
    vcl::TDateTime quando = validade;
    const vcl::Variant calculado = cdsPrecos.ValueAt(r, cdsPrecosDTINICALC->Index());
    if (!calculado.IsNull()) {
      const double hora = calculado.AsDate().value - vcl::DateOf(calculado.AsDate()).value;
      quando.value = vcl::DateOf(validade).value + hora;
    }
    const bool mesma_base = r > 0 && esta == base;
    if (mesma_base && vcl::DateOf(anterior).value == vcl::DateOf(validade).value &&
        quando.value <= anterior.value) {
      quando.value = anterior.value + 1.0 / 86400;
    }
    anterior = quando;
    const vcl::Variant corrida = cdsPrecos.ValueAt(r, cdsPrecosNRCALCPRECO->Index());
    if (!corrida.IsNull()) momento_da_corrida.try_emplace(corrida.AsInteger(), quando);
    if (r == 0 || esta != base) {
      fecha_serie();
      base = esta;
      vcl::TLineSeries& serie = chtHistorico->AddSeries(
          esta + " - " + vcl::VarToStr(cdsPrecos.ValueAt(r, cdsPrecosDSPRECOBASE->Index())));
      serie.SetStairs(true);
    }
    pontos.push_back({quando, cdsPrecos.ValueAt(r, cdsPrecosVRITEPREBASE->Index()).AsDouble()});
    ponto_da_linha_[static_cast<std::size_t>(r)] = {chtHistorico->SeriesCount() - 1,
                                                    static_cast<int>(pontos.size()) - 1};
  }
  fecha_serie();
  series_de_preco_ = chtHistorico->SeriesCount();

  // The cost of the chosen cost type: what each standing run priced the product from, at the
  // run's validity, then today's cost when it has changed since.
  std::string nome_custo = historico_.tipo_custo;
  vcl::Variant custo_hoje(vcl::Null);
  vcl::TLocateOptions exato;
  if (cdsCustos.Locate(f::CDTIPOCUSTO, vcl::Variant(historico_.tipo_custo), exato)) {
    nome_custo = cdsCustos.FieldByName(f::NMTIPOCUSTO).AsString();
    custo_hoje = cdsCustos.FieldByName(f::VRCUSTO).Value();
  }
  std::vector<vcl::TChartPoint> custos;
  const int tipo = cdsHistCusto.FieldByName(f::CDTIPOCUSTO).Index();
  const int validade = cdsHistCusto.FieldByName(f::DTVALIPREBASE).Index();
  const int calculado = cdsHistCusto.FieldByName(f::DTINICALC).Index();
  const int numero = cdsHistCusto.FieldByName(f::NRCALCPRECO).Index();
  const int valor = cdsHistCusto.FieldByName(f::VRCUSTO).Index();
  for (int r = 0; r < cdsHistCusto.RecordCount(); ++r) {
    if (vcl::VarToStr(cdsHistCusto.ValueAt(r, tipo)) != historico_.tipo_custo) continue;
    const vcl::Variant v = cdsHistCusto.ValueAt(r, valor);
    if (v.IsNull()) continue;
    // Where the prices of its run stand on the chart.
    vcl::TDateTime quando = vcl::DateOf(cdsHistCusto.ValueAt(r, validade).AsDate());
    const vcl::Variant inicio = cdsHistCusto.ValueAt(r, calculado);
    if (!inicio.IsNull()) quando.value += inicio.AsDate().value - vcl::DateOf(inicio.AsDate()).value;
    const vcl::Variant corrida = cdsHistCusto.ValueAt(r, numero);
    if (!corrida.IsNull()) {
      if (const auto at = momento_da_corrida.find(corrida.AsInteger()); at != momento_da_corrida.end())
        quando = at->second;
    }
    custos.push_back({quando, v.AsDouble()});
  }
  std::stable_sort(custos.begin(), custos.end(),
                   [](const vcl::TChartPoint& a, const vcl::TChartPoint& b) { return a.Date < b.Date; });
  const vcl::TDateTime agora = vcl::Now();
  if (!custo_hoje.IsNull() && custo_hoje.AsDouble() != 0 &&
      (custos.empty() || (custos.back().Date <= agora && custos.back().Value != custo_hoje.AsDouble()))) {
    custos.push_back({agora, custo_hoje.AsDouble()});
  }
  if (custos.empty()) {
    lblCusto->SetCaption("Custo no gráfico: " + nome_custo + " (sem custo do produto nesta filial)");
    return;
  }
  lblCusto->SetCaption("Custo no gráfico: " + nome_custo);
  vcl::TLineSeries& serie = chtHistorico->AddSeries(nome_custo);
  serie.SetStairs(true);
  serie.SetPoints(std::move(custos));
}

// ---- the grid and the chart on the same price -----------------------------------------------

void TfrmHistPreco::cdsPrecosAfterScroll(vcl::TDataSet& /*DataSet*/) {
  if (sincronizando_ || cdsPrecos.IsEmpty()) return;
  const auto r = static_cast<std::size_t>(cdsPrecos.RecNo() - 1);
  if (r >= ponto_da_linha_.size()) return;
  const auto [serie, ponto] = ponto_da_linha_[r];
  if (serie >= 0) chtHistorico->SelectPoint(serie, ponto);
}

void TfrmHistPreco::chtHistoricoChange(vcl::TObject& /*Sender*/) {
  // The cost line has no row of its own: the grid stays where it is.
  const int serie = chtHistorico->SelectedSeries();
  if (serie < 0 || serie >= series_de_preco_) return;
  const std::pair atual{serie, chtHistorico->CurrentPoint()};
  for (std::size_t r = 0; r < ponto_da_linha_.size(); ++r) {
    if (ponto_da_linha_[r] != atual) continue;
    sincronizando_ = true;
    const vcl::ScopeExit fim([this] { sincronizando_ = false; });
    cdsPrecos.SetRecNo(static_cast<int>(r) + 1);
    return;
  }
}

// ---- drawing ---------------------------------------------------------------------------------

std::string TfrmHistPreco::texto_celula(const vcl::TColumn& column) const {
  const vcl::TField* field = column.Field();
  if (field == nullptr) return {};
  const bool por_calculo = !cdsPrecosNRCALCPRECO->IsNull();
  if (field == cdsPrecosCDPRECOBASE) return field->AsString() + " - " + cdsPrecosDSPRECOBASE->AsString();
  if (field == cdsPrecosDTVALIPREBASE) return field->IsNull() ? std::string() : vcl::DateToStr(field->AsDateTime());
  if (field == cdsPrecosNRCALCPRECO) return por_calculo ? field->DisplayText() : "—";
  if (field == cdsPrecosDTINICALC) return field->IsNull() ? std::string() : data_hora(field->AsDateTime());
  if (column.Index() == coluna_variacao_) {
    // The change against the price replaced, where that is known and not zero.
    if (cdsPrecosVRPRECOANT->IsNull() || cdsPrecosVRPRECOANT->AsFloat() == 0) return {};
    const double v = std::round((field->AsFloat() / cdsPrecosVRPRECOANT->AsFloat() - 1) * 10000) / 100;
    if (v > 0) return "▲ +" + preco(v) + "%";
    if (v < 0) return "▼ -" + preco(-v) + "%";
    return preco(0) + "%";
  }
  if (field == cdsPrecosVRITEPREBASE) return preco(field->AsFloat());
  if (field == cdsPrecosVRPRECOANT) {
    // Without the run that stored the price, what it replaced is not known.
    if (!por_calculo) return "—";
    return field->IsNull() ? std::string("nenhum") : preco(field->AsFloat());
  }
  return field->DisplayText();
}

void TfrmHistPreco::dbgPadraoDrawColumnCell(vcl::TObject& /*Sender*/, const vcl::TRect& Rect,
                                            int /*DataCol*/, vcl::TColumn& Column,
                                            vcl::TGridDrawState State) {
  vcl::TCanvas& canvas = dbgPadrao->Canvas();
  const bool selecionada = (State & vcl::gdSelected) != 0;
  canvas.Brush.Color = selecionada ? vcl::clHighlight : vcl::clInfoBk;
  canvas.FillRect(Rect);
  canvas.Font.Color = selecionada ? vcl::clHighlightText : vcl::clWindowText;
  const std::string texto = texto_celula(Column);
  const bool direita = Column.Title().Alignment == vcl::TAlignment::taRightJustify;
  const int x = direita ? Rect.Right - canvas.TextWidth(texto) - 2 : Rect.Left + 2;
  canvas.TextOut(x, Rect.Top + 2, texto);
  if ((State & vcl::gdFocused) != 0) canvas.DrawFocusRect(Rect);
}

}  // namespace Cli_ped05912
