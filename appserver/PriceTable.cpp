// The price table: the prices of a run written at every price base (PriceRows), and around them
// the run's journal, the price and operator each row held before, packed by blocks of products
// (appserver/JournalBlock.h).
//
// SQLite: the rows' old values are read beside the writes, on a session and thread of their own:
// that session sees what was committed before the write transaction began, which is what each row
// holds until the run writes it, since no other writer commits meanwhile and the run writes each
// row once. A row that is there is then updated where it stands, by its rowid. PostgreSQL: the
// old values of each block in one look-up, the prices copied and upserted at the end.

#include <soci/soci.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>

#include "appserver/Database.h"
#include "appserver/JournalBlock.h"
#include "appserver/PriceJournal.h"
#include "appserver/PriceRun.h"
#include "appserver/ReadAhead.h"
#include "appserver/RowStatement.h"
#include "appserver/SqliteStatement.h"
#include "appserver/TableWriter.h"
#include "platform/Exceptions.h"

namespace appserver {
namespace {

constexpr double kUnknownCost = std::numeric_limits<double>::quiet_NaN();

const char* cost_type_code(CostKind kind) {
  switch (kind) {
    case CostKind::Current: return "01";
    case CostKind::Average: return "02";
    case CostKind::Previous: return "03";
  }
  return "01";
}

std::vector<std::string> distinct(std::vector<std::string> codes) {
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

// What a row held at one base, as read: where it is, its price, its operator by its place in a
// list of the reader's.
struct OldRow {
  bool present = false;
  long long rowid = 0;
  double value = 0;
  std::uint32_t op = 0;
};

// Reads a product's rows at every base of the run, on an SQLite session.
class OldRowLookup {
 public:
  OldRowLookup(soci::session& sql, const std::vector<std::string>& bases, const std::string& date)
      : bases_(bases),
        statement_(sql, "SELECT rowid, VRITEPREBASE, CDOPERADOR FROM ITEMPRECOBASE WHERE CDFILIAL = ?1 "
                        "AND CDPRODUTO = ?2 AND CDPRECOBASE = ?4 AND DTVALIPREBASE = ?3") {
    statement_.Bind(3, date);
  }
  // `out` gets one row per base; `operators` the operators met.
  void Read(std::string_view branch, std::string_view product, OldRow* out,
            std::vector<std::string>& operators) {
    statement_.Bind(1, branch);
    statement_.Bind(2, product);
    for (std::size_t b = 0; b < bases_.size(); ++b) {
      statement_.Bind(4, bases_[b]);
      OldRow& row = out[b];
      row = OldRow{};
      if (!statement_.Step()) continue;
      row.present = true;
      row.rowid = statement_.Integer(0);
      row.value = statement_.Double(1);
      row.op = operator_of(statement_.Text(2), operators);
      statement_.Reset();
    }
  }

 private:
  // Runs are made by few operators: the last one met is nearly always the one.
  static std::uint32_t operator_of(std::string_view op, std::vector<std::string>& operators) {
    if (!operators.empty() && operators.back() == op) return static_cast<std::uint32_t>(operators.size() - 1);
    const auto known = std::find(operators.begin(), operators.end(), op);
    if (known != operators.end()) return static_cast<std::uint32_t>(known - operators.begin());
    operators.emplace_back(op);
    return static_cast<std::uint32_t>(operators.size() - 1);
  }

  const std::vector<std::string>& bases_;
  SqliteStatement statement_;
};

// The old rows of the run's marked products, read ahead on a reader session and thread of
// their own, handed over in chunks of consecutive marked products.
class OldRowsAhead {
 public:
  static constexpr std::size_t kChunk = 4096;

  OldRowsAhead(std::unique_ptr<soci::session> side, const MarkedProducts& products,
               const std::vector<std::string>& bases, const std::string& date)
      : side_(std::move(side)), bases_(bases.size()), lookup_(begun(*side_), bases, date),
        ahead_([this, &products](const ReadAhead<Chunk>::Push& push) { read_all(products, push); }) {}

  // The old rows of the marked product at `index` (of MarkedProducts::Rows), asked for in
  // ascending order; false once the reader has gone past it (never, asked in order).
  bool Get(std::size_t index, const OldRow*& rows, const std::vector<std::string>*& operators) {
    while (!current_ || index >= current_->first + current_->count) {
      if (current_ && index < current_->first) return false;
      current_ = ahead_.Next();
      if (!current_) return false;
    }
    if (index < current_->first) return false;
    rows = current_->rows.data() + (index - current_->first) * bases_;
    operators = &current_->operators;
    return true;
  }

 private:
  struct Chunk {
    std::size_t first = 0, count = 0;
    std::vector<OldRow> rows;
    std::vector<std::string> operators;
  };

  static soci::session& begun(soci::session& side) {
    side << "BEGIN";
    return side;
  }

  void read_all(const MarkedProducts& products, const ReadAhead<Chunk>::Push& push) {
    const auto rows = products.Rows();
    for (std::size_t first = 0; first < rows.size(); first += kChunk) {
      Chunk chunk;
      chunk.first = first;
      chunk.count = std::min(kChunk, rows.size() - first);
      chunk.rows.resize(chunk.count * bases_);
      for (std::size_t i = 0; i < chunk.count; ++i) {
        const MarkedProducts::Row& r = rows[first + i];
        lookup_.Read(products.Branch(r), products.Product(r), chunk.rows.data() + i * bases_,
                     chunk.operators);
      }
      if (!push(std::move(chunk))) return;
    }
  }

  // In the order they go: the reader first, then its statement, then its session.
  std::unique_ptr<soci::session> side_;
  std::size_t bases_;
  OldRowLookup lookup_;
  std::optional<Chunk> current_;
  ReadAhead<Chunk> ahead_;
};

}  // namespace

// What an engine shares: the request and its bases, once each.
class PriceRows::Engine {
 public:
  Engine(soci::session& sql, const PriceRunRequest& request)
      : sql_(sql), request_(request), bases_(distinct(request.price_bases)) {}
  virtual ~Engine() = default;

