#pragma once
// The price run: the marked products of a calculation list priced under a factor, in two stages.
// Pricing reads the costs and compositions and yields blocks of prices; a sink takes the blocks
// (the price table, where they are stored at each price base). The run keeps what it could not
// price.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appserver/JournalBlock.h"
#include "appserver/TableWriter.h"
#include "platform/DataPacket.h"
#include "platform/Exceptions.h"
#include "pricing/ProductPrice.h"

namespace soci {
class session;
}

namespace vcl {
class TPacketScanner;
}

namespace appserver {

// The cost that stands for PC.
enum class CostKind { Current, Average, Previous };

// The cost kind of a cost type ("01", "02", "03"; no type chosen is the current cost); nullopt
// for a type that has no cost of its own per product.
std::optional<CostKind> CostKindOf(std::string_view cost_type);

// The column of CUSTOPRODUTO that holds it.
const char* CostColumn(CostKind kind);

// A marked row whose code is too long to be one.
class ELongCode : public vcl::Exception {
 public:
  explicit ELongCode(std::size_t row);
  std::size_t Row() const { return row_; }  // from 1

 private:
  std::size_t row_;
};

// The marked products of a calculation list (fields IDMARCADO, CDPRODUTO and CDFILIAL): every
// row not marked "N", each branch and product once, by branch and product. The list is read where
// it arrived and its rows are kept as places in its bytes, which must outlive this.
class MarkedProducts {
 public:
  // Where a marked row's branch and product stand in the packet's bytes. Sixteen bytes, so that
  // a list of 400,000 marked rows stays small beside the packet.
  struct Row {
    std::uint32_t branch_at = 0;
    std::uint32_t product_at = 0;
    std::uint32_t row = 0;  // in the list
    std::uint16_t branch_size = 0;
    std::uint16_t product_size = 0;
  };

  // Opens the list; vcl::EDatabaseError when the bytes are no packet.
  explicit MarkedProducts(const vcl::Bytes& packet);
  ~MarkedProducts();
  MarkedProducts(MarkedProducts&&) noexcept;
  MarkedProducts& operator=(MarkedProducts&&) noexcept;

  // Whether the list has the three fields the run reads.
  bool HasFields() const;
  // Reads the rows, once: vcl::EDatabaseError for a row that does not decode, ELongCode for a
  // code too long to be one.
  void Read();

  // The read rows [from, from + count) (clamped to the rows there are), over the same packet,
  // which must outlive both: a run over part of the list.
  MarkedProducts Part(std::size_t from, std::size_t count) const;

  std::span<const Row> Rows() const { return rows_; }
  bool Empty() const { return rows_.empty(); }
  std::size_t Count() const { return rows_.size(); }
  std::string_view Branch(const Row& r) const { return {base_ + r.branch_at, r.branch_size}; }
  std::string_view Product(const Row& r) const { return {base_ + r.product_at, r.product_size}; }
  const vcl::Bytes& Packet() const { return *packet_; }

 private:
  MarkedProducts(const vcl::Bytes& packet, std::vector<Row> rows);

