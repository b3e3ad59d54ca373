/*
 * Drives a window with two linked grids: leaving the filter panel loads products from the server,
 * and each product that becomes current loads its own items. panFiltroExit checks the factor,
 * fetches the products and records the filter in lista_ before filling the data set, because the
 * item calls that follow read their branch and factor from that record. A non-empty stListaProd
 * switches the window to a given product list, where only the factor stays open in the filter.
 * Habilita derives the state of the commands from the data sets, the focus and that mode. The unit
 * variables outlive the window, and other screens reach them through the Access object registered
 * at initialisation.
 */
#include "composition/Cli_ped05906.h"

#include "composition/shared/CompositionState.h"
#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "framework/BusyCursor.h"
#include "framework/FieldCheck.h"
#include "unit/Openers.h"
#include "unit/UnitState.h"

namespace Cli_ped05906 {

namespace f = contracts::fields;
namespace m = contracts::rdmOpcioPrBase;
using vcl::TDataSetState;

TfrmCompPrecoProd* frmCompPrecoProd = nullptr;
bool boStCriado = false;
// Empty means the products come from the filter; otherwise this text is sent to kGetListaProd and
// the filter is locked except for the factor.
std::string stListaProd;
std::int16_t inTpCusto = 0;
double stOLD = 0.0;
std::string stFormula;
std::string stCdFatPreco;

void CriaCompPrecoProd(const vcl::Variant& parametro) {
  const frm::BusyCursor cursor;
  // Set before the window is created or shown, because the first activation reads it to choose
  // between the filter and the product list.
  stListaProd = parametro.AsString();
  TfrmCompPrecoProd& form = unit::UnitWindow(frmCompPrecoProd, boStCriado);
  form.SetWindowState(vcl::TWindowState::wsNormal);
  form.Show();
}

namespace {

// The composition as the side screens see it (composition/shared/CompositionState.h): read and
// written at the moment they ask, from the window when there is one.
class Access final : public CompositionAccess {
 public:
  // Without a window only the factor is filled in, since it is unit state; branch and cost type
  // exist only on the form.
  CompositionState Read() const override {
    CompositionState state;
    state.fator = stCdFatPreco;
    if (frmCompPrecoProd != nullptr) {
      state.open = true;
      state.filial = frmCompPrecoProd->medCdFilial->Text();
      state.tipo_custo = frmCompPrecoProd->stCdTpCusto;
    }
    return state;
  }
  void WriteBack(const CompositionState& state) override {
    stCdFatPreco = state.fator;
    // The cost type goes back only if a window was open when the state was read and one still
    // exists now, as it may have closed in between. The factor is stored in either case.
    if (state.open && frmCompPrecoProd != nullptr) frmCompPrecoProd->stCdTpCusto = state.tipo_custo;
  }
  void Reload() override {
    if (frmCompPrecoProd != nullptr) frmCompPrecoProd->RecarregaProdutos();
  }
};

// Registered by address, so it has static lifetime; Finalization replaces the registration with
// null.
Access composition_access;

}  // namespace

void Initialization() {
  boStCriado = false;
  RegisterCompositionAccess(&composition_access);
}

void Finalization() {
  // The window goes before the unit state because the form was bound to stCdFatPreco in its
  // constructor and its destructor still uses boStCriado.
  unit::ReleaseUnitWindow(frmCompPrecoProd);
  unit::ReleaseUnitState(boStCriado, stListaProd, inTpCusto, stOLD, stFormula, stCdFatPreco);
  RegisterCompositionAccess(nullptr);
}

TfrmCompPrecoProd::TfrmCompPrecoProd(vcl::TComponent* owner) : frm::TfrmPadraoGrid(owner) {
  // layout() has to run first: CreateFatAjuste dereferences controls that are null until they are
  // built.
  layout();
  CreateFatAjuste(adqFatAjuste, *medCdFatAjuste, *edtNmFatAjuste, stCdFatPreco, msgPadrao);
}

TfrmCompPrecoProd::~TfrmCompPrecoProd() {
  // Access and CriaCompPrecoProd work through the global pointer, so it must not go on naming a
  // destroyed form.
  unit::ForgetUnitWindow(frmCompPrecoProd, this, &boStCriado);
}

// ---- helpers ---------------------------------------------------------------------------------

vcl::TAppServer& TfrmCompPrecoProd::servidor() { return netCompPrecoProd->OpenAppServer(); }

void TfrmCompPrecoProd::carrega(vcl::TClientDataSet& data_set, const vcl::Variant& result) {
  data_set.SetData(Consiste::CheckResultServ(result, true, 0));
}

std::string TfrmCompPrecoProd::filial() const { return lista_.filial; }

std::string TfrmCompPrecoProd::produto() const {
  // An empty result stands for "no current product"; RecarregaProdutos relies on it to know there
  // is nothing to return to.
  if (!cdsProduto.Active() || cdsProduto.IsEmpty()) return {};
  return cdsProdutoCDPRODUTO->AsString();
}

std::string TfrmCompPrecoProd::fator() const { return lista_.fator; }

bool TfrmCompPrecoProd::item_em_edicao() const {
  // A closed data set is in neither state, so this is also false before any items are loaded.
  return cdsItens.State() == TDataSetState::dsEdit || cdsItens.State() == TDataSetState::dsInsert;
}

std::string TfrmCompPrecoProd::codigo() const { return cdsItensCDITFORPRECO->AsString(); }

// ---- lifecycle -------------------------------------------------------------------------------

void TfrmCompPrecoProd::FormCreate(vcl::TObject& Sender) {
  frm::TfrmPadraoGrid::FormCreate(Sender);
  const Showavi::TShowAviGuard busy;
  netCompPrecoProd->SetConnected(true);
  boPrimeiraVez = true;
  // The factor outlives the window as unit state, so it is cleared here to make a new window start
  // without the previous one's choice.
  stCdFatPreco.clear();
}

void TfrmCompPrecoProd::netCompPrecoProdBeforeConnect(vcl::TSocketConnection& Sender) {
  Sender.SetHost(Morvala::WebURL());
  Sender.SetPort(Morvala::WebPort());
}

void TfrmCompPrecoProd::netCustosBeforeConnect(vcl::TSocketConnection& Sender) {
  Sender.SetPort(Morvala::WebPort());
  Sender.SetHost(Morvala::WebURL());
}

void TfrmCompPrecoProd::FormActivate(vcl::TObject& /*Sender*/) {
  Repaint();
  // A message box shown by these steps may activate the window again: one run at a time.
  if (!boPrimeiraVez || ativando_) return;
  ativando_ = true;
  // Released on every way out, including an exception, so a failed step does not block later
  // activations.
  const vcl::ScopeExit fim([this] { ativando_ = false; });

  cbbTipoCust->SetItems(Lib00500::ListaTipoCusto(*netCustos, nullptr));
  cbbTipoCust->SetItemIndex(0);
  inTpCusto = static_cast<std::int16_t>(Lib00500::NumeroTipoCusto(cbbTipoCust->ItemIndex()));

  // Code first, name second: medCdFilialChange blanks the name whenever the code changes.
  medCdFilial->SetText(Morvala::FiliProc());
  edtNmFilial->SetText(Morvala::NomeFiliProc());

  // When ModuFili() is true the branch is fixed to the one just filled in, so its label, field and
  // search are all closed.
  const bool filial_livre = !Morvala::ModuFili();
  lblFilial->SetEnabled(filial_livre);
  medCdFilial->SetEnabled(filial_livre);
  btnPesqFilial->SetEnabled(filial_livre);

  if (!stListaProd.empty()) {
    carrega(cdsCustExped, servidor().Call(m::kGetCustExped, {medCdFilial->Text()}));
    const std::string nome = cdsCustExped.FieldByName(f::NMTIPOCUSTO).AsString();
    // Stays -1 when no entry equals the server's name exactly, which leaves the combo with no
    // selection.
    int indice = -1;
    const auto& itens = cbbTipoCust->Items();
    for (std::size_t i = 0; i < itens.size(); ++i) {
      if (itens[i] == nome) {
        indice = static_cast<int>(i);
        break;
      }
    }
    cbbTipoCust->SetItemIndex(indice);
    // The preset is a selection like any other: the number follows it, as on a change.
    inTpCusto = static_cast<std::int16_t>(Lib00500::NumeroTipoCusto(cbbTipoCust->ItemIndex()));
    Consiste::SetChildEnabled(*panFiltro, false);
    // The load below stops at the factor check until one is typed, before its own Habilita:
    // the list's rules (side screens closed, only the factor line open) apply from now on.
    Habilita();
  }

  // Translates the selected text into the cost type code, so it must follow both the default
  // selection and the list's preset.
  carrega(cdsTpCusto, servidor().Call(m::kCapturaCodigo, {cbbTipoCust->Text()}));
  stCdTpCusto = cdsTpCusto.FieldByName(f::CDTIPOCUSTO).AsString();

  // With a free branch and no list the user starts in the filter, and leaving the panel triggers
  // the load. Otherwise there is no branch to choose, so the panel's exit handling is run
  // directly.
  if (stListaProd.empty() && !Morvala::ModuFili()) {
    medCdFilial->SetFocus();
  } else {
    panFiltroExit(*panFiltro);
  }
  // Reached only when every step above succeeded. If one raises, for instance at the factor check,
  // the flag stays true and the sequence runs again at the next activation.
  boPrimeiraVez = false;
}

void TfrmCompPrecoProd::FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) {
  frm::TfrmPadraoGrid::FormClose(Sender, Action);
  netCompPrecoProd->SetConnected(false);
  boStCriado = false;
  stFormula.clear();
}

