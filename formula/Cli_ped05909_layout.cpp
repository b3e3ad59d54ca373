// The Cli_ped05909 screen's controls and settings: the formula box, the price preview, the item
// column, the keypad, the data set, the message table and the wiring.

#include "contracts/PacketFields.h"
#include "contracts/ServerMethods.h"
#include "formula/Cli_ped05909.h"
#include "formula/TTecla.h"
#include "framework/LayoutHelpers.h"

namespace Cli_ped05909 {

namespace f = contracts::fields;
using vcl::TFieldType;

namespace {

// More buttons follow for a composition of over fifteen items, so code that walks the items must
// use item_buttons_.size() and not this constant.
constexpr int kBotoesVisiveis = 15;  // item buttons made with the screen
constexpr int kItemLeft = 4, kItemTop = 4, kItemWidth = 186, kItemHeight = 28, kItemGap = 4;
constexpr int kTeclaWidth = 66, kTeclaHeight = 46, kTeclaGap = 8, kTeclaLeft = 14, kTeclaTop = 6;

// Windows virtual-key codes of F8 and F9, as OnKeyDown delivers them.
constexpr vcl::Word kF8 = 119, kF9 = 120;

// The price preview's band below the formula box; the item column and the keypad sit below it.
constexpr int kPrevisaoTop = 80, kPrevisaoHeight = 62;
// 80 + 62 + 4 = 146; the item column, the keypad and the form's height all derive from it, so a
// taller preview moves them together.
constexpr int kColunasTop = kPrevisaoTop + kPrevisaoHeight + 4;

}  // namespace

// n counts from 1 and must rise by one per call: ButtonN then lands at item_buttons_[N - 1]. Slot
// 0 of the column belongs to btpCustoProd, so Button1 sits at 4 + 1 * 32 = 36 and Button15 at 484,
// below the visible part of the scroll box.
vcl::TButton& TfrmFormCalcPreco::cria_botao_item(int n) {
  vcl::TButton& botao = frm::CreateControl<vcl::TButton>(
      *this, scrItemsComp, "Button" + std::to_string(n), kItemLeft,
      kItemTop + n * (kItemHeight + kItemGap), kItemWidth, kItemHeight);
  // A placeholder, as is the hidden state: the button belongs to no composition item until
  // CriaBotoes gives it one.
  botao.SetCaption(botao.Name());
  botao.SetVisible(false);
  botao.SetShowHint(false);
  // Follows btpCustoProd, which has tab order 0 in the same scroll box.
  botao.SetTabOrder(n);
  botao.OnClick = [this](vcl::TObject& s) { ButtonClick(s); };
  item_buttons_.push_back(&botao);
  return botao;
}

// Parents are created before the controls placed in them, and atalhos_ is assigned before the
// keypad loop appends Apagar's key to it; assigning it later would drop that key. The focus is set
// last because its button must exist.
void TfrmFormCalcPreco::layout() {
  frm::IdentifyScreen(*this, "frmFormCalcPreco", "Fórmula de Cálculo do Preço", "PED05909",
                      "Pedhelp.hlp", 12201004);
  SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetClientWidth(560);
  // The columns are 302 high and end at 146 + 302 = 448; the remaining 8 pixels match the margin
  // at the sides.
  SetClientHeight(kColunasTop + 310);
  // Lets the form see keys before the focused control does; FormKeyPress and FormKeyDown depend on
  // it while a button has the focus.
  SetKeyPreview(true);
  OnKeyPress = [this](vcl::TObject& s, char& k) { FormKeyPress(s, k); };
  OnKeyDown = [this](vcl::TObject& s, vcl::Word& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };

  // ---- message table
  msgPadrao.SetLines({
      "Form_Invalida|Fórmula inválida.",
      "Item_NCad|Item de Composição não cadastrado.",
      "Prod_NUtil|O preço do produto deve ser utilizado na fórmula.",
      "Item_Nutil|Todos os itens de composição devem ser utilizados na fórmula.",
      // The price preview; the reasons as the calculation error report names them.
      "Prev_Custo|Custo",
      "Prev_Preco|Preço",
      "Prev_Bases|O mesmo preço em cada preço base:",
      "Prev_Incompleta|Fórmula incompleta",
      "Prev_Indisponivel|Prévia do preço indisponível:",
      "Prev_Tipo_Sem_Custo|Tipo de Custo %s não tem custo por produto.",
      "Preco_Neg|Preco negativo.",
      "Div_Zero|Divisão por zero.",
      "Sem_Formula|Produto sem fórmula válida.",
      "Sem_Custo|Produto sem custo.",
      "Preco_Grande|Preço grande demais para ser gravado.",
  });

  // ---- data set
  cdsItemFormPreco.SetName("cdsItemFormPreco");
  // Fields that AddField returns belong to the data set, itself a member of the form, so the kept
  // pointers stay valid as long as the form. Three of the eight fields are declared without
  // keeping a pointer.
  cdsItemFormPrecoCDFILIAL = &cdsItemFormPreco.AddField(f::CDFILIAL, TFieldType::String, 4);
  cdsItemFormPrecoCDPRODUTO = &cdsItemFormPreco.AddField(f::CDPRODUTO, TFieldType::String, 10);
  cdsItemFormPreco.AddField(f::CDITFORPRECO, TFieldType::String, 3);
  cdsItemFormPrecoNMITFORPRECO = &cdsItemFormPreco.AddField(f::NMITFORPRECO, TFieldType::String, 50);
  cdsItemFormPreco.AddField(f::IDITFORPRECO, TFieldType::String, 1);
  cdsItemFormPrecoSGITFORPRECO = &cdsItemFormPreco.AddField(f::SGITFORPRECO, TFieldType::String, 2);
  cdsItemFormPrecoDSFORMCALCPRECO = &cdsItemFormPreco.AddField(f::DSFORMCALCPRECO, TFieldType::String, 255);
  cdsItemFormPreco.AddField(f::VRPEFORMPREC, TFieldType::Float, 0);

  // ---- server connection
  netCalcPreco = &frm::CreateServerConnection(
      *this, "netCalcPreco", contracts::rdmOpcioPrBase::kServerName,
      [this](vcl::TSocketConnection& c) { netCalcPrecoBeforeConnect(c); });

  // ---- tool bar and menus: only confirm, cancel, help and close serve here
  sbtImprimir.SetEnabled(false);
  sbtImprimir.SetVisible(false);
  mnuListagem.SetEnabled(false);
  mnuOperacao.SetVisible(false);
  mnuManutencao.SetVisible(false);
  // The hidden menus' keys, kept for the keyboard.
  atalhos_ = {
      {kF8, 0, &sbtConfirmar},
      {kF9, 0, &sbtCancelar},
      {vcl::VK_F1, 0, &sbtAjuda},
      {'Q', vcl::ssCtrl, &sbtFechar},
  };

  // ---- the formula
  edtFormCalcPreco =
      &frm::CreateControl<vcl::TEdit>(*this, this, "edtFormCalcPreco", 8, 40, 544, 34);
  // The same limit of 255 as the DSFORMCALCPRECO field above; change them together.
  edtFormCalcPreco->SetMaxLength(255);
  // Typing does not edit the box directly; text gets in through the form's own handlers, which
  // insert whole tokens.
  edtFormCalcPreco->SetReadOnly(true);
  edtFormCalcPreco->FontRef().Size = 16;
  edtFormCalcPreco->FontChanged();
  edtFormCalcPreco->SetTabOrder(0);
  // Both steps run at each change, the form's own handler first and then the preview, so code that
  // changes the text need not refresh the preview itself.
  edtFormCalcPreco->OnChange = [this](vcl::TObject& s) {
    edtFormCalcPrecoChange(s);
    AtualizaPrevisao();
  };

  // ---- the price preview: the price the text gives, updated at every change
  grbPrevisao = &frm::CreateControl<vcl::TGroupBox>(*this, this, "grbPrevisao", 8, kPrevisaoTop, 544,
                                                    kPrevisaoHeight);
  grbPrevisao->SetCaption("Prévia do Preço");
  // Last in tab order although it stands above the columns, since it holds only labels.
  grbPrevisao->SetTabOrder(3);
  lblCustoPrevisao =
      &frm::CreateControl<vcl::TLabel>(*this, grbPrevisao, "lblCustoPrevisao", 10, 18, 200, 18);
  lblPrecoPrevisao =
      &frm::CreateControl<vcl::TLabel>(*this, grbPrevisao, "lblPrecoPrevisao", 214, 18, 322, 18);
  frm::SetBold(*lblPrecoPrevisao);
  lblBasesPrevisao =
      &frm::CreateControl<vcl::TLabel>(*this, grbPrevisao, "lblBasesPrevisao", 10, 38, 526, 18);

  // ---- the item column
  grbItemsComp =
      &frm::CreateControl<vcl::TGroupBox>(*this, this, "grbItemsComp", 8, kColunasTop, 220, 302);
  grbItemsComp->SetCaption("Itens de Composição");
  grbItemsComp->SetTabOrder(1);

  scrItemsComp = &frm::CreateAligned<vcl::TScrollBox>(*this, grbItemsComp, "scrItemsComp",
                                                      vcl::TAlign::alClient);
  // The buttons are 186 wide in a column of 220, so only their number can outgrow the box.
  scrItemsComp->SetVertScrollOnly(true);

  btpCustoProd = &frm::CreateControl<vcl::TButton>(*this, scrItemsComp, "btpCustoProd", kItemLeft,
                                                   kItemTop, kItemWidth, kItemHeight);
  btpCustoProd->SetCaption("Custo do Produto");
  // PC is the name PrevisaoPreco::Para looks for in the text; a formula without it never reaches
  // Calculada.
  btpCustoProd->SetHint("PC");
  frm::SetBold(*btpCustoProd);
  btpCustoProd->SetTabOrder(0);
  // This and the item buttons are plain TButtons, not TTecla, so they keep the focus after a
  // click.
  btpCustoProd->OnClick = [this](vcl::TObject& s) { btpCustoProdClick(s); };

  // Starts at 1 because btpCustoProd fills the first slot.
  for (int n = 1; n <= kBotoesVisiveis; ++n) cria_botao_item(n);

  // ---- the keypad, in rows from the top
  grbBotoes =
      &frm::CreateControl<vcl::TGroupBox>(*this, this, "grbBotoes", 236, kColunasTop, 316, 302);
  grbBotoes->SetTabOrder(2);

  // The button member is the address of a form field, through which the loop below stores the key
  // it creates. An empty entry leaves it null and marks a gap in the grid.
  struct Tecla {
    vcl::TButton** button;
    const char* name;
    const char* caption;
  };
  const Tecla linhas[5][4] = {
      {{&btpParentEsq, "btpParentEsq", "("}, {&btpParentDir, "btpParentDir", ")"}, {}, {}},
      {{&btpSete, "btpSete", "7"}, {&btpOito, "btpOito", "8"}, {&btpNove, "btpNove", "9"},
       {&btpDivisao, "btpDivisao", "/"}},
      {{&btpQuatro, "btpQuatro", "4"}, {&btpCinco, "btpCinco", "5"}, {&btpSeis, "btpSeis", "6"},
       {&btpMultiplicacao, "btpMultiplicacao", "*"}},
      {{&btpUm, "btpUm", "1"}, {&btpDois, "btpDois", "2"}, {&btpTres, "btpTres", "3"},
       {&btpSubtracao, "btpSubtracao", "-"}},
      {{&btpZero, "btpZero", "0"}, {}, {&btpVirgula, "btpVirgula", ","}, {&btpAdicao, "btpAdicao", "+"}},
  };
  // Column 3 starts at 14 + 3 * 74 = 236 and ends at 302, which leaves 14 of the group's 316 on
  // the right, as on the left.
  const auto left = [](int coluna) { return kTeclaLeft + coluna * (kTeclaWidth + kTeclaGap); };
  const auto top = [](int linha) { return kTeclaTop + linha * (kTeclaHeight + kTeclaGap); };
  // Advances only when a key is created, so gaps leave no holes: the parentheses take 0 and 1,
  // Apagar 2, the 7 takes 3 and the plus sign 17.
  int ordem = 0;
  for (int linha = 0; linha < 5; ++linha) {
    for (int coluna = 0; coluna < 4; ++coluna) {
      const Tecla& t = linhas[linha][coluna];
      // Must come before the null test below, because this entry of the table is empty too. Apagar
      // also covers column 3, whose empty entry is then skipped.
      if (linha == 0 && coluna == 2) {
        // Apagar, two keys wide, erases one character.
        btnApagar =
            &frm::CreateControl<TTecla<vcl::TBitBtn>>(*this, grbBotoes, "btnApagar", left(2), top(0),
                                              2 * kTeclaWidth + kTeclaGap, kTeclaHeight);
        btnApagar->SetCaption("&Apagar");
        btnApagar->SetIconName("apagar");
        btnApagar->SetTabOrder(ordem++);
        btnApagar->OnClick = [this](vcl::TObject& s) { btnApagarClick(s); };
        // Apagar goes into the shortcut list but not into teclas_, whose keys insert their
        // caption.
        atalhos_.push_back({'A', vcl::ssAlt, btnApagar});
        continue;
      }
      if (t.button == nullptr) continue;
      // TTecla overrides Click to return the focus to the control that had it, so a mouse click on
      // a key does not pull the keyboard away from the box.
      vcl::TButton& tecla = frm::CreateControl<TTecla<vcl::TButton>>(
          *this, grbBotoes, t.name, left(coluna), top(linha), kTeclaWidth, kTeclaHeight);
      tecla.SetCaption(t.caption);
      tecla.FontRef().Size = 12;
      tecla.FontRef().Bold = true;
      tecla.FontChanged();
      tecla.SetTabOrder(ordem++);
      tecla.OnClick = [this](vcl::TObject& s) { btpTeclaClick(s); };
      *t.button = &tecla;
      teclas_.push_back(&tecla);
    }
  }

  // The keyboard starts on the product cost: the token every formula needs.
  SetActiveControl(btpCustoProd);
}

}  // namespace Cli_ped05909
