#pragma once
// The review of a price run's prices (PED05911): a simulation's, which the user confirms or
// cancels, or a stored run's, to read. Sorted by the size of the change, biggest first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/Framework.h"
#include "unit/Export.h"
#include "unit/Openers.h"

namespace Cli_ped05911 {

class PED_PKG_EXPORT TfrmSimulaCalcPreco : public frm::TfrmRotiGeral {
 public:
  explicit TfrmSimulaCalcPreco(vcl::TComponent* owner);
  ~TfrmSimulaCalcPreco() override;

  // The review rows (declared before the grid that shows them).
  vcl::TClientDataSet cdsSimulacao;
  vcl::TDataSource dtsSimulacao;
  vcl::TField* cdsSimulacaoCDPRODUTO = nullptr;
  vcl::TField* cdsSimulacaoCDARVPROD = nullptr;
  vcl::TField* cdsSimulacaoNMPRODUTO = nullptr;
  vcl::TField* cdsSimulacaoCDPRECOBASE = nullptr;
  vcl::TField* cdsSimulacaoVRPRECOATUAL = nullptr;
  vcl::TField* cdsSimulacaoVRPRECONOVO = nullptr;
  vcl::TField* cdsSimulacaoVRVARIACAO = nullptr;
  vcl::TField* cdsSimulacaoVRPERVARIACAO = nullptr;
  vcl::TField* cdsSimulacaoIDERRO = nullptr;

  // Components (owned by the form).
  vcl::TPanel* panFiltro = nullptr;
  vcl::TLabel* lblVariacao = nullptr;
  frm::TNumberEdit* nedVariacao = nullptr;
  vcl::TLabel* lblPercento = nullptr;
  vcl::TCheckBox* chkFalhas = nullptr;
  vcl::TLabel* lblLinhas = nullptr;
  vcl::TDBGrid* dbgPadrao = nullptr;
  vcl::TPanel* panTotais = nullptr;
  vcl::TLabel* lblTotProdutos = nullptr;
  vcl::TLabel* lblTotPrecos = nullptr;
  vcl::TLabel* lblTotFalhas = nullptr;
  vcl::TLabel* lblTotMedia = nullptr;
  vcl::TLabel* lblTotAlta = nullptr;
  vcl::TLabel* lblTotBaixa = nullptr;
  vcl::TLabel* lblOrdem = nullptr;
  vcl::TLabel* lblProgresso = nullptr;
  frm::TButtonFlat* sbtSimular = nullptr;
  frm::TButtonFlat* sbtOrdenar = nullptr;

  // Loads the review and fixes the mode: with `confirma` a simulation (Confirmar, Cancelar),
  // without it a stored run's prices (Fechar only). Run by CriaSimulaCalcPreco before showing.
  void Revisa(const unit::RevisaoPrecos& revisao);

  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override;
  void FormKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift) override;
  void FormCloseQuery(vcl::TObject& Sender, bool& CanClose);
  void sbtConfirmaClick(vcl::TObject& Sender) override;
  void sbtSimularClick(vcl::TObject& Sender);
  void sbtOrdenarClick(vcl::TObject& Sender);
  void nedVariacaoExit(vcl::TObject& Sender);
  void nedVariacaoKeyDown(vcl::TObject& Sender, vcl::Word& Key, vcl::TShiftState Shift);
  void chkFalhasClick(vcl::TObject& Sender);
  void dbgPadraoTitleClick(vcl::TColumn& Column);
  void dbgPadraoDrawColumnCell(vcl::TObject& Sender, const vcl::TRect& Rect, int DataCol,
                               vcl::TColumn& Column, vcl::TGridDrawState State);

  // The order shown: kMaiorVariacao (the size of the change in per cent, biggest first; rows
  // without one after: new prices, then failures), or a grid column, ascending or not.
  static constexpr int kMaiorVariacao = -1;
  // Simular novamente: the key of the calculation screen's Simular.
  static constexpr vcl::Word kTeclaSimular = vcl::VK_F1 + 5;  // F6
  int ColunaOrdem() const { return coluna_ordem_; }
  bool Crescente() const { return crescente_; }

 private:
  void layout();  // Cli_ped05911_layout.cpp
  void carrega(const vcl::Variant& linhas);
  void le_chaves();
  void mostra_totais();
  void ordena(int coluna, bool crescente);
  void filtra();
  void habilita();
  bool simulando_progresso(std::size_t feitos, std::size_t total);
  // A column's values by stored row, read the first time it is sorted by.
  const std::vector<double>& numeros(int field_index);
  const std::vector<std::string>& textos(int field_index);
  template <class Read>
  void le_coluna(Read&& read);
  std::string texto_celula(const vcl::TColumn& column, bool& alta, bool& baixa) const;

  struct Totais {
    std::size_t produtos = 0, precos = 0, falhas = 0;
    std::optional<double> media, alta, baixa;  // in per cent
    std::string produto_alta, produto_baixa;   // tree codes, masked
  };

  unit::RevisaoPrecos revisao_;
  bool confirmavel_ = false;  // the rows shown are the simulation the server holds
  Totais totais_;
  std::vector<std::string> titulos_;  // of the grid's columns, without the order's arrow
  // What the order and the filters need of each stored row.
  std::vector<double> percentual_;     // VRPERVARIACAO, NaN for Null
  std::vector<std::uint8_t> classe_;   // 0 a change in per cent, 1 priced without one, 2 failed
  std::vector<std::uint32_t> ordem_;   // every stored row in the order shown
  std::vector<std::optional<std::vector<double>>> numeros_;
  std::vector<std::optional<std::vector<std::string>>> textos_;
  int coluna_ordem_ = kMaiorVariacao;
  bool crescente_ = false;
  bool simulando_ = false;
  bool cancelado_ = false;
};

// Unit state: lives as long as the module is loaded.
PED_PKG_EXPORT extern TfrmSimulaCalcPreco* frmSimulaCalcPreco;
PED_PKG_EXPORT extern bool boStCriado;

// Creates the review, loads it, shows it modally; returns once it has closed: true when the
// user confirmed and the prices were stored. Other screens open it through the package's table
// of openers (unit/Openers.h).
PED_PKG_EXPORT bool CriaSimulaCalcPreco(const unit::RevisaoPrecos& revisao);

// Unit initialisation and finalisation, run by the package in their order.
void Initialization();
void Finalization();

}  // namespace Cli_ped05911