void TfrmCompPrecoProd::dtsPadraoStateChange(vcl::TDataSource& Sender) {
  frm::TfrmPadraoGrid::dtsPadraoStateChange(Sender);
  Habilita();
  const int coluna = Consiste::IndiceCol(*dbgItens, f::CDITFORPRECO);
  // A negative index means the grid has no such column. The ellipsis button is hidden while
  // browsing, so the code lookup is offered only during an edit or insert.
  if (coluna >= 0) {
    dbgItens->Columns(coluna).SetButtonStyle(cdsItens.State() == TDataSetState::dsBrowse
                                                 ? vcl::TColumnButtonStyle::cbsNone
                                                 : vcl::TColumnButtonStyle::cbsEllipsis);
  }
}

void TfrmCompPrecoProd::Habilita() {
  const bool com_produtos = cdsProduto.Active() && !cdsProduto.IsEmpty();
  const bool com_itens = cdsItens.Active() && !cdsItens.IsEmpty();
  const bool editando_item = item_em_edicao();
  const bool na_grade_itens = ActiveControl() == dbgItens;
  const bool na_grade_produtos = ActiveControl() == &dbgPadrao;
  const bool com_lista = !stListaProd.empty();
  const bool filial_fixa = Morvala::ModuFili();

  // Inserting needs only a product, while changing, deleting and checking also need an item. With
  // the focus on an empty items grid under a product, manutencao is true and item_atual false, so
  // only sbtIncluir of these four is enabled.
  const bool manutencao = na_grade_itens && com_produtos && !editando_item;
  const bool item_atual = manutencao && com_itens;
  const bool edicao = na_grade_itens && com_produtos && com_itens && editando_item;
  // Search works on whichever grid has the focus and needs rows in that grid; sbtProcurarClick
  // makes the same choice by focus.
  const bool procura =
      !editando_item && ((com_produtos && na_grade_produtos) || (com_itens && na_grade_itens));
  const bool outras_telas = !com_lista && !editando_item;

  const auto habilita = [](vcl::TControl& botao, vcl::TMenuItem* menu, bool enabled) {
    botao.SetEnabled(enabled);
    if (menu != nullptr) menu->SetEnabled(enabled);
  };
  habilita(sbtIncluir, &mnuIncluir, manutencao);
  habilita(sbtAlterar, &mnuAlterar, item_atual);
  habilita(sbtExcluir, &mnuExcluir, item_atual);
  habilita(sbtProcurar, &mnuProcurar, procura);
  habilita(sbtVerificar, &mnuVerificar, item_atual);
  habilita(sbtConfirmar, &mnuConfirmar, edicao);
  habilita(sbtCancelar, &mnuCancelar, edicao);
  habilita(*sbtCalcPrec, mnuCalcPrec, outras_telas);
  habilita(*sbtCadAutomatico, mnuCadAuto, outras_telas);
  // Stays enabled during an item edit, unlike the other side screens, because sbtFormCalcPrecClick
  // posts the item before it opens the editor.
  habilita(*sbtFormCalcPrec, mnuFormCalcPrec, com_produtos && com_itens);
  // The history only reads: a product is all it needs, but not the item being edited.
  habilita(*sbtHistPreco, mnuHistPreco, com_produtos && !editando_item);
  mnuCalcRealizados->SetEnabled(outras_telas);

  // Must run before the block below, which reopens the factor controls that this call has just
  // closed under a product list.
  Consiste::SetChildEnabled(*panFiltro, !com_lista && !editando_item && !filial_fixa);
  if (com_lista && !editando_item) {
    // With a product list only the factor can be changed (the load requires one).
    Label2->SetEnabled(true);
    medCdFatAjuste->SetEnabled(true);
    btpPesqFatAjuste->SetEnabled(true);
  }
}

