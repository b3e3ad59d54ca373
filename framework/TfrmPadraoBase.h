#pragma once
// What the maintenance forms share: screen code, message table, the tool bar with its menu
// entries and the base handlers a screen replaces by overriding them.

#include <string>
#include <utility>
#include <vector>

#include "TfrmBase.h"
#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "platform/TDataSet.h"

namespace frm {

// Tool bar, in this order: sbtIncluir, sbtAlterar, sbtExcluir, sbtProcurar, sbtVerificar,
// sbtConfirmar, sbtCancelar, [the screen's buttons], sbtImprimir, sbtAjuda, sbtFechar.
// Menu "&Operação" (mnuOperacao): mnuListagem, mnuAjuda, separator, mnuFechar; menu
// "&Manutenção" (mnuManutencao): mnuIncluir ... mnuCancelar, to which screens append entries.
// Shortcuts (none uses Ctrl+A, Ctrl+R, F7 or the search key F12): Incluir F2, Alterar F3, Excluir F4, Procurar Ctrl+F,
// Verificar F5, Confirmar F8, Cancelar F9, Listagem Ctrl+P, Ajuda F1, Fechar Ctrl+Q.
// A button and its menu entry run the same virtual handler; the button's hint shows the entry's
// shortcut. "P&rocurar" keeps P for the entries screens add (a screen's "Calcular &Preço").
class TfrmPadraoBase : public TfrmBase {
 public:
  explicit TfrmPadraoBase(vcl::TComponent* owner);
  ~TfrmPadraoBase() override;

  // Tool-bar handlers, named as the suite names them (creation, activation, close, help and
  // Fechar: TfrmBase).
  // The maintained data set (see MaintainedDataSet): Append / Edit / Post / Cancel.
  virtual void sbtIncluirClick(vcl::TObject& Sender);
  virtual void sbtAlterarClick(vcl::TObject& Sender);
  virtual void sbtConfirmarClick(vcl::TObject& Sender);
  virtual void sbtCancelarClick(vcl::TObject& Sender);
  // Asks "Confirma exclusão?" (Yes/No) and deletes the current record only on Yes; an empty
  // data set does nothing.
  virtual void sbtExcluirClick(vcl::TObject& Sender);
  // Procurar::Procura on the maintained data set when it holds records.
  virtual void sbtProcurarClick(vcl::TObject& Sender);
  // The screen's refresh; nothing in the base.
  virtual void sbtVerificarClick(vcl::TObject& Sender);
  // No report in the base.
  virtual void sbtImprimirClick(vcl::TObject& Sender);

  // A button of the screen, put on the tool bar after sbtCancelar and the screen's buttons
  // inserted before it (so before sbtImprimir).
  template <class T = vcl::TSpeedButton>
  T& InsertToolButton(std::string name, std::string hint, std::string icon_name = "") {
    T& button = Create<T>(std::move(name));
    insert_tool_button(button, std::move(hint), std::move(icon_name));
    return button;
  }
  // The tool bar's buttons in their order.
  const std::vector<vcl::TSpeedButton*>& ToolButtons() const { return tool_order_; }

  // Enables a base button and its menu entry together.
  void SetToolEnabled(vcl::TSpeedButton& button, bool enabled);
  // The menu entry of a base button, or null.
  vcl::TMenuItem* MenuOf(const vcl::TSpeedButton& button) const;

  vcl::TPanel& panMenu = Create<vcl::TPanel>("panMenu");
  vcl::TSpeedButton& sbtIncluir = Create<vcl::TSpeedButton>("sbtIncluir");
  vcl::TSpeedButton& sbtAlterar = Create<vcl::TSpeedButton>("sbtAlterar");
  vcl::TSpeedButton& sbtExcluir = Create<vcl::TSpeedButton>("sbtExcluir");
  vcl::TSpeedButton& sbtProcurar = Create<vcl::TSpeedButton>("sbtProcurar");
  vcl::TSpeedButton& sbtVerificar = Create<vcl::TSpeedButton>("sbtVerificar");
  vcl::TSpeedButton& sbtConfirmar = Create<vcl::TSpeedButton>("sbtConfirmar");
  vcl::TSpeedButton& sbtCancelar = Create<vcl::TSpeedButton>("sbtCancelar");
  vcl::TSpeedButton& sbtImprimir = Create<vcl::TSpeedButton>("sbtImprimir");
  vcl::TSpeedButton& sbtAjuda = Create<vcl::TSpeedButton>("sbtAjuda");
  vcl::TSpeedButton& sbtFechar = Create<vcl::TSpeedButton>("sbtFechar");

  vcl::TMainMenu& mnuPrincipal = Create<vcl::TMainMenu>("mnuPrincipal");
  vcl::TMenuItem& mnuOperacao = mnuPrincipal.Add("mnuOperacao", "&Operação");
  vcl::TMenuItem& mnuListagem = mnuOperacao.Add("mnuListagem", "&Listagem");
  vcl::TMenuItem& mnuAjuda = mnuOperacao.Add("mnuAjuda", "A&juda");
  vcl::TMenuItem& mnuSepOperacao = mnuOperacao.Add("mnuSepOperacao", "-");
  vcl::TMenuItem& mnuFechar = mnuOperacao.Add("mnuFechar", "&Fechar");
  vcl::TMenuItem& mnuManutencao = mnuPrincipal.Add("mnuManutencao", "&Manutenção");
  vcl::TMenuItem& mnuIncluir = mnuManutencao.Add("mnuIncluir", "&Incluir");
  vcl::TMenuItem& mnuAlterar = mnuManutencao.Add("mnuAlterar", "&Alterar");
  vcl::TMenuItem& mnuExcluir = mnuManutencao.Add("mnuExcluir", "&Excluir");
  vcl::TMenuItem& mnuProcurar = mnuManutencao.Add("mnuProcurar", "P&rocurar");
  vcl::TMenuItem& mnuVerificar = mnuManutencao.Add("mnuVerificar", "&Verificar");
  vcl::TMenuItem& mnuConfirmar = mnuManutencao.Add("mnuConfirmar", "&Confirmar");
  vcl::TMenuItem& mnuCancelar = mnuManutencao.Add("mnuCancelar", "Ca&ncelar");

 protected:
  // The data set the maintenance buttons act on; null in forms without one.
  virtual vcl::TDataSet* MaintainedDataSet() const { return nullptr; }
  // Browse: insert, edit, delete, search and refresh on, confirm and cancel off; edit and
  // insert: the reverse; inactive: all seven off. Menu entries follow their buttons.
  void EnableToolBarFor(vcl::TDataSetState state);

 private:
  void layout_base();
  void insert_tool_button(vcl::TSpeedButton& button, std::string hint, std::string icon_name);
  void layout_tool_bar();

  std::vector<vcl::TSpeedButton*> tool_order_;
  std::vector<std::pair<vcl::TSpeedButton*, vcl::TMenuItem*>> menu_of_;
};

}  // namespace frm
