// The review of a price run's prices: loading the rows, the order and the filters over a row view
// of the data set (a permutation of the rows, never a copy of them), the totals, the drawing of
// rises and falls, and the commands of a simulation.

#include "simulation/Cli_ped05911.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "contracts/PacketFields.h"
#include "framework/BusyCursor.h"
#include "platform/EditMask.h"
#include "platform/FormatFloat.h"
#include "platform/TextFold.h"
#include "unit/UnitState.h"

namespace Cli_ped05911 {

namespace f = contracts::fields;

TfrmSimulaCalcPreco* frmSimulaCalcPreco = nullptr;
bool boStCriado = false;

// Returns true only when the modal result is mrOk. Revisa runs before the window is shown, so rows
// that cannot be read raise to the caller with no half-filled review on screen.
bool CriaSimulaCalcPreco(const unit::RevisaoPrecos& revisao) {
  const frm::BusyCursor cursor;
  TfrmSimulaCalcPreco& form = unit::UnitWindow(frmSimulaCalcPreco, boStCriado);
  try {
    form.Revisa(revisao);
  } catch (...) {
    // Rows the review cannot read: the window goes with the error.
    unit::ReleaseUnitWindow(frmSimulaCalcPreco);
    boStCriado = false;
    throw;
  }
  return cursor.ShowModal(form) == vcl::TModalResult::mrOk;
}

void Initialization() { boStCriado = false; }

void Finalization() {
  unit::ReleaseUnitWindow(frmSimulaCalcPreco);
  unit::ReleaseUnitState(boStCriado);
}

TfrmSimulaCalcPreco::TfrmSimulaCalcPreco(vcl::TComponent* owner) : frm::TfrmRotiGeral(owner) {
  layout();
}

TfrmSimulaCalcPreco::~TfrmSimulaCalcPreco() {
  unit::ForgetUnitWindow(frmSimulaCalcPreco, this, &boStCriado);
}

namespace {

// Stands for an empty cell in the numeric columns. NaN has no place in an ordering, so it must be
// sorted out with isnan or classe_ before values are compared.
constexpr double kNulo = std::numeric_limits<double>::quiet_NaN();
// Class of a row: a new price with a percentage, a new price without one, no new price. ordena
// adds the last two values to a base key, so kFalha must stay above kSemPercentual for failures to
// come last.
constexpr std::uint8_t kComPercentual = 0, kSemPercentual = 1, kFalha = 2;

std::string inteiro(std::size_t n) { return vcl::FormatFloat("#,##0", static_cast<double>(n)); }

// A change with its sign, and the arrow that tells a rise from a fall without colours.
std::string variacao(double v, const char* sufixo) {
  if (v > 0) return "▲ +" + vcl::FormatFloat("#,##0.00", v) + sufixo;
  if (v < 0) return "▼ -" + vcl::FormatFloat("#,##0.00", -v) + sufixo;
  return vcl::FormatFloat("#,##0.00", 0) + sufixo;
}

// A text as names are sorted: capitals, the accented Latin letters as their plain ones.
std::string chave_texto(const std::string& texto) {
  // Works on code points, since these accented letters take two bytes in UTF-8. "São" becomes
  // "SÃO"; Ã is U+00C3, entry 3 of the table, an A, giving "SAO". U+00D7, the multiplication sign,
  // is left alone; its "*" just keeps the later entries in place.
  std::u32string letras = vcl::Utf8ToUtf32(vcl::AnsiUpperCase(texto));
  static const char32_t kSemAcento[] = U"AAAAAAACEEEEIIIIDNOOOOO*OUUUUY";  // U+00C0 .. U+00DD
  for (char32_t& c : letras) {
    if (c >= 0xC0 && c <= 0xDD && c != 0xD7) c = kSemAcento[c - 0xC0];
  }
  return vcl::Utf32ToUtf8(letras);
}

// A float's order as an unsigned integer's.
std::uint32_t ordem_de(float v) {
  // Positive floats already compare like their bits, so setting the top bit lifts them above the
  // negatives. For negatives larger bits mean a smaller value, hence the inversion: -2.0
  // (0xC0000000) gives 0x3FFFFFFF and -1.0 (0xBF800000) gives 0x407FFFFF, in the right order.
  const auto bits = std::bit_cast<std::uint32_t>(v);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

bool numerica(const vcl::TField* field) {
  return field != nullptr && field->DataType() == vcl::TFieldType::Float;
}

}  // namespace

// ---- loading ------------------------------------------------------------------------------

void TfrmSimulaCalcPreco::Revisa(const unit::RevisaoPrecos& revisao) {
  // The callbacks present in the request decide the mode: with confirma the window is a simulation
  // to confirm or cancel, without it a plain review to close. The button for simulating again
  // depends on simula_novamente alone.
  revisao_ = revisao;
  if (!revisao_.titulo.empty()) SetCaption(revisao_.titulo);
  const bool simulacao = static_cast<bool>(revisao_.confirma);
  confirmavel_ = simulacao;
  sbtConfirma.SetVisible(simulacao);
  sbtSimular->SetVisible(static_cast<bool>(revisao_.simula_novamente));
  sbtFechar.SetCaption(simulacao ? "Cancelar" : "Fechar");
  sbtFechar.SetHint(simulacao ? "Cancelar" : "Fechar");
  carrega(revisao_.linhas);
  habilita();
}

// Takes one packet or an array of them: the first replaces the data, the rest are appended, and an
// empty array gives a newly created data set. The arrays beside it are indexed by stored row, so
// le_chaves must rebuild percentual_ and classe_, and the cached columns must be dropped, before
// ordena uses them.
void TfrmSimulaCalcPreco::carrega(const vcl::Variant& linhas) {
  cdsSimulacao.DisableControls();
  struct Resume {
    vcl::TClientDataSet& data_set;
    ~Resume() { data_set.EnableControls(); }
  } resume{cdsSimulacao};
  if (linhas.IsArray()) {
    if (linhas.ArrayLength() == 0) {
      cdsSimulacao.Close();
      cdsSimulacao.CreateDataSet();
    }
    for (std::size_t i = 0; i < linhas.ArrayLength(); ++i) {
      if (i == 0) {
        cdsSimulacao.SetData(linhas[0]);
      } else {
        cdsSimulacao.AppendData(linhas[i]);
      }
    }
  } else {
    cdsSimulacao.SetData(linhas);
  }
  le_chaves();
  numeros_.assign(static_cast<std::size_t>(cdsSimulacao.FieldCount()), std::nullopt);
  textos_.assign(static_cast<std::size_t>(cdsSimulacao.FieldCount()), std::nullopt);
  ordena(coluna_ordem_, crescente_);
  cdsSimulacao.First();
}

// One pass over the rows fills the classes, the percentages and the totals. Products are counted
// at a change of code, so rows of one product must be adjacent: a code returning later would count
// again.
void TfrmSimulaCalcPreco::le_chaves() {
  const int n = cdsSimulacao.RecordCount();
  const int percentual = cdsSimulacaoVRPERVARIACAO->Index();
  const int novo = cdsSimulacaoVRPRECONOVO->Index();
  const int produto = cdsSimulacaoCDPRODUTO->Index();
  percentual_.assign(static_cast<std::size_t>(n), kNulo);
  classe_.assign(static_cast<std::size_t>(n), kComPercentual);
  totais_ = {};
  // Cells read in place: 200,000 rows are read here each time the review opens.
  const std::string vazio;
  // Points at the previous row's code instead of copying it. The loop does not change the data
  // set, and vazio is declared outside it so that its address stays good too.
  const std::string* anterior = nullptr;
  bool anterior_falhou = false;
  double soma = 0;
  std::size_t com_percentual = 0;
  int alta = -1, baixa = -1;
  for (int r = 0; r < n; ++r) {
    const auto i = static_cast<std::size_t>(r);
    const std::vector<vcl::Variant>& linha = cdsSimulacao.RowRefAt(r);
    const vcl::Variant& celula = linha[static_cast<std::size_t>(produto)];
    const std::string& codigo = celula.Type() == vcl::VarType::String ? celula.AsStringRef() : vazio;
    // A product's rows come together, one a price base, as the server gives them.
    const bool outro = anterior == nullptr || codigo != *anterior;
    if (outro) ++totais_.produtos;
    // No new price: the product failed (IDERRO says why).
    if (linha[static_cast<std::size_t>(novo)].IsNull()) {
      classe_[i] = kFalha;
      // Consecutive failed rows of one product add one failure. Rows A, A, B, all failed, count 2:
      // the second A is skipped, and the change to B counts although anterior_falhou is still set.
      if (outro || !anterior_falhou) ++totais_.falhas;
      anterior_falhou = true;
    } else {
      anterior_falhou = false;
      ++totais_.precos;
      const vcl::Variant& pct = linha[static_cast<std::size_t>(percentual)];
      if (pct.IsNull()) {
        classe_[i] = kSemPercentual;
      } else {
        const double v = pct.AsDouble();
        percentual_[i] = v;
        soma += v;
        ++com_percentual;
        // The strict comparisons keep the first row on a tie, and zero is neither a rise nor a
        // fall. With no rise at all alta stays -1 and the label reads "nenhuma"; baixa works the
        // same way.
        if (v > 0 && (alta < 0 || v > percentual_[static_cast<std::size_t>(alta)])) alta = r;
        if (v < 0 && (baixa < 0 || v < percentual_[static_cast<std::size_t>(baixa)])) baixa = r;
      }
    }
    anterior = &codigo;
  }
  if (com_percentual > 0) totais_.media = soma / static_cast<double>(com_percentual);
  const int arvore = cdsSimulacaoCDARVPROD->Index();
  const auto codigo_de = [&](int r) {
    return vcl::FormatMaskText(Morvala::DBPict(0), vcl::VarToStr(cdsSimulacao.ValueAt(r, arvore)));
  };
  if (alta >= 0) {
    totais_.alta = percentual_[static_cast<std::size_t>(alta)];
    totais_.produto_alta = codigo_de(alta);
  }
  if (baixa >= 0) {
    totais_.baixa = percentual_[static_cast<std::size_t>(baixa)];
    totais_.produto_baixa = codigo_de(baixa);
  }
  mostra_totais();
}

void TfrmSimulaCalcPreco::mostra_totais() {
  const auto percentual = [](const std::optional<double>& v) {
    return v ? variacao(*v, "%") : std::string("nenhuma");
  };
  lblTotProdutos->SetCaption("Produtos: " + inteiro(totais_.produtos));
  lblTotPrecos->SetCaption("Preços: " + inteiro(totais_.precos));
  lblTotFalhas->SetCaption("Falhas: " + inteiro(totais_.falhas));
  lblTotMedia->SetCaption("Variação média: " + percentual(totais_.media));
  lblTotAlta->SetCaption("Maior alta: " + percentual(totais_.alta) +
                         (totais_.alta ? " (" + totais_.produto_alta + ")" : std::string()));
  lblTotBaixa->SetCaption("Maior baixa: " + percentual(totais_.baixa) +
                          (totais_.baixa ? " (" + totais_.produto_baixa + ")" : std::string()));
}

// ---- order and filters --------------------------------------------------------------------

template <class Read>
void TfrmSimulaCalcPreco::le_coluna(Read&& read) {
  // The rows aside are read in their stored places; the view comes back with the next filter.
  cdsSimulacao.DisableControls();
  struct Resume {
    vcl::TClientDataSet& data_set;
    ~Resume() { data_set.EnableControls(); }
  } resume{cdsSimulacao};
  cdsSimulacao.ClearRowView();
  for (int r = 0; r < cdsSimulacao.RecordCount(); ++r) read(r);
}

// Reads the column on first use and keeps it until carrega loads other rows. Values are indexed by
// stored row, so a new order or filter does not make them stale.
const std::vector<double>& TfrmSimulaCalcPreco::numeros(int field_index) {
  std::optional<std::vector<double>>& column = numeros_[static_cast<std::size_t>(field_index)];
  if (!column) {
    std::vector<double> values(percentual_.size(), kNulo);
    le_coluna([&](int r) {
      const vcl::Variant v = cdsSimulacao.ValueAt(r, field_index);
      if (!v.IsNull()) values[static_cast<std::size_t>(r)] = v.AsDouble();
    });
    column = std::move(values);
  }
  return *column;
}

const std::vector<std::string>& TfrmSimulaCalcPreco::textos(int field_index) {
  std::optional<std::vector<std::string>>& column = textos_[static_cast<std::size_t>(field_index)];
  if (!column) {
    std::vector<std::string> values(percentual_.size());
    // Letter case and accents do not part names: compared as their capitals.
    le_coluna([&](int r) {
      values[static_cast<std::size_t>(r)] = chave_texto(vcl::VarToStr(cdsSimulacao.ValueAt(r, field_index)));
    });
    column = std::move(values);
  }
  return *column;
}

// ordem_ holds stored row numbers in display order. It is rebuilt from 0 to n-1 on each call, and
// filtra at the end picks the visible rows out of it. kMaiorVariacao, or a column with no field,
// selects the default order, which ignores crescente.
void TfrmSimulaCalcPreco::ordena(int coluna, bool crescente) {
  coluna_ordem_ = coluna;
  crescente_ = crescente;
  const std::size_t n = percentual_.size();
  ordem_.resize(n);
  std::iota(ordem_.begin(), ordem_.end(), 0u);
  const vcl::TField* field =
      coluna == kMaiorVariacao ? nullptr : dbgPadrao->Columns(coluna).Field();
  if (field == nullptr) {
    // Biggest change first; then the prices with no change in per cent, then the failures. The
    // order the review opens in, so a sort in linear time (two counting passes of 16 bits, stable:
    // equal sizes keep the stored order).
    std::vector<std::uint32_t> chave(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Negating the size gives the biggest change the smallest key: 2% gives 0x3FFFFFFF, 1% gives
      // 0x407FFFFF. Percentages end at 0x7FFFFFFF, no change, so 0xFFFFFFFE for a price without
      // one and 0xFFFFFFFF for a failure come after them.
      chave[i] = classe_[i] == kComPercentual ? ordem_de(static_cast<float>(-std::fabs(percentual_[i])))
                                              : 0xFFFFFFFDu + classe_[i];
    }
    std::vector<std::uint32_t> outra(n);
    // One slot more than the 65536 values of a 16-bit digit: counts are stored one place up, so
    // that after partial_sum conta[d] is the first output position for digit d. With digits 5, 3,
    // 5, conta[3] is 0 and conta[5] is 1.
    std::vector<std::uint32_t> conta(1u << 16 | 1u);
    // The low half must go first: the stable second pass then keeps that order among equal high
    // halves. The swap after each pass leaves the result in ordem_.
    for (const int deslocamento : {0, 16}) {
      std::fill(conta.begin(), conta.end(), 0u);
      for (const std::uint32_t r : ordem_) ++conta[((chave[r] >> deslocamento) & 0xFFFFu) + 1];
      std::partial_sum(conta.begin(), conta.end(), conta.begin());
      for (const std::uint32_t r : ordem_) outra[conta[(chave[r] >> deslocamento) & 0xFFFFu]++] = r;
      ordem_.swap(outra);
    }
    coluna_ordem_ = kMaiorVariacao;
  } else if (numerica(field)) {
    const std::vector<double>& v = numeros(field->Index());
    // Empty cells last, in either direction; equal values keep the stored order.
    std::vector<std::pair<std::pair<bool, double>, std::uint32_t>> chaves(n);
    for (std::size_t i = 0; i < n; ++i) {
      const bool vazio = std::isnan(v[i]);
      // Sorts by emptiness, then value, then stored row. Descending order negates the value
      // instead of reversing the result, so empty cells stay last and ties keep the stored order:
      // 3 and 7 become -3 and -7, and 7 comes first.
      chaves[i] = {{vazio, vazio ? 0 : (crescente ? v[i] : -v[i])}, static_cast<std::uint32_t>(i)};
    }
    std::sort(chaves.begin(), chaves.end());
    for (std::size_t i = 0; i < n; ++i) ordem_[i] = chaves[i].second;
  } else {
    const std::vector<std::string>& v = textos(field->Index());
    std::sort(ordem_.begin(), ordem_.end(), [&](std::uint32_t a, std::uint32_t b) {
      const int c = v[a].compare(v[b]);
      if (c != 0) return crescente ? c < 0 : c > 0;
      return a < b;
    });
  }
  for (int c = 0; c < dbgPadrao->ColumnCount(); ++c) {
    // Starts from the plain title kept in titulos_, so arrows do not pile up over repeated sorts.
    std::string titulo = titulos_[static_cast<std::size_t>(c)];
    if (c == coluna_ordem_) titulo += crescente_ ? " ▲" : " ▼";
    dbgPadrao->Columns(c).SetTitleCaption(titulo);
  }
  lblOrdem->SetCaption(coluna_ordem_ == kMaiorVariacao
                           ? std::string("Ordem: maior variação primeiro")
                           : "Ordem: " + titulos_[static_cast<std::size_t>(coluna_ordem_)] +
                                 (crescente_ ? ", crescente" : ", decrescente"));
  filtra();
}

// The failures box outranks the bound. The bound is taken without its sign and strictly: with 5, a
// change of -7.2 shows and one of 5.0 does not. An empty field means no bound, while 0 still
// filters, hiding unchanged prices and failures.
void TfrmSimulaCalcPreco::filtra() {
  const bool so_falhas = chkFalhas->Checked();
  const bool por_variacao = !vcl::Trim(nedVariacao->Text()).empty();
  const double limite = por_variacao ? std::fabs(nedVariacao->GetNumber()) : 0;
  std::vector<std::uint32_t> vista;
  vista.reserve(ordem_.size());
  for (const std::uint32_t r : ordem_) {
    bool mostra = true;
    if (so_falhas) {
      mostra = classe_[r] == kFalha;
    } else if (por_variacao) {
      // A price where none was in force is a change beyond any bound; a failure is no change.
      mostra = classe_[r] == kSemPercentual ||
               (classe_[r] == kComPercentual && std::fabs(percentual_[r]) > limite);
    }
    if (mostra) vista.push_back(r);
  }
  const std::size_t mostradas = vista.size();
  cdsSimulacao.SetRowView(std::move(vista));
  lblLinhas->SetCaption("Mostrando " + inteiro(mostradas) + " de " + inteiro(ordem_.size()) +
                        " linhas");
}

void TfrmSimulaCalcPreco::dbgPadraoTitleClick(vcl::TColumn& Column) {
  if (simulando_ || !cdsSimulacao.Active()) return;
  const bool mesma = Column.Index() == coluna_ordem_;
  ordena(Column.Index(), mesma ? !crescente_ : true);
}

void TfrmSimulaCalcPreco::sbtOrdenarClick(vcl::TObject& /*Sender*/) {
  const int coluna = dbgPadrao->SelectedIndex();
  if (coluna >= 0 && coluna < dbgPadrao->ColumnCount()) dbgPadraoTitleClick(dbgPadrao->Columns(coluna));
}

void TfrmSimulaCalcPreco::nedVariacaoExit(vcl::TObject& /*Sender*/) {
  if (cdsSimulacao.Active() && !simulando_) filtra();
}

void TfrmSimulaCalcPreco::nedVariacaoKeyDown(vcl::TObject& /*Sender*/, vcl::Word& Key,
                                             vcl::TShiftState Shift) {
  if (Key != vcl::VK_RETURN || Shift != 0) return;
  Key = 0;
  nedVariacaoExit(*nedVariacao);
}

void TfrmSimulaCalcPreco::chkFalhasClick(vcl::TObject& /*Sender*/) {
  if (cdsSimulacao.Active() && !simulando_) filtra();
}

// ---- drawing ------------------------------------------------------------------------------

std::string TfrmSimulaCalcPreco::texto_celula(const vcl::TColumn& column, bool& alta,
                                              bool& baixa) const {
  // alta and baixa are set only for cells that tell a change, so the caller must pass them in as
  // false. An error code outside the list below is shown as it is.
  const vcl::TField* field = column.Field();
  if (field == nullptr) return {};
  if (field == cdsSimulacaoCDARVPROD) return vcl::FormatMaskText(Morvala::DBPict(0), field->AsString());
  if (field == cdsSimulacaoIDERRO) {
    const std::string erro = field->AsString();
    if (erro == "N") return msgPadrao.Msg("Preco_Neg");
    if (erro == "Z") return msgPadrao.Msg("Div_Zero");
    if (erro == "F") return msgPadrao.Msg("Sem_Formula");
    if (erro == "C") return msgPadrao.Msg("Sem_Custo");
    if (erro == "G") return msgPadrao.Msg("Preco_Grande");
    return erro;
  }
  if (!numerica(field)) return field->DisplayText();
  if (field->IsNull()) return {};
  const double v = field->AsFloat();
  if (field == cdsSimulacaoVRVARIACAO || field == cdsSimulacaoVRPERVARIACAO) {
    alta = v > 0;
    baixa = v < 0;
    return variacao(v, field == cdsSimulacaoVRPERVARIACAO ? "%" : "");
  }
  // The new price has no direction of its own: it takes its colour from the change in the same
  // row, and gets none when that is empty.
  if (field == cdsSimulacaoVRPRECONOVO && !cdsSimulacaoVRVARIACAO->IsNull()) {
    const double mudanca = cdsSimulacaoVRVARIACAO->AsFloat();
    alta = mudanca > 0;
    baixa = mudanca < 0;
  }
  return vcl::FormatFloat("#,##0.00", v);
}

void TfrmSimulaCalcPreco::dbgPadraoDrawColumnCell(vcl::TObject& /*Sender*/, const vcl::TRect& Rect,
                                                  int /*DataCol*/, vcl::TColumn& Column,
                                                  vcl::TGridDrawState State) {
  vcl::TCanvas& canvas = dbgPadrao->Canvas();
  const bool selecionada = (State & vcl::gdSelected) != 0;
  canvas.Brush.Color = selecionada ? vcl::clHighlight : vcl::clInfoBk;
  canvas.FillRect(Rect);
  bool alta = false, baixa = false;
  const std::string texto = texto_celula(Column, alta, baixa);
  // Rises in green, falls in red; the arrow and the sign tell them apart in grey, and in the
  // highlight colours of the selected row.
  vcl::TColor cor = vcl::clWindowText;
  if (alta) cor = vcl::clGreen;
  if (baixa) cor = vcl::clRed;
  if (Column.Field() == cdsSimulacaoIDERRO) cor = vcl::clMaroon;
  canvas.Font.Color = selecionada ? vcl::clHighlightText : cor;
  const int x = numerica(Column.Field()) ? Rect.Right - canvas.TextWidth(texto) - 2 : Rect.Left + 2;
  canvas.TextOut(x, Rect.Top + 2, texto);
  if ((State & vcl::gdFocused) != 0) canvas.DrawFocusRect(Rect);
}

// ---- commands -----------------------------------------------------------------------------

void TfrmSimulaCalcPreco::habilita() {
  // Must be called after a change to confirmavel_ or simulando_; the controls do not follow the
  // flags by themselves.
  sbtConfirma.SetEnabled(confirmavel_ && !simulando_);
  sbtSimular->SetEnabled(!simulando_);
  sbtOrdenar->SetEnabled(!simulando_);
  sbtFechar.SetEnabled(!simulando_);
  panFiltro->SetEnabled(!simulando_);
}

void TfrmSimulaCalcPreco::FormKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift) {
  // Keys can arrive here during a simulation because simulando_progresso processes messages. Key
  // is cleared so that none of them starts a command meanwhile.
  if (simulando_) {
    // Only Esc means something while the prices are simulated again: it stops them.
    if (Key == vcl::VK_ESCAPE) cancelado_ = true;
    Key = 0;
    return;
  }
  if (Key == kTeclaSimular && Shift == 0) {
    Key = 0;
    sbtSimular->Click();
    return;
  }
  if (Key == 'O' && Shift == vcl::ssCtrl) {
    Key = 0;
    sbtOrdenar->Click();
    return;
  }
  frm::TfrmRotiGeral::FormKeyDown(Sender, Key, Shift);
}

void TfrmSimulaCalcPreco::FormCloseQuery(vcl::TObject& /*Sender*/, bool& CanClose) {
  if (!simulando_) return;
  // Closing while the prices are simulated again stops them first.
  cancelado_ = true;
  // The request is only noted: the window stays open, and once the simulation has stopped it has
  // to be closed again.
  CanClose = false;
}

void TfrmSimulaCalcPreco::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmRotiGeral::FormClose(Sender, Action);
  boStCriado = false;
}