void TfrmCompPrecoProd::dbgPadraoEnter(vcl::TObject& /*Sender*/) { Habilita(); }

void TfrmCompPrecoProd::dbgItensEnter(vcl::TObject& /*Sender*/) { Habilita(); }

// ---- filter and product list -----------------------------------------------------------------

void TfrmCompPrecoProd::medCdFilialChange(vcl::TObject& /*Sender*/) { edtNmFilial->SetText(""); }

void TfrmCompPrecoProd::medCdFilialExit(vcl::TObject& /*Sender*/) {
  frm::CheckField(*medCdFilial, true, msgPadrao, "Filial_Ni", [this] {
    // The adjusted code is written back before the query, so the lookup and the later server calls
    // use the same text as the field shows.
    medCdFilial->SetText(Consiste::Ajusta(medCdFilial->Text(), 4));
    qryFilial.Close();
    qryFilial.ParamByName("P_CDFILIAL").SetAsString(medCdFilial->Text());
    qryFilial.Open();
    if (qryFilial.IsEmpty()) {
      // Focus returns to the field before the message, because the name below must not be read
      // from an empty query.
      medCdFilial->SetFocus();
      Consiste::MensErro(msgPadrao.Msg("Filial_Nc"), true);
    }
    edtNmFilial->SetText(qryFilial.FieldByName(f::NMFILIAL).AsString());
  });
}