  // Given the rows the product at `index` of a block held at each base before the run.
  using Journal = std::function<void(std::size_t index, std::span<const OldPrice> old)>;
  // Stores the block's prices, handing each product's old rows to `journal` in the block's order
  // before its own writes.
  virtual void write_block(const PricedBlock& block, const Journal& journal) = 0;
  virtual void finish() = 0;

  const std::vector<std::string>& bases() const { return bases_; }
  const PriceRunRequest& request() const { return request_; }
  soci::session& sql() { return sql_; }

 private:
  soci::session& sql_;
  const PriceRunRequest& request_;
  const std::vector<std::string> bases_;
};

namespace {

// SQLite: a row that is there is updated where it stands (found by the reader, by its rowid),
// its operator only where another one stored it; a product with no row yet gets them all in one
// step.
class SqliteStore final : public PriceRows::Engine {
 public:
  SqliteStore(soci::session& sql, const PriceRunRequest& request)
      : Engine(sql, request),
        insert_all_(sql, insert_text(bases().size()).c_str()),
        insert_one_(sql, insert_text(1).c_str()),
        update_price_(sql, "UPDATE ITEMPRECOBASE SET VRITEPREBASE = ?1 WHERE rowid = ?2"),
        update_row_(sql, "UPDATE ITEMPRECOBASE SET VRITEPREBASE = ?1, CDOPERADOR = ?2 WHERE rowid = ?3"),
        operator_(request.operator_code),
        old_(bases().size()),
        own_rows_(bases().size()) {
    for (SqliteStatement* st : {&insert_all_, &insert_one_}) {
      st->Bind(3, request.valid_from);
      st->Bind(5, request.operator_code);
    }
    for (std::size_t i = 0; i < bases().size(); ++i) insert_all_.Bind(6 + static_cast<int>(i), bases()[i]);
    update_row_.Bind(2, request.operator_code);
    if (auto side = OpenSideReader(sql)) {
      ahead_.emplace(std::move(side), request.products, bases(), request.valid_from);
    }
  }

 private:
  // ?1 branch, ?2 product, ?3 date, ?4 price, ?5 operator, the bases from ?6.
  static std::string insert_text(std::size_t bases) {
    std::string values;
    for (std::size_t i = 0; i < bases; ++i) {
      if (i > 0) values += ", ";
      values += "(?1, ?2, ?" + std::to_string(6 + i) + ", ?3, ?4, ?5)";
    }
    // A row found missing is inserted; upserted all the same, so that a row the reader could
    // not have seen is never a failure.
    return "INSERT INTO ITEMPRECOBASE (CDFILIAL, CDPRODUTO, CDPRECOBASE, DTVALIPREBASE, "
           "VRITEPREBASE, CDOPERADOR) VALUES " +
           values +
           " ON CONFLICT (CDFILIAL, CDPRODUTO, CDPRECOBASE, DTVALIPREBASE) DO UPDATE SET "
           "VRITEPREBASE = excluded.VRITEPREBASE, CDOPERADOR = excluded.CDOPERADOR";
  }

