#pragma once
// The table of openers through which one screen opens another: a screen calls the opener, never
// the creation function of the screen it opens, and so links none of the screens above it. The
// package fills the table with the units' own creation functions when it initialises and empties
// it when it finalises; a test program fills it with what it links. The openers are modal: each
// returns once its window has closed, and an error while the window is created or shown goes on
// to the caller.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "platform/Variant.h"

namespace unit {

// Told between the parts of a long task: done and total; false when the user asked it to stop.
using Progresso = std::function<bool(std::size_t feitos, std::size_t total)>;

// What the review of a price run's prices (Cli_ped05911) shows and may do.
struct RevisaoPrecos {
  // Review rows (contracts/PacketFields.h): one packet, or an array of packets of the same
  // fields, the parts of one list in their order.
  vcl::Variant linhas;
  // A simulation: stores exactly the prices shown; a refusal raises (the review shows it and
  // stays open). Empty: the prices of a stored run, read only.
  std::function<void()> confirma;
  // A simulation: simulates again with the same terms, telling `progresso` between the parts;
  // the new rows, or Null when the user stopped it. Empty: no such command.
  std::function<vcl::Variant(const Progresso& progresso)> simula_novamente;
  // The window's caption; empty: the simulation's own ("Simulação do Cálculo do Preço").
  std::string titulo;
};

// Whose price history the history screen (Cli_ped05912) shows, and its cost line.
struct HistoricoPreco {
  std::string filial;      // CDFILIAL
  std::string produto;     // CDPRODUTO, the key the server takes
  std::string arvore;      // CDARVPROD, the code the user knows
  std::string nome;        // NMPRODUTO
  std::string tipo_custo;  // CDTIPOCUSTO of the cost drawn beside the prices
};

struct Openers {
  // criaCadAutomatico: the automatic registration, a new window at every call.
  std::function<void()> criaCadAutomatico;
  // CriaCalcPrecProd: the price calculation for a branch and a cost type; product data Null
  // has it work from its own filter.
  std::function<void(const std::string& filial, const std::string& tipo_custo,
                     const vcl::Variant& dados)>
      CriaCalcPrecProd;
  // CriaCalcPreco: the formula editor of a product, a new window at every call.
  std::function<void(const std::string& produto)> CriaCalcPreco;
  // CriaErros: the error report of a calculation, with the server's packet of failed products.
  std::function<void(const vcl::Variant& erros)> CriaErros;
  // CriaSimulaCalcPreco: the review of a run's prices (a simulation's, or a stored run's, read
  // only), a new window at every call; true when the user confirmed and the prices were stored.
  std::function<bool(const RevisaoPrecos& revisao)> CriaSimulaCalcPreco;
  // CriaHistPreco: a product's price history at a branch, a new window at every call.
  std::function<void(const HistoricoPreco& historico)> CriaHistPreco;
  // CriaCalcRealizados: the journal's last entries, a run's prices and its undo.
  std::function<void()> CriaCalcRealizados;
};

namespace detail {
inline Openers& openers() {
  static Openers table;
  return table;
}
}  // namespace detail

// The table in force. An opener nobody filled raises std::bad_function_call.
inline const Openers& ScreenOpeners() { return detail::openers(); }

// Replaces the whole table (an empty one at finalisation).
inline void SetScreenOpeners(Openers openers) { detail::openers() = std::move(openers); }

}  // namespace unit
