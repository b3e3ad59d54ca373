#pragma once
// The simulation of a price run: the run's own pricing (PriceRun.h) into a sink that keeps each
// price, with a print of what it came from, instead of storing it; the review rows the user sees;
// and, later, the store of exactly those prices through the run's store path, refused when what
// they came from has changed since.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appserver/PriceRun.h"
#include "platform/DataPacket.h"

namespace soci {
class session;
}

namespace appserver {

// The terms of a run besides its list, as GetWhile takes them.
struct RunTerms {
  std::string factor;
  CostKind cost = CostKind::Current;
  std::vector<std::string> price_bases;  // registered codes
  std::string valid_from;                // YYYY-MM-DD
};

// The fields of the review rows, in their order: CDPRODUTO, CDARVPROD, NMPRODUTO, CDPRECOBASE,
// VRPRECOATUAL, VRPRECONOVO, VRVARIACAO, VRPERVARIACAO, IDERRO.
std::vector<vcl::TFieldDefData> ReviewFields();

class PriceSimulation {
 public:
  // `list`: the calculation list as it arrived (its bytes); `marked`: its marked products, read
  // where they lie in it, not empty.
  PriceSimulation(std::shared_ptr<const vcl::Variant> list, MarkedProducts marked, RunTerms terms,
                  std::string token);
  ~PriceSimulation();
  PriceSimulation(const PriceSimulation&) = delete;
  PriceSimulation& operator=(const PriceSimulation&) = delete;

  const std::string& Token() const { return token_; }
  const RunTerms& Terms() const { return terms_; }
  std::size_t Count() const { return marked_.Count(); }  // marked products
  std::size_t Left() const { return marked_.Count() - kept_.size(); }

  // Prices the next `most` marked products (0: all that are left) as the run would, stores
  // nothing, and gives their review rows: one per product and price base, in the marked order
  // (branch, product). Reads in one snapshot of the database of its own (outside any write).
  vcl::TDataPacket Next(soci::session& sql, std::size_t most);

  struct Stored {
    PriceRunResult result;
    vcl::TDataPacket failed;            // the run's failed-products packet
    std::vector<std::string> changed;   // CDPRODUTO of the products whose inputs changed
  };
  // Inside the caller's write transaction: the simulated products priced again through the
  // run's store path (StorePrices) for `operator_code`, each compared with what was simulated:
  // the same inputs and outcome, so the stored prices are the ones shown. With `changed` not
  // empty nothing may be committed. Only a simulation with nothing left may be stored.
  Stored Store(soci::session& sql, const std::string& operator_code) const;

 private:
  // What the simulation kept of one marked product, in the marked order.
  struct Kept {
    std::uint32_t row = 0;  // in the list
    InputPrint print = 0;
    bool priced = false;
    double price = 0;
  };

  std::shared_ptr<const vcl::Variant> list_;
  MarkedProducts marked_;
  RunTerms terms_;
  std::string token_;
  std::vector<Kept> kept_;
};

// The simulations of one connection: its newest one only (a new one replaces it), forgotten once
// it was not used for kExpiry, once stored, and with the connection. Memory is bounded by one
// simulation (its list and 24 bytes a marked product) per connection.
class SimulationStore {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kExpiry = std::chrono::minutes(30);

  explicit SimulationStore(std::function<Clock::time_point()> now = Clock::now);

  // A new simulation with a token of its own, replacing the one held.
  PriceSimulation& Add(std::shared_ptr<const vcl::Variant> list, MarkedProducts marked, RunTerms terms);
  // The simulation of `token`, its clock restarted; null when unknown or expired.
  PriceSimulation* Find(const std::string& token);
  void Drop(const std::string& token);
  bool Empty() const { return current_ == nullptr; }

 private:
  std::function<Clock::time_point()> now_;
  std::unique_ptr<PriceSimulation> current_;
  Clock::time_point used_;
};

}  // namespace appserver