void TfrmCompPrecoProd::btnPesqFilialBeforePesq(vcl::TObject& /*Sender*/) {
  qryFilial.Close();
  // medCdFilialExit leaves this parameter set to a single branch; clearing it keeps the search
  // from being tied to that one.
  qryFilial.ParamByName("P_CDFILIAL").Clear();
  qryFilial.Open();
}

void TfrmCompPrecoProd::btnPesqFilialAfterPesq(vcl::TObject& /*Sender*/) {
  const Showavi::TShowAviGuard busy;
  // The code is set before the name, because a change of code blanks the name.
  medCdFilial->SetText(qryFilial.FieldByName(f::CDFILIAL).AsString());
  edtNmFilial->SetText(qryFilial.FieldByName(f::NMFILIAL).AsString());
}

void TfrmCompPrecoProd::cbbTipoCustChange(vcl::TObject& /*Sender*/) {
  // The number and the code of the cost type are kept apart, in inTpCusto and stCdTpCusto, and
  // both must follow every change of selection.
  inTpCusto = static_cast<std::int16_t>(Lib00500::NumeroTipoCusto(cbbTipoCust->ItemIndex()));
  carrega(cdsTpCusto, servidor().Call(m::kCapturaCodigo, {cbbTipoCust->Text()}));
  stCdTpCusto = cdsTpCusto.FieldByName(f::CDTIPOCUSTO).AsString();
}

void TfrmCompPrecoProd::panFiltroEnter(vcl::TObject& /*Sender*/) {
  // Entering the filter drops both lists, so rows of the old filter are not shown while it is
  // being changed. panFiltroExit puts the edit mask back once products arrive.
  cdsProduto.Close();
  cdsItens.Close();
  cdsProdutoCDARVPROD->SetEditMask("");
}

void TfrmCompPrecoProd::panFiltroExit(vcl::TObject& /*Sender*/) {
  // Comes before the busy window and any server call, so a refused factor stops the load with
  // nothing changed.
  Vd_FatAjuste(true);
  const Showavi::TShowAviGuard busy;
  const int niveis = Morvala::DBPictObj(0).GetTtNiveis();
  const std::string filial_filtro = medCdFilial->Text();
  // The checked result is held in a local first. If the call fails, cdsProduto and lista_ both
  // keep their old values and still match each other.
  const vcl::Variant produtos = Consiste::CheckResultServ(
      stListaProd.empty()
          ? servidor().Call(m::kGetProduto, {filial_filtro, niveis})
          : servidor().Call(m::kGetListaProd,
                            {filial_filtro, niveis, vcl::TCallArg::Ref(stListaProd)}),
      true, 0);
  // From here on the lists are this filter's: the packet puts its first product current, whose
  // items load at once.
  lista_ = {filial_filtro, FatAjusteRule().CurrentCode()};
  cdsProduto.SetData(produtos);
  if (!cdsProduto.IsEmpty()) cdsProdutoCDARVPROD->SetEditMask(Morvala::DBPict(0));
  Habilita();
}

