// The simulation of a price run: the run's pricing into a collecting sink, in parts, the review
// rows of each part (the price in force at each base, the change), and the store of what was
// simulated, compared product by product with what the run prices now.

#include "appserver/PriceSimulation.h"

#include <soci/soci.h>
#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/RowStatement.h"
#include "platform/PacketScanner.h"
#include "pricing/PriceRounding.h"

namespace appserver {
namespace {

using vcl::Null;
using vcl::Variant;

// The reads of a part, all in one snapshot: outside any write, so that nothing is locked while a
// large list is simulated. On PostgreSQL a read-only transaction that sees one state throughout;
// on SQLite a read transaction (the run's own reading has a session of its own beside it).
class ReadSnapshot {
 public:
  explicit ReadSnapshot(soci::session& sql) : sql_(sql) {
    sql_ << (EngineOf(sql) == Engine::Postgresql ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                                                 : "BEGIN");
  }
  ~ReadSnapshot() {
    try {
      sql_ << "ROLLBACK";
    } catch (const std::exception&) {
      // Nothing was written: a session that lost its transaction has nothing to undo.
    }
  }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  soci::session& sql_;
};

// Rows keyed by product (column 0), asked for in ascending product order: one ordered pass over
// the range of the products asked for, or a look-up per product where few of the range are asked
// for. Parameters ?1 and ?2 are the range; the caller binds the others first.
class ByProduct {
 public:
  ByProduct(std::unique_ptr<RowStatement> statement, std::string_view first, std::string_view last,
            bool dense)
      : st_(std::move(statement)), dense_(dense), first_(first), last_(last) {}

  RowStatement& Statement() { return *st_; }

  template <class Each>
  void Rows(std::string_view product, Each&& each) {
    if (!dense_) {
      start(product, product);
    } else if (!started_) {
      start(first_, last_);
    }
    while (row_ && st_->Text(0) < product) row_ = st_->Step();
    for (; row_ && st_->Text(0) == product; row_ = st_->Step()) each(*st_);
  }

 private:
  void start(std::string_view first, std::string_view last) {
    st_->Reset();
    st_->Bind(1, first);
    st_->Bind(2, last);
    row_ = st_->Step();
    started_ = true;
  }