  const vcl::Bytes* packet_;
  const char* base_;
  std::unique_ptr<vcl::TPacketScanner> scanner_;  // until the rows are read
  int mark_at_ = -1, product_at_ = -1, branch_at_ = -1;
  std::vector<Row> rows_;
};

// A date as the price table holds a validity: YYYY-MM-DD.
std::string PriceDate(vcl::TDateTime date);

// What a run is asked to do.
struct PriceRunRequest {
  MarkedProducts products;  // read, and not empty
  std::string factor;
  CostKind cost = CostKind::Current;
  std::vector<std::string> price_bases;  // registered codes
  std::string valid_from;                // YYYY-MM-DD
  std::string operator_code;             // recorded with the prices stored
  // The blocks carry what was read of each product (PricedBlock::reads).
  bool reads = false;
};

// Why a marked product was reported instead of priced (IDERRO of the failed-products packet):
// the reasons of pricing::PriceProduct, which prices every product of a run.
using FailureReason = pricing::FailureReason;

struct PriceFailure {
  std::uint32_t row = 0;     // in the list
  std::string_view product;  // the list's text
  FailureReason reason = FailureReason::NoCost;
  std::optional<double> price;  // for Negative and TooLarge
};

struct PriceRunResult {
  std::size_t priced = 0;             // products priced
  long long stored = 0;               // price rows stored (with the price table)
  std::vector<PriceFailure> failures;  // in the list's order
};

// What pricing read of one marked product, as one number that changes when any of it does: its
// cost of the chosen kind, its formula and each of its items (code, the abbreviation the
// catalogue gives it, percentage). Compared within one server process only.
using InputPrint = std::uint64_t;

// One marked product as pricing read it.
struct ProductRead {
  std::uint32_t row = 0;  // in the list
  InputPrint print = 0;
  bool priced = false;  // its price is the block's next one not yet taken by an earlier read
};

// The prices of a run of marked products of one branch, in product order; the texts are the
// list's own.
struct PricedBlock {
  std::string_view branch;
  std::vector<std::pair<std::string_view, double>> prices;  // product and price
  // The cost (PC) each price was computed from, one per price; the journal keeps it. A block
  // without them stores its prices all the same.
  std::vector<double> costs;
  // With PriceRunRequest::reads: every product of the block, priced or not, in product order.
  std::vector<ProductRead> reads;
};

// Where priced blocks go. Called on the thread and session of the run's caller: every block,
// then Finish once.
class PriceSink {
 public:
  virtual ~PriceSink() = default;
  virtual void Write(const PricedBlock& block) = 0;
  virtual void Finish() = 0;
};

// The prices of a run in ITEMPRECOBASE: each price at every price base of the request (each base
// once, in code order), valid from its date, recorded for its operator; a price already there for
// that day is replaced. Each product's rows as they stood before the run are handed to `before`
// ahead of its own writes. Needs the caller's write transaction, in which it is the one writer of
// ITEMPRECOBASE; blocks come in the order of the request's products; holds texts of the request.
class PriceRows final : public PriceSink {
 public:
  // The product at `index` of `block`, with its row at each of Bases() before the run.
  using Before =
      std::function<void(const PricedBlock& block, std::size_t index, std::span<const OldPrice> old)>;

  PriceRows(soci::session& sql, const PriceRunRequest& request, Before before = {});
  ~PriceRows() override;
  PriceRows(const PriceRows&) = delete;
  PriceRows& operator=(const PriceRows&) = delete;

  void Write(const PricedBlock& block) override;
  void Finish() override;  // every price is in the table
  const std::vector<std::string>& Bases() const;
  long long Stored() const { return stored_; }  // price rows
  long long Priced() const { return priced_; }  // products

  class Engine;

 private:
  std::unique_ptr<Engine> engine_;
  Before before_;
  long long stored_ = 0, priced_ = 0;
};

// The price table: the run's prices (PriceRows) and its journal (appserver/PriceJournal.h): an
// entry opened here, and for each price the price and operator its row held before, or that there
// was none, in the same transaction. What GetWhile stores through, and whatever stores a run's
// prices.
class PriceTable final : public PriceSink {
 public:
  PriceTable(soci::session& sql, const PriceRunRequest& request);
  ~PriceTable() override;
  PriceTable(const PriceTable&) = delete;
  PriceTable& operator=(const PriceTable&) = delete;

  void Write(const PricedBlock& block) override;
  // Every price is in the table and the run's entry closed: its marked products, its prices,
  // the marked products it was given no price for.
  void Finish() override;
  long long Stored() const;
  long long Run() const;  // the run's number in the journal
  // Keeps with the run what it could not price (after Finish).
  void Failed(const std::vector<PriceFailure>& failures);

 private:
  class Journal;
  std::unique_ptr<Journal> journal_;
};

// Prices the request's products and hands the prices to `sink`. Where the engine has a reader
// session of its own (SQLite, beside a write transaction of `sql`), the reading and pricing run
// on a thread beside the sink; otherwise the two take turns. A failure anywhere stops both and
// is raised here.
PriceRunResult RunPrices(soci::session& sql, const PriceRunRequest& request, PriceSink& sink);

// Sees each priced block before the price table stores it (the stored simulation: what is priced
// now against what was shown). False: the caller will not commit, so the table may skip the
// blocks that follow.
class PriceCheck {
 public:
  virtual ~PriceCheck() = default;
  virtual bool Check(const PricedBlock& block) = 0;
};

// The same into the price table, the failures kept with the run in the journal; inside the
// caller's write transaction. GetWhile and the stored simulation (GravaSimulacao) both store
// through here. `run` receives the run's number in the journal.
PriceRunResult StorePrices(soci::session& sql, const PriceRunRequest& request,
                           PriceCheck* check = nullptr, long long* run = nullptr);

// The failed products in the list's order: CDPRODUTO, CDARVPROD and NMPRODUTO (from the product
// table; from the list for a product the database does not know), VRITEPREBASE, IDERRO.
vcl::TDataPacket FailedProductsPacket(soci::session& sql, const PriceRunResult& result,
                                      const MarkedProducts& products);

}  // namespace appserver