void TfrmSimulaCalcPreco::sbtConfirmaClick(vcl::TObject& /*Sender*/) {
  if (!revisao_.confirma || !confirmavel_ || simulando_) return;
  {
    const Showavi::TShowAviGuard busy;
    // A refusal (the data changed) raises: its message is shown and the review stays.
    revisao_.confirma();
  }
  // Reached only when confirma returned normally; mrOk is the result that makes
  // CriaSimulaCalcPreco return true.
  SetModalResult(vcl::TModalResult::mrOk);
}

// Passed to simula_novamente as its progress callback; false asks it to stop. ProcessMessages lets
// Esc or a close request set cancelado_, so the flag is read after it.
bool TfrmSimulaCalcPreco::simulando_progresso(std::size_t feitos, std::size_t total) {
  lblProgresso->SetCaption(msgPadrao.Msg("Simulando") + " " + inteiro(feitos) + " de " +
                           inteiro(total) + " produtos. Esc cancela.");
  lblProgresso->SetVisible(true);
  vcl::Application().ProcessMessages();
  return !cancelado_;
}

void TfrmSimulaCalcPreco::sbtSimularClick(vcl::TObject& /*Sender*/) {
  if (!revisao_.simula_novamente || simulando_) return;
  // Set before any message is processed, so that a second click, a sort or a filter change is
  // refused while the callback runs.
  simulando_ = true;
  cancelado_ = false;
  habilita();
  // Its destructor runs on success, interruption and exception alike, after confirmavel_ has its
  // final value, so the last habilita shows the right buttons.
  struct Done {
    TfrmSimulaCalcPreco& form;
    ~Done() {
      form.simulando_ = false;
      form.habilita();
    }
  } done{*this};
  const vcl::Variant linhas = revisao_.simula_novamente(
      [this](std::size_t feitos, std::size_t total) { return simulando_progresso(feitos, total); });
  if (linhas.IsNull()) {
    // The simulation behind the rows shown was replaced by the one stopped: they can no longer
    // be stored as they stand.
    confirmavel_ = false;
    lblProgresso->SetCaption(msgPadrao.Msg("Interrompida"));
    return;
  }
  lblProgresso->SetVisible(false);
  revisao_.linhas = linhas;
  // A complete simulation makes the rows confirmable again after an earlier interruption had
  // withdrawn that.
  confirmavel_ = static_cast<bool>(revisao_.confirma);
  carrega(linhas);
}

}  // namespace Cli_ped05911