void TfrmCompPrecoProd::carrega_itens() {
  if (!cdsProduto.Active() || cdsProduto.IsEmpty()) {
    // No product, no items to show or to insert.
    cdsItens.Close();
    return;
  }
  carrega(cdsItens, servidor().Call(m::kGetItens, {filial(), produto(), fator()}));
}

// The next product's items replace these: the item being edited is saved first, or the move
// is refused with the post's message.
void TfrmCompPrecoProd::cdsProdutoBeforeScroll(vcl::TDataSet& /*DataSet*/) { posta_item(); }

void TfrmCompPrecoProd::cdsProdutoAfterScroll(vcl::TDataSet& /*DataSet*/) { carrega_itens(); }

void TfrmCompPrecoProd::sbtVerificarClick(vcl::TObject& /*Sender*/) { carrega_itens(); }

void TfrmCompPrecoProd::sbtProcurarClick(vcl::TObject& Sender) {
  // Only the products grid is searched here; with the focus anywhere else the base class handles
  // the command.
  if (ActiveControl() == &dbgPadrao) {
    if (cdsProduto.Active() && !cdsProduto.IsEmpty()) Procurar::Procura(cdsProduto);
    return;
  }
  frm::TfrmPadraoGrid::sbtProcurarClick(Sender);
}

// ---- side screens ----------------------------------------------------------------------------

void TfrmCompPrecoProd::sbtCalcPrecClick(vcl::TObject& /*Sender*/) {
  // Takes the branch from the filter field as it stands now, whereas the price history uses the
  // branch the list was loaded for.
  unit::ScreenOpeners().CriaCalcPrecProd(medCdFilial->Text(), stCdTpCusto, vcl::Variant(vcl::Null));
}

void TfrmCompPrecoProd::posta_item() {
  // Text still in the cell editor is not yet in the record, so without this step the post below
  // would miss it.
  if (dbgItens->EditorMode()) dbgItens->CommitEditor();
  if (cdsItens.Active()) cdsItens.CheckBrowseMode();
}

// The editor's close reloads both lists, whatever was done in it.
void TfrmCompPrecoProd::sbtFormCalcPrecClick(vcl::TObject& /*Sender*/) {
  posta_item();
  // An untouched new row was the only item: nothing left to write a formula for.
  if (!cdsItens.Active() || cdsItens.IsEmpty()) return;
  unit::ScreenOpeners().CriaCalcPreco(produto());
}

// A successful run reloads both lists.
void TfrmCompPrecoProd::sbtCadAutomaticoClick(vcl::TObject& /*Sender*/) {
  posta_item();
  unit::ScreenOpeners().criaCadAutomatico();
}

void TfrmCompPrecoProd::mnuCadAutoClick(vcl::TObject& /*Sender*/) { sbtCadAutomatico->Click(); }

void TfrmCompPrecoProd::sbtImprimirClick(vcl::TObject& /*Sender*/) {}

void TfrmCompPrecoProd::sbtHistPrecoClick(vcl::TObject& /*Sender*/) {
  // Repeats the condition Habilita uses for this command, so a call made while the button state is
  // out of date opens nothing.
  if (!cdsProduto.Active() || cdsProduto.IsEmpty() || item_em_edicao()) return;
  unit::ScreenOpeners().CriaHistPreco({filial(), produto(), cdsProdutoCDARVPROD->AsString(),
                                       cdsProdutoNMPRODUTO->AsString(), stCdTpCusto});
}

void TfrmCompPrecoProd::mnuCalcRealizadosClick(vcl::TObject& /*Sender*/) {
  posta_item();
  unit::ScreenOpeners().CriaCalcRealizados();
}

void TfrmCompPrecoProd::RecarregaProdutos() {
  // Taken before the reload, because filling cdsProduto makes its first product current and the
  // old position is lost.
  const std::string atual = produto();
  // Reads the filter as it stands now, so a branch or factor changed since the last load takes
  // effect here.
  panFiltroExit(*panFiltro);
  if (atual.empty() || !cdsProduto.Active() || cdsProduto.IsEmpty()) return;
  vcl::TLocateOptions opcoes;
  opcoes.CaseInsensitive = true;
  // Moving to the found product scrolls the data set, which replaces the first product's items
  // with those of this one.
  cdsProduto.Locate(f::CDPRODUTO, vcl::Variant(atual), opcoes);
}

}  // namespace Cli_ped05906