  std::unique_ptr<RowStatement> st_;
  bool dense_;
  std::string_view first_, last_;
  bool started_ = false;
  bool row_ = false;
};

std::string new_token() {
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char text[sodium_base64_ENCODED_LEN(sizeof random, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, random, sizeof random, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

Variant cents(double value) { return Variant(pricing::RoundHalfAwayFromZero(value)); }

}  // namespace

std::vector<vcl::TFieldDefData> ReviewFields() {
  return {StringField("CDPRODUTO", 10),  StringField("CDARVPROD", 20), StringField("NMPRODUTO", 50),
          StringField("CDPRECOBASE", 2), FloatField("VRPRECOATUAL"),   FloatField("VRPRECONOVO"),
          FloatField("VRVARIACAO"),      FloatField("VRPERVARIACAO"),  StringField("IDERRO", 1)};
}

PriceSimulation::PriceSimulation(std::shared_ptr<const vcl::Variant> list, MarkedProducts marked,
                                 RunTerms terms, std::string token)
    : list_(std::move(list)), marked_(std::move(marked)), terms_(std::move(terms)), token_(std::move(token)) {
  kept_.reserve(marked_.Count());
}

PriceSimulation::~PriceSimulation() = default;

vcl::TDataPacket PriceSimulation::Next(soci::session& sql, std::size_t most) {
  const std::size_t from = kept_.size();
  const std::size_t count = most == 0 ? Left() : std::min(most, Left());
  vcl::TDataPacket out;
  out.Fields = ReviewFields();
  if (count == 0) return out;
  const ReadSnapshot snapshot(sql);
  const PriceRunRequest request{marked_.Part(from, count), terms_.factor,     terms_.cost,
                                terms_.price_bases,        terms_.valid_from, {},
                                true};

  // Keeps what the run would store, with what each price came from.
  class Collector final : public PriceSink {
   public:
    explicit Collector(std::vector<Kept>& kept) : kept_(kept) {}
    void Write(const PricedBlock& block) override {
      std::size_t price = 0;
      for (const ProductRead& read : block.reads) {
        Kept k;
        k.row = read.row;
        k.print = read.print;
        k.priced = read.priced;
        if (read.priced) k.price = block.prices[price++].second;
        kept_.push_back(k);
      }
    }
    void Finish() override {}

   private:
    std::vector<Kept>& kept_;
  } collector(kept_);
  try {
    const PriceRunResult result = RunPrices(sql, request, collector);
    if (!result.failures.empty()) {
      std::unordered_map<std::uint32_t, std::size_t> at_row;
      for (std::size_t i = from; i < kept_.size(); ++i) at_row.emplace(kept_[i].row, i);
      for (const PriceFailure& f : result.failures) {
        Kept& k = kept_[at_row.at(f.row)];
        k.reason = static_cast<char>(f.reason);
        k.failed_price = f.price;
      }
    }
    if (kept_.size() != from + count) {
      throw vcl::EDatabaseError("simulação: o cálculo não leu todos os produtos da parte.");
    }
    review_rows(sql, request.products, from, out);
  } catch (...) {
    // A part that failed is simulated again by the next call.
    kept_.resize(from);
    throw;
  }
  return out;
}

void PriceSimulation::review_rows(soci::session& sql, const MarkedProducts& part, std::size_t from,
                                  vcl::TDataPacket& out) const {
  const std::vector<std::string>& bases = terms_.price_bases;
  const std::span<const MarkedProducts::Row> rows = part.Rows();
  out.Rows.reserve(rows.size() * bases.size());
  // Rows of products the database does not know, by list row: their names come from the list.
  std::vector<std::pair<std::uint32_t, std::size_t>> unknown;
  std::vector<std::optional<double>> in_force(bases.size());

  std::size_t i = 0;
  while (i < rows.size()) {
    // One branch at a time: its products are together, in ascending order.
    const std::string_view branch = part.Branch(rows[i]);
    std::size_t end = i;
    while (end < rows.size() && part.Branch(rows[end]) == branch) ++end;
    const std::string_view first = part.Product(rows[i]), last = part.Product(rows[end - 1]);
    const auto range = PrepareRowStatement(
        sql, "SELECT count(*) FROM PRODUTO WHERE CDPRODUTO BETWEEN ?1 AND ?2");
    range->Bind(1, first);
    range->Bind(2, last);
    const long long products = range->Step() ? range->Integer(0) : 0;
    range->Reset();
    // As the run reads its compositions: an ordered pass costs a row per product of the range,
    // a look-up about eight.
    const bool dense = static_cast<long long>(end - i) * 8 >= products;
    ByProduct names(PrepareRowStatement(sql, "SELECT CDPRODUTO, CDARVPROD, NMPRODUTO FROM PRODUTO "
                                             "WHERE CDPRODUTO BETWEEN ?1 AND ?2 ORDER BY CDPRODUTO"),
                    first, last, dense);
    // The price in force at a base on the validity date: the row with the latest validity that
    // is not after it.
    ByProduct prices(PrepareRowStatement(
                         sql, "SELECT CDPRODUTO, CDPRECOBASE, VRITEPREBASE FROM ITEMPRECOBASE "
                              "WHERE CDFILIAL = ?3 AND CDPRODUTO BETWEEN ?1 AND ?2 AND DTVALIPREBASE <= ?4 "
                              "ORDER BY CDPRODUTO, CDPRECOBASE, DTVALIPREBASE"),
                     first, last, dense);
    prices.Statement().Bind(3, branch);
    prices.Statement().Bind(4, std::string_view(terms_.valid_from));

    for (; i < end; ++i) {
      const std::string_view product = part.Product(rows[i]);
      const Kept& k = kept_[from + i];
      Variant tree(Null), name(Null);
      names.Rows(product, [&](const RowStatement& r) {
        tree = Variant(r.Text(1));
        name = Variant(r.Text(2));
      });
      if (tree.IsNull()) unknown.emplace_back(k.row, out.Rows.size());
      std::fill(in_force.begin(), in_force.end(), std::nullopt);
      prices.Rows(product, [&](const RowStatement& r) {
        const auto base = std::find(bases.begin(), bases.end(), r.Text(1));
        if (base != bases.end()) in_force[static_cast<std::size_t>(base - bases.begin())] = r.Double(2);
      });
      const Variant reason(k.priced ? std::string() : std::string(1, k.reason));
      for (std::size_t b = 0; b < bases.size(); ++b) {
        const std::optional<double>& old = in_force[b];
        Variant now(Null), change(Null), percent(Null);
        if (k.priced) {
          now = Variant(k.price);
          if (old) {
            change = cents(k.price - *old);
            // Of the old price's size, so that a rise is positive whatever its sign.
            if (*old != 0) percent = cents((k.price - *old) / std::fabs(*old) * 100.0);
          }
        }
        out.Rows.push_back({Variant(product), tree, name, Variant(bases[b]),
                            old ? Variant(*old) : Variant(Null), std::move(now), std::move(change),
                            std::move(percent), reason});
      }
    }
  }

  if (unknown.empty()) return;
  std::sort(unknown.begin(), unknown.end());
  vcl::TPacketScanner list(list_->AsBytes());
  const int tree_at = list.FieldIndex("CDARVPROD");
  const int name_at = list.FieldIndex("NMPRODUTO");
  const auto text = [&](int field) {
    if (field < 0) return Variant(Null);
    const vcl::TPacketCell& cell = list.Cells()[static_cast<std::size_t>(field)];
    return cell.kind == vcl::TPacketCell::Kind::Text ? Variant(cell.text) : Variant(Null);
  };
  std::size_t next = 0;
  while (next < unknown.size() && list.Next()) {
    for (; next < unknown.size() && unknown[next].first == list.RowIndex(); ++next) {
      for (std::size_t b = 0; b < bases.size(); ++b) {
        vcl::PacketRow& row = out.Rows[unknown[next].second + b];
        row[1] = text(tree_at);
        row[2] = text(name_at);
      }
    }
  }
}

PriceSimulation::Stored PriceSimulation::Store(soci::session& sql,
                                               const std::string& operator_code) const {
  if (Left() > 0) throw vcl::EInvalidOperation("simulação incompleta não pode ser gravada.");
  const PriceRunRequest request{marked_.Part(0, kept_.size()), terms_.factor,     terms_.cost,
                                terms_.price_bases,            terms_.valid_from, operator_code,
                                true};

  // Each product priced now against the same product as simulated: the same inputs, the same
  // outcome and price, or it changed.
  class Compare final : public PriceCheck {
   public:
    explicit Compare(const std::vector<Kept>& kept) : kept_(kept) {}
    bool Check(const PricedBlock& block) override {
      std::size_t price = 0;
      for (const ProductRead& read : block.reads) {
        const std::size_t at = next_++;
        const double now = read.priced ? block.prices[price++].second : 0;
        const Kept& k = kept_[at];
        if (k.row != read.row || k.print != read.print || k.priced != read.priced ||
            (read.priced && k.price != now)) {
          changed_.push_back(at);
        }
      }
      return changed_.empty();
    }
    const std::vector<std::size_t>& Changed() const { return changed_; }

   private:
    const std::vector<Kept>& kept_;
    std::size_t next_ = 0;
    std::vector<std::size_t> changed_;
  } compare(kept_);

  Stored out;
  out.result = StorePrices(sql, request, &compare);
  const std::span<const MarkedProducts::Row> rows = request.products.Rows();
  for (const std::size_t at : compare.Changed()) {
    out.changed.emplace_back(request.products.Product(rows[at]));
  }
  if (out.changed.empty()) out.failed = FailedProductsPacket(sql, out.result, request.products);
  return out;
}

// ---- the store of a connection's simulations ---------------------------------------------

SimulationStore::SimulationStore(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

PriceSimulation& SimulationStore::Add(std::shared_ptr<const vcl::Variant> list, MarkedProducts marked,
                                      RunTerms terms) {
  current_.reset();  // the old one's memory goes before the new one grows
  current_ = std::make_unique<PriceSimulation>(std::move(list), std::move(marked), std::move(terms),
                                               new_token());
  used_ = now_();
  return *current_;
}

PriceSimulation* SimulationStore::Find(const std::string& token) {
  if (!current_) return nullptr;
  const Clock::time_point now = now_();
  if (now - used_ >= kExpiry) {
    current_.reset();
    return nullptr;
  }
  if (token.empty() || current_->Token() != token) return nullptr;
  used_ = now;
  return current_.get();
}

void SimulationStore::Drop(const std::string& token) {
  if (current_ && current_->Token() == token) current_.reset();
}

}  // namespace appserver
