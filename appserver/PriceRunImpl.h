#pragma once
// Private to the price run: its pricing stage (Pricer) and what it reads with, the item catalogue
// and the compositions of one branch's marked products.

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "appserver/PriceRun.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "pricing/FormulaEvaluator.h"

namespace soci {
class session;
}

namespace appserver {

class RowStatement;

// The item catalogue in memory: each code with the slot of its abbreviation.
class Catalogue {
 public:
  explicit Catalogue(soci::session& sql);
  int SlotOf(std::string_view code) const;  // -1 for a code it does not hold
  // The print of a code with its abbreviation (a code it does not hold: of the code alone).
  InputPrint PrintOf(std::string_view code) const;
  const pricing::ItemSlots& Slots() const { return slots_; }

 private:
  struct Entry {
    std::string code;
    int slot = -1;
    InputPrint print = 0;
  };
  const Entry* find(std::string_view code) const;

  std::vector<Entry> codes_;
  pricing::ItemSlots slots_;
};

// What the run knows of one product: its cost and its composition under the factor. Kept from
// product to product, so that its storage is reused.
struct Composition {
  bool has_cost = false;
  double cost = 0;
  std::vector<std::pair<int, double>> items;  // slot and percentage
  ProductFormulaPick formula;
  InputPrint print = 0;  // of all of it, when the reader was asked for prints

  void Clear() {
    has_cost = false;
    cost = 0;
    items.clear();
    formula.Clear();
    print = 0;
  }
};

// The compositions of one branch's marked products, asked for in ascending product order. With
// many of the range's products marked it runs one ordered pass over the costs and one over the
// items; with few, the same statements once per product.
class CompositionReader {
 public:
  CompositionReader(soci::session& sql, const Catalogue& catalogue, CostKind cost,
                    std::string_view branch, std::string_view factor, std::string_view first,
                    std::string_view last, std::size_t marked, bool prints = false);
  ~CompositionReader();
  void Read(std::string_view product, Composition& out);

 private:
  void start(std::string_view first, std::string_view last);

  const Catalogue& catalogue_;
  std::unique_ptr<RowStatement> costs_owner_, items_owner_;
  RowStatement& costs_;
  RowStatement& items_;
  bool dense_ = false;
  bool prints_ = false;
  bool cost_row_ = false;  // the cursor holds a row not read yet
  bool item_row_ = false;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Reads and prices the marked products branch by branch, a block at a time, and keeps what
// failed. Reads only: its session may be another than the one the sink writes with.
class Pricer {
 public:
  // Products per block: small beside the list, large enough that handing a block over costs
  // nothing next to pricing it.
  static constexpr std::size_t kBlock = 4096;

  Pricer(soci::session& sql, const PriceRunRequest& request);
  ~Pricer();

  // The next block of prices; false once every marked product was read.
  bool Next(PricedBlock& out);
  std::vector<PriceFailure>& Failures() { return failed_; }

 private:
  static constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
  // Distinct texts kept compiled; past this many the cache starts again (memory stays bounded
  // when every product has a formula of its own).
  static constexpr std::size_t kMaxCompiled = 1 << 16;

  void start_branch(std::string_view branch);
  // True when it priced (the price went into the block).
  bool price(std::uint32_t row, std::string_view product, PricedBlock& out);
  const pricing::CompiledFormula& compiled(const std::string& text);

  soci::session& sql_;
  Catalogue catalogue_;
  CostKind cost_;
  bool reads_;
  const std::string& factor_;
  const MarkedProducts& marked_;
  std::size_t at_ = 0;  // the next marked product to read
  std::string_view branch_;
  std::unique_ptr<CompositionReader> reader_;
  std::vector<double> values_;  // item values by slot, NaN for an item the product lacks
  Composition composition_;
  std::unordered_map<std::string, pricing::CompiledFormula, TextHash, std::equal_to<>> formulas_;
  std::vector<PriceFailure> failed_;
};

}  // namespace appserver
