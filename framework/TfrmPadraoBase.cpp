#include "TfrmPadraoBase.h"

#include "Procurar.h"
#include "platform/DBGrids.h"
#include "platform/Dialogs.h"

namespace frm {

namespace {

constexpr int kButtonSize = 26;
constexpr int kButtonGap = 1;
constexpr int kToolBarHeight = 32;

// Windows virtual-key codes, where Fn is 111 + n: F2 is 113 and F9 is 120.
constexpr vcl::Word kF2 = 113, kF3 = 114, kF4 = 115, kF5 = 116, kF8 = 119, kF9 = 120;

}  // namespace

TfrmPadraoBase::TfrmPadraoBase(vcl::TComponent* owner) : TfrmBase(owner) { layout_base(); }

TfrmPadraoBase::~TfrmPadraoBase() = default;

void TfrmPadraoBase::layout_base() {
  SetWidth(800);
  SetHeight(560);
  SetMenu(&mnuPrincipal);

  panMenu.SetParent(this);
  panMenu.SetAlign(vcl::TAlign::alTop);
  panMenu.SetHeight(kToolBarHeight);
  panMenu.SetBevelOuter(vcl::TBevelCut::bvNone);

  lblCodTela.SetParent(&panMenu);
  lblCodTela.SetAlign(vcl::TAlign::alRight);
  lblCodTela.SetWidth(80);
  lblCodTela.SetAlignment(vcl::TTextAlignment::taRightJustify);

  struct Tool {
    vcl::TSpeedButton& button;
    const char* hint;
    const char* icon;
    vcl::TMenuItem& menu;
    vcl::TShortCut shortcut;
    void (TfrmPadraoBase::*handler)(vcl::TObject&);
  };
  const Tool tools[] = {
      {sbtIncluir, "Incluir", "insert", mnuIncluir, vcl::ShortCut(kF2, 0), &TfrmPadraoBase::sbtIncluirClick},
      {sbtAlterar, "Alterar", "edit", mnuAlterar, vcl::ShortCut(kF3, 0), &TfrmPadraoBase::sbtAlterarClick},
      {sbtExcluir, "Excluir", "delete", mnuExcluir, vcl::ShortCut(kF4, 0), &TfrmPadraoBase::sbtExcluirClick},
      {sbtProcurar, "Procurar", "find", mnuProcurar, vcl::ShortCut('F', vcl::ssCtrl), &TfrmPadraoBase::sbtProcurarClick},
      {sbtVerificar, "Verificar", "refresh", mnuVerificar, vcl::ShortCut(kF5, 0), &TfrmPadraoBase::sbtVerificarClick},
      {sbtConfirmar, "Confirmar", "confirm", mnuConfirmar, vcl::ShortCut(kF8, 0), &TfrmPadraoBase::sbtConfirmarClick},
      {sbtCancelar, "Cancelar", "cancel", mnuCancelar, vcl::ShortCut(kF9, 0), &TfrmPadraoBase::sbtCancelarClick},
      {sbtImprimir, "Imprimir", "print", mnuListagem, vcl::ShortCut('P', vcl::ssCtrl), &TfrmPadraoBase::sbtImprimirClick},
      {sbtAjuda, "Ajuda", "help", mnuAjuda, vcl::ShortCut(vcl::VK_F1, 0), &TfrmPadraoBase::sbtAjudaClick},
      {sbtFechar, "Fechar", "close", mnuFechar, vcl::ShortCut('Q', vcl::ssCtrl), &TfrmPadraoBase::sbtFecharClick},
  };
  for (const Tool& t : tools) {
    t.button.SetParent(&panMenu);
    t.button.SetHint(t.hint);
    t.button.SetShowHint(true);
    t.button.SetIconName(t.icon);
    t.button.SetFlat(true);
    const auto handler = t.handler;
    t.button.OnClick = [this, handler](vcl::TObject& sender) { (this->*handler)(sender); };
    t.menu.OnClick = [this, handler](vcl::TObject& sender) { (this->*handler)(sender); };
    t.menu.SetShortCut(t.shortcut);
    t.button.SetKeyHint(vcl::ShortCutToText(t.shortcut));
    tool_order_.push_back(&t.button);
    menu_of_.emplace_back(&t.button, &t.menu);
  }
  layout_tool_bar();
  EnableToolBarFor(vcl::TDataSetState::dsInactive);
}

void TfrmPadraoBase::insert_tool_button(vcl::TSpeedButton& button, std::string hint, std::string icon_name) {
  button.SetParent(&panMenu);
  button.SetHint(std::move(hint));
  button.SetShowHint(true);
  if (!icon_name.empty()) button.SetIconName(std::move(icon_name));
  // The new button goes just before sbtImprimir, after those inserted earlier, so repeated calls
  // keep their order. It gets no entry in menu_of_.
  auto before = tool_order_.begin();
  while (before != tool_order_.end() && *before != &sbtImprimir) ++before;
  tool_order_.insert(before, &button);
  layout_tool_bar();
}

void TfrmPadraoBase::layout_tool_bar() {
  // Positions are computed afresh from the left edge, so this can run again after each insertion.
  // Buttons sit 27 apart: the first at 2, the fifth at 110, and the sixth at 143 because of the
  // extra gap of 6.
  int left = 2;
  for (vcl::TSpeedButton* b : tool_order_) {
    b->SetBounds(left, (kToolBarHeight - kButtonSize) / 2, kButtonSize, kButtonSize);
    left += kButtonSize + kButtonGap;
    // A gap sets the data commands apart from the screen's and the general ones.
    if (b == &sbtCancelar || b == &sbtVerificar) left += 6;
  }
}

void TfrmPadraoBase::SetToolEnabled(vcl::TSpeedButton& button, bool enabled) {
  button.SetEnabled(enabled);
  // A button added by insert_tool_button has no menu item, so null is a normal answer here.
  if (vcl::TMenuItem* menu = MenuOf(button)) menu->SetEnabled(enabled);
}

vcl::TMenuItem* TfrmPadraoBase::MenuOf(const vcl::TSpeedButton& button) const {
  for (const auto& [b, m] : menu_of_) {
    if (b == &button) return m;
  }
  return nullptr;
}

void TfrmPadraoBase::EnableToolBarFor(vcl::TDataSetState state) {
  // At most one of the two flags is true. While a record is being edited, only Confirmar and
  // Cancelar of the data commands work, and disabling the menu items covers the menu as well as
  // the bar.
  const bool browse = state == vcl::TDataSetState::dsBrowse;
  const bool editing = state == vcl::TDataSetState::dsEdit || state == vcl::TDataSetState::dsInsert;
  for (vcl::TSpeedButton* b : {&sbtIncluir, &sbtAlterar, &sbtExcluir, &sbtProcurar, &sbtVerificar}) {
    SetToolEnabled(*b, browse);
  }
  SetToolEnabled(sbtConfirmar, editing);
  SetToolEnabled(sbtCancelar, editing);
}

void TfrmPadraoBase::sbtIncluirClick(vcl::TObject& /*Sender*/) {
  if (vcl::TDataSet* ds = MaintainedDataSet()) ds->Append();
}

void TfrmPadraoBase::sbtAlterarClick(vcl::TObject& /*Sender*/) {
  if (vcl::TDataSet* ds = MaintainedDataSet()) ds->Edit();
}

void TfrmPadraoBase::sbtConfirmarClick(vcl::TObject& /*Sender*/) {
  vcl::TDataSet* ds = MaintainedDataSet();
  if (ds == nullptr) return;
  // What is typed in a grid cell belongs to the record being posted.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* grid = dynamic_cast<vcl::TDBGrid*>(&Components(i));
    // Only grids owned by this form, bound to the same data set and with an open cell editor are
    // committed; edits for another data set stay pending.
    if (grid != nullptr && grid->DataSet() == ds && grid->EditorMode()) grid->CommitEditor();
  }
  // Read after the commits, since they may change the state. In any state but edit or insert there
  // is no record to post, and the click does nothing.
  const auto state = ds->State();
  if (state == vcl::TDataSetState::dsEdit || state == vcl::TDataSetState::dsInsert) ds->Post();
}