  void write_block(const PricedBlock& block, const Journal& journal) override {
    insert_all_.Bind(1, block.branch);
    insert_one_.Bind(1, block.branch);
    for (std::size_t i = 0; i < block.prices.size(); ++i) {
      const auto& [product, price] = block.prices[i];
      const OldRow* rows = nullptr;
      const std::vector<std::string>* operators = nullptr;
      if (!(ahead_ && find_ahead(block.branch, product, rows, operators))) {
        // Read here, on the writer's session, before the product's own writes.
        if (!lookup_) lookup_.emplace(sql(), bases(), request().valid_from);
        lookup_->Read(block.branch, product, own_rows_.data(), own_operators_);
        rows = own_rows_.data();
        operators = &own_operators_;
      }
      bool any = false;
      for (std::size_t b = 0; b < old_.size(); ++b) {
        any = any || rows[b].present;
        old_[b] = {rows[b].present, rows[b].value,
                   rows[b].present ? std::string_view((*operators)[rows[b].op]) : std::string_view()};
      }
      journal(i, old_);
      if (!any) {
        insert_all_.Bind(2, product);
        insert_all_.Bind(4, price);
        insert_all_.Step();
        continue;
      }
      for (std::size_t b = 0; b < old_.size(); ++b) write_row(product, price, b, rows[b]);
    }
  }

  void write_row(std::string_view product, double price, std::size_t base, const OldRow& row) {
    if (!row.present) {
      insert_one_.Bind(2, product);
      insert_one_.Bind(4, price);
      insert_one_.Bind(6, bases()[base]);
      insert_one_.Step();
    } else if (old_[base].operator_code == operator_) {
      // The operator stays as it is: its reference is not checked again.
      update_price_.Bind(1, price);
      update_price_.BindInteger(2, row.rowid);
      update_price_.Step();
    } else {
      update_row_.Bind(1, price);
      update_row_.BindInteger(3, row.rowid);
      update_row_.Step();
    }
  }

  // The marked product of this branch and code among those read ahead, from where the last one
  // was found.
  bool find_ahead(std::string_view branch, std::string_view product, const OldRow*& rows,
                  const std::vector<std::string>*& operators) {
    const MarkedProducts& marked = request().products;
    const auto all = marked.Rows();
    while (at_ < all.size()) {
      const MarkedProducts::Row& r = all[at_];
      const auto key = std::pair(marked.Branch(r), marked.Product(r));
      if (key == std::pair(branch, product)) return ahead_->Get(at_, rows, operators);
      if (key > std::pair(branch, product)) return false;
      ++at_;
    }
    return false;
  }

  void finish() override {}

  SqliteStatement insert_all_, insert_one_, update_price_, update_row_;
  const std::string& operator_;
  std::vector<OldPrice> old_;
  std::optional<OldRowLookup> lookup_;  // without a reader session, or for a product not marked
  std::vector<OldRow> own_rows_;
  std::vector<std::string> own_operators_;
  std::size_t at_ = 0;  // the marked product looked for next
  std::optional<OldRowsAhead> ahead_;  // last: its thread stops before the rest goes
};

// PostgreSQL: the old rows of a block in one look-up; the prices copied, upserted at the end.
class PgStore final : public PriceRows::Engine {
 public:
  PgStore(soci::session& sql, const PriceRunRequest& request)
      : Engine(sql, request),
        table_(sql, "ITEMPRECOBASE",
               {"CDFILIAL", "CDPRODUTO", "CDPRECOBASE", "DTVALIPREBASE", "VRITEPREBASE", "CDOPERADOR"}, 4),
        olds_(PrepareRowStatement(
            // Each row looked up by its whole key, whatever the planner knows of the tables: a
            // join it thinks small could test every row of the table against the whole list.
            // Compared and ordered byte by byte, as the key's index and this server compare.
            sql, "SELECT P.CDPRODUTO, B.CDPRECOBASE, O.VRITEPREBASE, O.CDOPERADOR FROM "
                 "unnest(CAST(?3 AS VARCHAR[])) AS P (CDPRODUTO) CROSS JOIN "
                 "unnest(CAST(?4 AS VARCHAR[])) AS B (CDPRECOBASE) JOIN LATERAL (SELECT "
                 "I.VRITEPREBASE, I.CDOPERADOR FROM ITEMPRECOBASE I WHERE I.CDFILIAL = ?1 AND "
                 "I.CDPRODUTO = P.CDPRODUTO COLLATE \"C\" AND I.CDPRECOBASE = B.CDPRECOBASE "
                 "COLLATE \"C\" AND I.DTVALIPREBASE = ?2 LIMIT 1) O ON true ORDER BY "
                 "P.CDPRODUTO COLLATE \"C\", B.CDPRECOBASE COLLATE \"C\"")) {
    table_.Set(3, request.valid_from);
    table_.Set(5, request.operator_code);
    olds_->Bind(2, request.valid_from);
    olds_->Bind(4, array_text(bases()));
  }

