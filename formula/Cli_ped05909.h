#pragma once
// The price formula editor (PED05909): composes a product's formula from buttons (the product
// cost, one per composition item, a keypad), checks it and stores it.

#include <string>
#include <vector>

#include "formula/PrevisaoPreco.h"
#include "framework/Framework.h"
#include "unit/Export.h"

namespace Cli_ped05909 {

class PED_PKG_EXPORT TfrmFormCalcPreco : public frm::TfrmPadraoSimples {
 public:
  explicit TfrmFormCalcPreco(vcl::TComponent* owner);
  ~TfrmFormCalcPreco() override;

  // The product's composition items, as the server returns them; never edited here.
  vcl::TClientDataSet cdsItemFormPreco;
  vcl::TField* cdsItemFormPrecoCDFILIAL = nullptr;
  vcl::TField* cdsItemFormPrecoCDPRODUTO = nullptr;
  vcl::TField* cdsItemFormPrecoNMITFORPRECO = nullptr;
  vcl::TField* cdsItemFormPrecoSGITFORPRECO = nullptr;
  vcl::TField* cdsItemFormPrecoDSFORMCALCPRECO = nullptr;

  // Components (owned by the form).
  frm::TNetConnection* netCalcPreco = nullptr;
  vcl::TEdit* edtFormCalcPreco = nullptr;
  vcl::TGroupBox* grbItemsComp = nullptr;
  vcl::TScrollBox* scrItemsComp = nullptr;
  vcl::TButton* btpCustoProd = nullptr;
  vcl::TGroupBox* grbBotoes = nullptr;
  vcl::TButton* btpParentEsq = nullptr;
  vcl::TButton* btpParentDir = nullptr;
  vcl::TBitBtn* btnApagar = nullptr;
  vcl::TButton* btpSete = nullptr;
  vcl::TButton* btpOito = nullptr;
  vcl::TButton* btpNove = nullptr;
  vcl::TButton* btpDivisao = nullptr;
  vcl::TButton* btpQuatro = nullptr;
  vcl::TButton* btpCinco = nullptr;
  vcl::TButton* btpSeis = nullptr;
  vcl::TButton* btpMultiplicacao = nullptr;
  vcl::TButton* btpUm = nullptr;
  vcl::TButton* btpDois = nullptr;
  vcl::TButton* btpTres = nullptr;
  vcl::TButton* btpSubtracao = nullptr;
  vcl::TButton* btpZero = nullptr;
  vcl::TButton* btpVirgula = nullptr;
  vcl::TButton* btpAdicao = nullptr;
  // The price preview below the formula box.
  vcl::TGroupBox* grbPrevisao = nullptr;
  vcl::TLabel* lblCustoPrevisao = nullptr;  // the cost it starts from
  vcl::TLabel* lblPrecoPrevisao = nullptr;  // the price, or why there is none
  vcl::TLabel* lblBasesPrevisao = nullptr;  // the price bases it goes to

  // The item buttons Button1, Button2, ... in their order: fifteen made with the screen, one
  // more for each further item of a larger composition.
  const std::vector<vcl::TButton*>& ItemButtons() const { return item_buttons_; }

  // Lifecycle (Cli_ped05909.cpp).
  void FormCreate(vcl::TObject& Sender) override;
  void FormActivate(vcl::TObject& Sender) override;
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;
  void netCalcPrecoBeforeConnect(vcl::TSocketConnection& Sender);
  // One button per composition item of the product: caption its name, hint its abbreviation.
  void CriaBotoes(const std::string& produto);

  // Editing the text.
  void edtFormCalcPrecoChange(vcl::TObject& Sender);
  void btpTeclaClick(vcl::TObject& Sender);  // every keypad key: its caption
  void btpCustoProdClick(vcl::TObject& Sender);
  void ButtonClick(vcl::TObject& Sender);  // every item button: its hint
  void btnApagarClick(vcl::TObject& Sender);
  // While a button of the screen has the focus, a typed digit, comma, operator or parenthesis
  // presses its key; the tool bar's keys stand in for the menus this screen hides.
  void FormKeyPress(vcl::TObject& Sender, char& Key);
  void FormKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift);

  // The price preview: what it evaluates, read once when the screen opens (GetPrevisaoFormula),
  // and what the text gives, shown again at every change of the text without a server call.
  void CarregaPrevisao();
  void AtualizaPrevisao();
  // What the preview shows now, for the text as it stands.
  const PrevisaoPreco::Previsao& PrevisaoAtual() const { return previsao_atual_; }

  // Confirm and cancel.
  void sbtConfirmarClick(vcl::TObject& Sender) override;
  void sbtCancelarClick(vcl::TObject& Sender) override;
  void Vd_Formula();
  void Vd_ItensComp();

 private:
  void layout();                          // Cli_ped05909_layout.cpp
  vcl::TButton& cria_botao_item(int n);   // Cli_ped05909_layout.cpp: ButtonN in the item column
  vcl::TAppServer& servidor();
  void insere(const std::string& texto);
  void carrega_texto();                   // the stored formula into the box, then Clean
  void habilita_edicao(bool changed);     // Confirm and Cancel
  std::vector<std::string> abreviaturas();  // of every item, first to last

  std::vector<vcl::TButton*> item_buttons_;
  std::vector<vcl::TButton*> teclas_;     // the keypad keys that insert their caption
  struct Atalho {
    vcl::Word key;
    vcl::TShiftState shift;
    vcl::TControl* button;
  };
  std::vector<Atalho> atalhos_;           // keys of the tool bar and of Apagar
  bool texto_carregado_ = false;          // the first activation loaded the stored formula
  PrevisaoPreco previsao_;
  PrevisaoPreco::Previsao previsao_atual_;
  std::string texto_incompleta_, texto_preco_;
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmFormCalcPreco* frmFormCalcPreco;
PED_PKG_EXPORT extern std::string stCdProduto;
PED_PKG_EXPORT extern std::string stCalcPreco;

// A new formula editor for the product at every call, shown modally; returns once it has
// closed. Other screens open it through the package's table of openers (unit/Openers.h).
PED_PKG_EXPORT void CriaCalcPreco(const std::string& produto);

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05909
