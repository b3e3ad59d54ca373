// The simulation of a price run: the run's pricing into a collecting sink, in parts, the review
// rows of each part (the price in force at each base, the change), and the store of what was
// simulated, compared product by product with what the run prices now.

#include "appserver/PriceSimulation.h"

#include <soci/soci.h>
#include <sodium.h>

#include <algorithm>
#include <cmath>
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

namespace {

// The review rows of a part, written as its products are priced: the names and the prices in
// force are read beside the pricing (which, on SQLite, reads on a session of its own), the
// reasons of the failures filled in once the run is over. One row a product and price base.
class ReviewRows {
 public:
  ReviewRows(soci::session& sql, const MarkedProducts& part, const RunTerms& terms, vcl::TDataPacket& out)
      : sql_(sql), part_(part), terms_(terms), out_(out), in_force_(terms.price_bases.size()) {
    out_.Rows.reserve(part.Count() * terms.price_bases.size());
  }

  // The part's next product, in order: its new price, or none.
  void Add(std::optional<double> price) {
    const std::span<const MarkedProducts::Row> rows = part_.Rows();
    if (next_ == branch_end_) start_branch();
    const MarkedProducts::Row& m = rows[next_++];
    const std::string_view product = part_.Product(m);
    const std::vector<std::string>& bases = terms_.price_bases;
    Variant tree(Null), name(Null);
    names_->Rows(product, [&](const RowStatement& r) {
      tree = Variant(r.Text(1));
      name = Variant(r.Text(2));
    });
    if (tree.IsNull()) unknown_.emplace_back(m.row, out_.Rows.size());
    if (!price) failed_.emplace_back(m.row, out_.Rows.size());
    std::fill(in_force_.begin(), in_force_.end(), std::nullopt);
    prices_->Rows(product, [&](const RowStatement& r) {
      const auto base = std::find(bases.begin(), bases.end(), r.Text(1));
      if (base != bases.end()) in_force_[static_cast<std::size_t>(base - bases.begin())] = r.Double(2);
    });
    const Variant reason{std::string()};
    for (std::size_t b = 0; b < bases.size(); ++b) {
      const std::optional<double>& old = in_force_[b];
      Variant now(Null), change(Null), percent(Null);
      if (price) {
        now = Variant(*price);
        if (old) {
          change = cents(*price - *old);
          // Of the old price's size, so that a rise is positive whatever its sign.
          if (*old != 0) percent = cents((*price - *old) / std::fabs(*old) * 100.0);
        }
      }
      out_.Rows.push_back({Variant(product), tree, name, Variant(bases[b]), old ? Variant(*old) : Variant(Null),
                           std::move(now), std::move(change), std::move(percent), reason});
    }
  }

  // The failures' reasons (in the list's order, as the run gives them); the names of products
  // the database does not know, from the list.
  void Finish(const std::vector<PriceFailure>& failures, const vcl::Bytes& list) {
    const std::size_t bases = terms_.price_bases.size();
    std::sort(failed_.begin(), failed_.end());
    std::size_t at = 0;
    for (const PriceFailure& f : failures) {
      while (at < failed_.size() && failed_[at].first < f.row) ++at;
      if (at == failed_.size() || failed_[at].first != f.row) continue;
      for (std::size_t b = 0; b < bases; ++b) {
        out_.Rows[failed_[at].second + b][8] = Variant(std::string(1, static_cast<char>(f.reason)));
      }
    }
    if (unknown_.empty()) return;
    std::sort(unknown_.begin(), unknown_.end());
    vcl::TPacketScanner scanner(list);
    const int tree_at = scanner.FieldIndex("CDARVPROD");
    const int name_at = scanner.FieldIndex("NMPRODUTO");
    const auto text = [&](int field) {
      if (field < 0) return Variant(Null);
      const vcl::TPacketCell& cell = scanner.Cells()[static_cast<std::size_t>(field)];
      return cell.kind == vcl::TPacketCell::Kind::Text ? Variant(cell.text) : Variant(Null);
    };
    std::size_t next = 0;
    while (next < unknown_.size() && scanner.Next()) {
      for (; next < unknown_.size() && unknown_[next].first == scanner.RowIndex(); ++next) {
        for (std::size_t b = 0; b < bases; ++b) {
          vcl::PacketRow& row = out_.Rows[unknown_[next].second + b];
          row[1] = text(tree_at);
          row[2] = text(name_at);
        }
      }
    }
  }

