// The simulation of a price run on "PED05906.rdmOpcioPrBase", an addition beside the run's own
// methods: SimulaCalculo prices a list as GetWhile would and stores nothing, in parts when asked;
// GravaSimulacao stores what a whole simulation showed, through the run's store path, or refuses
// when what it came from has changed (appserver/PriceSimulation.h).

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appserver/Database.h"
#include "appserver/PriceSimulation.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/DateUtils.h"
#include "pricing/CodeList.h"

namespace appserver {
namespace {

using vcl::Variant;

constexpr const char* kNoSimulation = "A simulação não está mais disponível. Simule novamente.";
// Tree codes named in the refusal; the count says how many more there are.
constexpr std::size_t kNamedProducts = 10;

// The refusal of a store whose products changed: the count, then their tree codes.
std::string changed_message(soci::session& sql, const std::vector<std::string>& products) {
  std::string text = "Os dados de " + std::to_string(products.size()) +
                     " produtos mudaram desde a simulação. Simule novamente.\nProdutos: ";
  const std::size_t named = std::min(products.size(), kNamedProducts);
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) text += ", ";
    text += TreeCodeOf(sql, products[i]);
  }
  if (products.size() > named) text += " e mais " + std::to_string(products.size() - named);
  return text + ".";
}

}  // namespace

Variant RdmOpcioPrBase::SimulaCalculo(std::string& token, double& most, vcl::TDateTime valid_from,
                                      std::string& list, const Variant& products,
                                      const std::string& factor) {
  // Whole products only; anything else (0, a negative or absurd count) asks for all of them.
  const std::size_t part = most >= 1 && most < 1e12 ? static_cast<std::size_t>(most) : 0;
  PriceSimulation* simulation = nullptr;
  if (!token.empty()) {
    simulation = simulations_->Find(token);
    if (simulation == nullptr) return Failure(kNoSimulation);
  } else {
    // The list is kept with the simulation and read where it lies, in parts and when stored.
    auto kept = std::make_shared<const Variant>(products);
    std::optional<MarkedProducts> marked;
    CostKind cost = CostKind::Current;
    if (std::optional<Variant> refused = read_run_list("SimulaCalculo", *kept, valid_from, marked, cost)) {
      return *refused;
    }
    std::vector<std::string> bases;
    if (std::optional<Variant> refused = check_run_terms(list, factor, bases)) return *refused;
    simulation = &simulations_->Add(std::move(kept), std::move(*marked),
                                    RunTerms{factor, cost, bases, PriceDate(valid_from)});
    list = pricing::JoinCodes(bases);
  }
  const vcl::TDataPacket rows = simulation->Next(*sql_, part);
  token = simulation->Token();
  most = static_cast<double>(simulation->Left());
  spdlog::info("SimulaCalculo by '{}': {} review row(s), {} of {} marked product(s) left (factor {})",
               operator_, rows.Rows.size(), simulation->Left(), simulation->Count(),
               simulation->Terms().factor);
  return Success(vcl::VarArrayOf({vcl::PacketToVariant(rows), Variant(token)}));
}

Variant RdmOpcioPrBase::GravaSimulacao(const std::string& token) {
  PriceSimulation* simulation = simulations_->Find(token);
  if (simulation == nullptr) return Failure(kNoSimulation);
  if (simulation->Left() > 0) return Failure("A simulação não foi concluída. Simule novamente.");
  const RunTerms& terms = simulation->Terms();
  if (terms.valid_from < PriceDate(vcl::Date())) {
    return Failure("Validade inicial deve ser maior ou igual a data de hoje.");
  }

  WriteTransaction tx(*sql_);
  // The run's own checks of its bases and factor, against the tables as they are now.
  std::vector<std::string> bases;
  if (std::optional<Variant> refused = check_run_terms(pricing::JoinCodes(terms.price_bases),
                                                       terms.factor, bases)) {
    return *refused;
  }
  const PriceSimulation::Stored stored = simulation->Store(*sql_, operator_);
  if (!stored.changed.empty()) {
    // Nothing of it is committed; what it would store can never be stored as it stands.
    const std::string message = changed_message(*sql_, stored.changed);
    simulations_->Drop(token);
    spdlog::info("GravaSimulacao by '{}': refused, {} product(s) changed since the simulation",
                 operator_, stored.changed.size());
    return Failure(message, contracts::kResultConflict);
  }
  tx.Commit();
  spdlog::info("GravaSimulacao by '{}': {} price(s) stored, {} failed (factor {}, cost {})", operator_,
               stored.result.stored, stored.failed.Rows.size(), terms.factor, CostColumn(terms.cost));
  simulations_->Drop(token);
  return Success(vcl::VarArrayOf({Variant(stored.result.stored),
                                  stored.failed.Rows.empty() ? Variant(vcl::Null)
                                                             : vcl::PacketToVariant(stored.failed)}));
}

}  // namespace appserver