 private:
  template <class Codes>
  static std::string array_text(const Codes& codes) {
    std::string out = "{";
    for (const auto& code : codes) {
      if (out.size() > 1) out += ',';
      out += '"';
      for (const char c : std::string_view(code)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    }
    return out + "}";
  }

  void write_block(const PricedBlock& block, const Journal& journal) override {
    // Before any price of the run is upserted (at the end), the rows hold what they held before.
    std::vector<std::string_view> products;
    products.reserve(block.prices.size());
    for (const auto& p : block.prices) products.push_back(p.first);
    rows_.clear();
    const std::string branch(block.branch);
    olds_->Bind(1, branch);
    olds_->Bind(3, array_text(products));
    while (olds_->Step()) {
      rows_.push_back({std::string(olds_->Text(0)), std::string(olds_->Text(1)), olds_->Double(2),
                       std::string(olds_->Text(3))});
    }
    std::vector<OldPrice> old(bases().size());
    std::size_t next = 0;
    table_.Set(0, block.branch);
    for (std::size_t i = 0; i < block.prices.size(); ++i) {
      const auto& [product, value] = block.prices[i];
      std::fill(old.begin(), old.end(), OldPrice{});
      while (next < rows_.size() && rows_[next].product < product) ++next;
      for (; next < rows_.size() && rows_[next].product == product; ++next) {
        const Row& r = rows_[next];
        const auto at = std::lower_bound(bases().begin(), bases().end(), r.base);
        if (at != bases().end() && *at == r.base) {
          old[static_cast<std::size_t>(at - bases().begin())] = {true, r.value, r.op};
        }
      }
      journal(i, old);
      table_.Set(1, product);
      table_.Set(4, value);
      for (const std::string& base : bases()) {
        table_.Set(2, base);
        table_.AddRow();
      }
    }
  }

  void finish() override { table_.Finish(); }

  struct Row {
    std::string product, base;
    double value;
    std::string op;
  };
  TableWriter table_;
  std::unique_ptr<RowStatement> olds_;
  std::vector<Row> rows_;
};

}  // namespace

PriceRows::PriceRows(soci::session& sql, const PriceRunRequest& request, Before before)
    : before_(std::move(before)) {
  if (EngineOf(sql) == appserver::Engine::Postgresql) {
    engine_ = std::make_unique<PgStore>(sql, request);
  } else {
    engine_ = std::make_unique<SqliteStore>(sql, request);
  }
}

PriceRows::~PriceRows() = default;

void PriceRows::Write(const PricedBlock& block) {
  engine_->write_block(block, [&](std::size_t index, std::span<const OldPrice> old) {
    if (before_) before_(block, index, old);
  });
  priced_ += static_cast<long long>(block.prices.size());
  stored_ += static_cast<long long>(block.prices.size() * engine_->bases().size());
}

void PriceRows::Finish() { engine_->finish(); }
const std::vector<std::string>& PriceRows::Bases() const { return engine_->bases(); }

// The run's entry, opened before its first price, and its blocks.
class PriceTable::Journal {
 public:
  Journal(soci::session& sql, const PriceRunRequest& request)
      : sql_(sql), request_(request), run_(open(sql, request)),
        blocks_(PrepareRowStatement(
            sql, "INSERT INTO CALCPRECOBLOCO (NRCALCPRECO, CDFILIAL, CDPRODUTOFIM, CDPRODUTOINI, "
                 "QTPRECO, DSPRECOS) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")),
        rows_(sql, request,
              [this](const PricedBlock& block, std::size_t index, std::span<const OldPrice> old) {
                add(block, index, old);
              }),
        block_(rows_.Bases().size()) {
    blocks_->BindInteger(1, run_);
  }