 private:
  // The readers of the branch of the next product, over the range of its products in the part.
  void start_branch() {
    const std::span<const MarkedProducts::Row> rows = part_.Rows();
    const std::string_view branch = part_.Branch(rows[next_]);
    branch_end_ = next_;
    while (branch_end_ < rows.size() && part_.Branch(rows[branch_end_]) == branch) ++branch_end_;
    const std::string_view first = part_.Product(rows[next_]), last = part_.Product(rows[branch_end_ - 1]);
    names_.reset();
    prices_.reset();
    const auto range = PrepareRowStatement(sql_, "SELECT count(*) FROM PRODUTO WHERE CDPRODUTO BETWEEN ?1 AND ?2");
    range->Bind(1, first);
    range->Bind(2, last);
    const long long products = range->Step() ? range->Integer(0) : 0;
    range->Reset();
    // As the run reads its compositions: an ordered pass costs a row per product of the range,
    // a look-up about eight.
    const bool dense = static_cast<long long>(branch_end_ - next_) * 8 >= products;
    names_ = std::make_unique<ByProduct>(
        PrepareRowStatement(sql_, "SELECT CDPRODUTO, CDARVPROD, NMPRODUTO FROM PRODUTO "
                                  "WHERE CDPRODUTO BETWEEN ?1 AND ?2 ORDER BY CDPRODUTO"),
        first, last, dense);
    // The price in force at a base on the validity date: the row with the latest validity that
    // is not after it.
    prices_ = std::make_unique<ByProduct>(
        PrepareRowStatement(sql_, "SELECT CDPRODUTO, CDPRECOBASE, VRITEPREBASE FROM ITEMPRECOBASE "
                                  "WHERE CDFILIAL = ?3 AND CDPRODUTO BETWEEN ?1 AND ?2 AND DTVALIPREBASE <= ?4 "
                                  "ORDER BY CDPRODUTO, CDPRECOBASE, DTVALIPREBASE"),
        first, last, dense);
    prices_->Statement().Bind(3, branch);
    prices_->Statement().Bind(4, std::string_view(terms_.valid_from));
  }

  soci::session& sql_;
  const MarkedProducts& part_;
  const RunTerms& terms_;
  vcl::TDataPacket& out_;
  std::size_t next_ = 0;        // the part's next product
  std::size_t branch_end_ = 0;  // past the last product of its branch
  std::unique_ptr<ByProduct> names_, prices_;
  std::vector<std::optional<double>> in_force_;
  // List row and first review row of the products without a price, and of those the database
  // does not know.
  std::vector<std::pair<std::uint32_t, std::size_t>> failed_, unknown_;
};

}  // namespace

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

  // Keeps what the run would store, with what each price came from, and writes the review.
  class Collector final : public PriceSink {
   public:
    Collector(std::vector<Kept>& kept, ReviewRows& review) : kept_(kept), review_(review) {}
    void Write(const PricedBlock& block) override {
      std::size_t price = 0;
      for (const ProductRead& read : block.reads) {
        Kept k;
        k.row = read.row;
        k.print = read.print;
        k.priced = read.priced;
        if (read.priced) k.price = block.prices[price++].second;
        kept_.push_back(k);
        review_.Add(read.priced ? std::optional<double>(k.price) : std::nullopt);
      }
    }
    void Finish() override {}

   private:
    std::vector<Kept>& kept_;
    ReviewRows& review_;
  };
  try {
    // The review's statements end before the snapshot does.
    ReviewRows review(sql, request.products, terms_, out);
    Collector collector(kept_, review);
    const PriceRunResult result = RunPrices(sql, request, collector);
    if (kept_.size() != from + count) {
      throw vcl::EDatabaseError("simulação: o cálculo não leu todos os produtos da parte.");
    }
    review.Finish(result.failures, list_->AsBytes());
  } catch (...) {
    // A part that failed is simulated again by the next call.
    kept_.resize(from);
    throw;
  }
  return out;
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