void TfrmPadraoBase::sbtCancelarClick(vcl::TObject& /*Sender*/) {
  vcl::TDataSet* ds = MaintainedDataSet();
  if (ds == nullptr) return;
  const auto state = ds->State();
  // Same guard as for posting: outside edit and insert there is nothing to undo.
  if (state == vcl::TDataSetState::dsEdit || state == vcl::TDataSetState::dsInsert) ds->Cancel();
}

void TfrmPadraoBase::sbtExcluirClick(vcl::TObject& /*Sender*/) {
  vcl::TDataSet* ds = MaintainedDataSet();
  // Tested before the question, so the user is never asked to confirm a deletion with no record
  // behind it. Active comes before IsEmpty, so a closed data set is not asked for its rows.
  if (ds == nullptr || !ds->Active() || ds->IsEmpty()) return;
  // Any answer but Yes keeps the record.
  if (vcl::MessageDlg("Confirma exclusão?", vcl::TMsgDlgType::mtConfirmation, vcl::mbYesNo, 0) !=
      static_cast<int>(vcl::TModalResult::mrYes)) {
    return;
  }
  ds->Delete();
}

void TfrmPadraoBase::sbtProcurarClick(vcl::TObject& /*Sender*/) {
  vcl::TDataSet* ds = MaintainedDataSet();
  if (ds == nullptr || !ds->Active() || ds->IsEmpty()) return;
  Procurar::Procura(*ds);
}

void TfrmPadraoBase::sbtVerificarClick(vcl::TObject& /*Sender*/) {}

void TfrmPadraoBase::sbtImprimirClick(vcl::TObject& /*Sender*/) {}

}  // namespace frm