  PriceRows& Rows() { return rows_; }
  long long Run() const { return run_; }

  void Finish() {
    flush();
    rows_.Finish();
    const auto marked = static_cast<long long>(request_.products.Count());
    CloseJournalEntry(sql_, run_, marked, rows_.Stored(), std::max(0LL, marked - rows_.Priced()));
  }

  void Failed(const std::vector<PriceFailure>& failures) {
    if (failures.empty()) return;
    // The branch of each failed row, from the marked rows.
    std::unordered_map<std::uint32_t, std::string_view> branch_of;
    for (const PriceFailure& f : failures) branch_of.emplace(f.row, std::string_view());
    for (const MarkedProducts::Row& r : request_.products.Rows()) {
      if (const auto at = branch_of.find(r.row); at != branch_of.end()) {
        at->second = request_.products.Branch(r);
      }
    }
    TableWriter rows(sql_, "CALCPRECOFALHA", {"NRCALCPRECO", "CDFILIAL", "CDPRODUTO", "IDERRO", "VRPRECO"});
    rows.Set(0, static_cast<double>(run_));
    for (const PriceFailure& f : failures) {
      const char reason[] = {static_cast<char>(f.reason), '\0'};
      rows.Set(1, branch_of[f.row]);
      rows.Set(2, f.product);
      rows.Set(3, std::string_view(reason, 1));
      if (f.price) {
        rows.Set(4, *f.price);
      } else {
        rows.SetNull(4);
      }
      rows.AddRow();
    }
    rows.Finish();
  }

 private:
  static long long open(soci::session& sql, const PriceRunRequest& request) {
    JournalEntry entry;
    entry.kind = JournalKind::Run;
    const auto rows = request.products.Rows();
    if (!rows.empty() && request.products.Branch(rows.front()) == request.products.Branch(rows.back())) {
      entry.branch = std::string(request.products.Branch(rows.front()));
    }
    entry.factor = request.factor;
    entry.cost_type = cost_type_code(request.cost);
    entry.price_bases = distinct(request.price_bases);
    entry.valid_from = request.valid_from;
    entry.operator_code = request.operator_code;
    return OpenJournalEntry(sql, entry);
  }

  void add(const PricedBlock& block, std::size_t index, std::span<const OldPrice> old) {
    if (!block_.Empty() && (block.branch != block_branch_ || !block_.Fits(old))) flush();
    if (block_.Empty()) block_branch_.assign(block.branch);
    const auto& [product, price] = block.prices[index];
    block_.Add(product, price, index < block.costs.size() ? block.costs[index] : kUnknownCost, old);
    if (block_.Products() >= JournalBlockWriter::kProducts) flush();
  }

  void flush() {
    if (block_.Empty()) return;
    const std::string bytes = block_.Bytes();
    blocks_->Bind(2, block_branch_);
    blocks_->Bind(3, block_.Last());
    blocks_->Bind(4, block_.First());
    blocks_->BindInteger(5, static_cast<long long>(block_.Products() * rows_.Bases().size()));
    blocks_->BindBlob(6, bytes);
    blocks_->Step();
    block_.Clear();
  }

  soci::session& sql_;
  const PriceRunRequest& request_;
  const long long run_;
  std::unique_ptr<RowStatement> blocks_;
  PriceRows rows_;
  JournalBlockWriter block_;
  std::string block_branch_;
};

PriceTable::PriceTable(soci::session& sql, const PriceRunRequest& request)
    : journal_(std::make_unique<Journal>(sql, request)) {}

PriceTable::~PriceTable() = default;

void PriceTable::Write(const PricedBlock& block) { journal_->Rows().Write(block); }
void PriceTable::Finish() { journal_->Finish(); }
long long PriceTable::Stored() const { return journal_->Rows().Stored(); }
long long PriceTable::Run() const { return journal_->Run(); }
void PriceTable::Failed(const std::vector<PriceFailure>& failures) { journal_->Failed(failures); }

}  // namespace appserver
