#pragma once
// The formula editor's price preview: the price the text being composed gives for the editor's
// product, computed here by the price run's own rules (pricing/ProductPrice.h) on the product's
// costs and items as GetPrevisaoFormula read them once, so that no key waits for the server.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Variant.h"
#include "pricing/FormulaEvaluator.h"
#include "pricing/ProductPrice.h"

namespace Cli_ped05909 {

// Appends a price to the cent below pricing::kPriceLimit (every price the run stores) as
// FormatFloat("###0.00") shows it, with the session's decimal separator; without reading a
// pattern, since it is written on every key.
void AcrescentaPreco(std::string& texto, double preco);

class PrevisaoPreco {
 public:
  enum class Estado {
    Indisponivel,  // nothing read (the server did not answer the read)
    TipoSemCusto,  // the chosen cost type has no cost per product: a run refuses it
    Incompleta,    // the text would not pass Confirm's checks
    Calculada,     // Resultado holds the run's price, or the reason it gives none
  };

  struct Previsao {
    Estado estado = Estado::Indisponivel;
    pricing::PriceOutcome resultado;
  };

  struct PrecoBase {
    std::string codigo;
    std::string descricao;
  };

  // From GetPrevisaoFormula's payload ([costs, items, bases]) and the composition screen's
  // cost-type code; vcl::EConvertError or the data packet's error when the payload is none.
  void Carrega(const vcl::Variant& payload, const std::string& tipo_custo);
  bool Carregada() const { return carregada_; }

  // The chosen cost type as the cost-type combo names it ("" when none is chosen), and its cost
  // of the product (nothing when the product has none at the branch).
  const std::string& NomeCusto() const { return nome_custo_; }
  std::optional<double> Custo() const { return custo_; }
  const std::string& TipoCusto() const { return tipo_custo_; }
  bool TipoComCusto() const { return tipo_com_custo_; }  // false: a run refuses the cost type
  // Every price base: a run stores the one price it computes at each base it is given.
  const std::vector<PrecoBase>& Bases() const { return bases_; }

  // What the text gives. Called on every key: reuses its storage, reads nothing.
  Previsao Para(std::string_view texto);

 private:
  bool carregada_ = false;
  bool tipo_com_custo_ = false;
  std::string tipo_custo_;
  std::string nome_custo_;
  std::optional<double> custo_;
  std::vector<std::pair<int, double>> itens_;  // slot and percentage
  std::vector<PrecoBase> bases_;
  pricing::ItemSlots slots_;
  pricing::CompiledFormula formula_;
  std::vector<double> valores_;  // by slot, NaN between evaluations
};

}  // namespace Cli_ped05909
