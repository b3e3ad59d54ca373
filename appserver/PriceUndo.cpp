// Undoing a price run. Every price of the run is checked against its row as it stands and put
// back. On SQLite the rows are found ahead, on a reader session and thread of their own (which
// sees them as the undo's transaction found them: nothing else writes meanwhile), and each is put
// back by its rowid; on PostgreSQL the run's prices are copied into a table of the transaction,
// then checked and put back by one statement each.

#include "appserver/PriceUndo.h"

#include <soci/soci.h>

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "appserver/Database.h"
#include "appserver/Operators.h"
#include "appserver/PriceJournal.h"
#include "appserver/ReadAhead.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "appserver/RowStatement.h"
#include "appserver/SqliteStatement.h"
#include "appserver/TableWriter.h"
#include "platform/DateUtils.h"

namespace appserver {
namespace {

using Product = std::pair<std::string, std::string>;  // branch and product

// The rows of a run's prices as they stand now, and putting back what the run replaced.
class RowsNow {
 public:
  virtual ~RowsNow() = default;
  // One product of the run at the branch.
  virtual void Add(std::string_view branch, const JournalPrice& price) = 0;
  // The products of which a row no longer holds the price the run stored, or is gone.
  virtual std::vector<Product> Changed() = 0;
  // Puts back every price the run replaced and removes every row it added: how many.
  virtual long long Restore() = 0;
};

// A row of the run as it stands now.
struct RowNow {
  bool found = false;
  bool stands = false;         // it holds the price the run stored
  bool same_operator = false;  // its operator is the one it held before the run
  long long rowid = 0;
};

// Finds a price's rows at every base of the run, on an SQLite session.
class RowsNowLookup {
 public:
  RowsNowLookup(soci::session& sql, const JournalRecord& run)
      : bases_(run.price_bases),
        find_(sql, "SELECT rowid, VRITEPREBASE, CDOPERADOR FROM ITEMPRECOBASE WHERE CDFILIAL = ?1 AND "
                   "CDPRODUTO = ?2 AND CDPRECOBASE = ?4 AND DTVALIPREBASE = ?3") {
    find_.Bind(3, run.valid_from);
  }
  void Read(std::string_view branch, const JournalPrice& price, RowNow* out) {
    find_.Bind(1, branch);
    find_.Bind(2, price.product);
    for (std::size_t b = 0; b < bases_.size(); ++b) {
      find_.Bind(4, bases_[b]);
      RowNow& row = out[b] = RowNow{};
      if (!find_.Step()) continue;
      row.found = true;
      row.rowid = find_.Integer(0);
      row.stands = b < price.old.size() && find_.Double(1) == price.price;
      row.same_operator = b < price.old.size() && price.old[b] && find_.Text(2) == price.old_operator[b];
      find_.Reset();
    }
  }

 private:
  const std::vector<std::string>& bases_;
  SqliteStatement find_;
};

// The run's rows as they stand, found on a reader session and thread of their own, in the order
// the journal gives the run's prices: what the undo's own session reads of its journal as well.
class RowsNowAhead {
 public:
  static constexpr std::size_t kChunk = 4096;

  RowsNowAhead(std::unique_ptr<soci::session> side, long long run, const JournalRecord& record)
      : side_(std::move(side)), bases_(record.price_bases.size()), lookup_(begun(*side_), record),
        ahead_([this, run](const ReadAhead<Chunk>::Push& push) { read_all(run, push); }) {}

  // The rows of the next price of the run, which must be `product` of `branch`; false when it is
  // not (it always is).
  bool Next(std::string_view branch, std::string_view product, const RowNow*& rows) {
    if (!current_ || at_ >= current_->products.size()) {
      current_ = ahead_.Next();
      at_ = 0;
      if (!current_ || current_->products.empty()) return false;
    }
    const auto& [b, p] = current_->products[at_];
    if (b != branch || p != product) return false;
    rows = current_->rows.data() + at_ * bases_;
    ++at_;
    return true;
  }

 private:
  struct Chunk {
    std::vector<Product> products;
    std::vector<RowNow> rows;
  };

  static soci::session& begun(soci::session& side) {
    side << "BEGIN";
    return side;
  }

  void read_all(long long run, const ReadAhead<Chunk>::Push& push) {
    Chunk chunk;
    bool stopped = false;
    ForEachJournalPrice(*side_, run, [&](std::string_view branch, const JournalPrice& price) {
      if (stopped) return;
      chunk.products.emplace_back(std::string(branch), price.product);
      chunk.rows.resize(chunk.products.size() * bases_);
      lookup_.Read(branch, price, chunk.rows.data() + (chunk.products.size() - 1) * bases_);
      if (chunk.products.size() >= kChunk) {
        stopped = !push(std::move(chunk));
        chunk = Chunk{};
      }
    });
    if (!stopped && !chunk.products.empty()) push(std::move(chunk));
  }

  std::unique_ptr<soci::session> side_;
  std::size_t bases_;
  RowsNowLookup lookup_;
  std::optional<Chunk> current_;
  std::size_t at_ = 0;
  ReadAhead<Chunk> ahead_;  // last: stopped before the rest goes
};

// Each row is put back as soon as it is found to hold what the run stored; once a row is found
// changed nothing more is written, and the refusal rolls back what was. The rows are found ahead
// on a reader of their own where the database is a file.
class SqliteRowsNow final : public RowsNow {
 public:
  SqliteRowsNow(soci::session& sql, const JournalRecord& run)
      : sql_(sql),
        run_(run),
        bases_(run.price_bases),
        put_back_(sql, "UPDATE ITEMPRECOBASE SET VRITEPREBASE = ?1, CDOPERADOR = ?2 WHERE rowid = ?3"),
        put_back_price_(sql, "UPDATE ITEMPRECOBASE SET VRITEPREBASE = ?1 WHERE rowid = ?2"),
        remove_(sql, "DELETE FROM ITEMPRECOBASE WHERE rowid = ?1"),
        own_rows_(bases_.size()) {
    if (auto side = OpenSideReader(sql)) ahead_.emplace(std::move(side), run.number, run);
  }

  void Add(std::string_view branch, const JournalPrice& price) override {
    const RowNow* rows = nullptr;
    if (!(ahead_ && ahead_->Next(branch, price.product, rows))) {
      // Read here, before the row is written.
      if (!lookup_) lookup_.emplace(sql_, run_);
      lookup_->Read(branch, price, own_rows_.data());
      rows = own_rows_.data();
    }
    bool changed = false;
    for (std::size_t b = 0; b < bases_.size() && b < price.old.size(); ++b) {
      const RowNow& row = rows[b];
      if (!row.found || !row.stands) {
        changed = true;
        continue;
      }
      if (!changed_.empty() || changed) continue;
      if (!price.old[b]) {
        remove_.BindInteger(1, row.rowid);
        remove_.Step();
      } else if (row.same_operator) {
        put_back_price_.Bind(1, *price.old[b]);
        put_back_price_.BindInteger(2, row.rowid);
        put_back_price_.Step();
      } else {
        put_back_.Bind(1, *price.old[b]);
        put_back_.Bind(2, price.old_operator[b]);
        put_back_.BindInteger(3, row.rowid);
        put_back_.Step();
      }
      ++written_;
    }
    if (changed) changed_.emplace_back(std::string(branch), price.product);
  }

  std::vector<Product> Changed() override { return changed_; }
  long long Restore() override { return written_; }

 private:
  soci::session& sql_;
  const JournalRecord& run_;
  const std::vector<std::string>& bases_;
  SqliteStatement put_back_, put_back_price_, remove_;
  std::vector<RowNow> own_rows_;
  std::vector<Product> changed_;
  long long written_ = 0;
  std::optional<RowsNowLookup> lookup_;  // without a reader of its own, or out of its step
  std::optional<RowsNowAhead> ahead_;    // last: its thread stops before the rest goes
};

class PgRowsNow final : public RowsNow {
 public:
  PgRowsNow(soci::session& sql, const JournalRecord& run) : sql_(sql), run_(run) {
    sql << "CREATE TEMPORARY TABLE ped_estorno (CDFILIAL VARCHAR COLLATE \"C\", CDPRODUTO VARCHAR "
           "COLLATE \"C\", CDPRECOBASE VARCHAR COLLATE \"C\", VRPRECONOVO DOUBLE PRECISION, "
           "VRPRECOANT DOUBLE PRECISION, CDOPERADORANT VARCHAR COLLATE \"C\") ON COMMIT DROP";
    rows_ = std::make_unique<TableWriter>(
        sql, "ped_estorno",
        std::vector<std::string>{"CDFILIAL", "CDPRODUTO", "CDPRECOBASE", "VRPRECONOVO", "VRPRECOANT",
                                 "CDOPERADORANT"});
  }

  void Add(std::string_view branch, const JournalPrice& price) override {
    rows_->Set(0, branch);
    rows_->Set(1, price.product);
    rows_->Set(3, price.price);
    for (std::size_t b = 0; b < run_.price_bases.size() && b < price.old.size(); ++b) {
      rows_->Set(2, run_.price_bases[b]);
      if (price.old[b]) {
        rows_->Set(4, *price.old[b]);
        rows_->Set(5, price.old_operator[b]);
      } else {
        rows_->SetNull(4);
        rows_->SetNull(5);
      }
      rows_->AddRow();
    }
  }

  std::vector<Product> Changed() override {
    rows_->Finish();
    std::vector<Product> changed;
    const auto rows = PrepareRowStatement(
        sql_, "SELECT DISTINCT E.CDFILIAL, E.CDPRODUTO FROM ped_estorno E LEFT JOIN ITEMPRECOBASE I "
              "ON I.CDFILIAL = E.CDFILIAL AND I.CDPRODUTO = E.CDPRODUTO AND I.CDPRECOBASE = "
              "E.CDPRECOBASE AND I.DTVALIPREBASE = ?1 WHERE I.VRITEPREBASE IS NULL OR "
              "I.VRITEPREBASE <> E.VRPRECONOVO ORDER BY 1, 2");
    rows->Bind(1, run_.valid_from);
    while (rows->Step()) changed.emplace_back(std::string(rows->Text(0)), std::string(rows->Text(1)));
    return changed;
  }

  long long Restore() override {
    const std::string& date = run_.valid_from;
    soci::statement put_back =
        (sql_.prepare << "UPDATE ITEMPRECOBASE I SET VRITEPREBASE = E.VRPRECOANT, CDOPERADOR = "
                         "E.CDOPERADORANT FROM ped_estorno E WHERE I.CDFILIAL = E.CDFILIAL AND "
                         "I.CDPRODUTO = E.CDPRODUTO AND I.CDPRECOBASE = E.CDPRECOBASE AND "
                         "I.DTVALIPREBASE = :d AND E.VRPRECOANT IS NOT NULL",
         soci::use(date));
    put_back.execute(true);
    soci::statement remove =
        (sql_.prepare << "DELETE FROM ITEMPRECOBASE I USING ped_estorno E WHERE I.CDFILIAL = "
                         "E.CDFILIAL AND I.CDPRODUTO = E.CDPRODUTO AND I.CDPRECOBASE = E.CDPRECOBASE "
                         "AND I.DTVALIPREBASE = :d AND E.VRPRECOANT IS NULL",
         soci::use(date));
    remove.execute(true);
    return put_back.get_affected_rows() + remove.get_affected_rows();
  }

 private:
  soci::session& sql_;
  const JournalRecord& run_;
  std::unique_ptr<TableWriter> rows_;
};

// The products of `run` at a price base of its own that a later run standing on the same
// validity date stored too, as branch + '\0' + product.
std::unordered_set<std::string> stored_later(soci::session& sql, const JournalRecord& run) {
  std::vector<JournalRecord> later;
  {
    const auto rows = PrepareRowStatement(
        sql, "SELECT C.NRCALCPRECO FROM CALCPRECO C WHERE C.IDCALCPRECO = 'C' AND "
             "C.DTVALIPREBASE = ?1 AND C.NRCALCPRECO > ?2 AND NOT EXISTS (SELECT 1 FROM CALCPRECO "
             "E WHERE E.NRCALCESTORNADO = C.NRCALCPRECO) ORDER BY C.NRCALCPRECO");
    rows->Bind(1, run.valid_from);
    rows->BindInteger(2, run.number);
    std::vector<long long> numbers;
    while (rows->Step()) numbers.push_back(rows->Integer(0));
    for (const long long n : numbers) {
      if (auto record = ReadJournalEntry(sql, n)) later.push_back(std::move(*record));
    }
  }
  std::unordered_set<std::string> products;
  for (const JournalRecord& l : later) {
    const bool shares_a_base =
        std::any_of(l.price_bases.begin(), l.price_bases.end(), [&](const std::string& b) {
          return std::find(run.price_bases.begin(), run.price_bases.end(), b) != run.price_bases.end();
        });
    if (!shares_a_base) continue;
    ForEachJournalPrice(sql, l.number, [&](std::string_view branch, const JournalPrice& p) {
      std::string key(branch);
      key += '\0';
      key += p.product;
      products.insert(std::move(key));
    });
  }
  return products;
}

std::string refused_text(soci::session& sql, long long run, const std::vector<Product>& changed) {
  constexpr std::size_t kNamed = 10;
  std::string text = "O cálculo " + std::to_string(run) +
                     " não pode ser estornado: preços alterados depois dele em " +
                     std::to_string(changed.size()) + (changed.size() == 1 ? " produto." : " produtos.");
  text += changed.size() == 1 ? " Produto: " : " Produtos: ";
  for (std::size_t i = 0; i < changed.size() && i < kNamed; ++i) {
    if (i > 0) text += ", ";
    text += TreeCodeOf(sql, changed[i].second);
  }
  if (changed.size() > kNamed) text += " e mais " + std::to_string(changed.size() - kNamed);
  return text + ".";
}

UndoOutcome refused(std::string text) { return {std::move(text), 0, 0}; }

}  // namespace

UndoOutcome UndoRun(soci::session& sql, long long run, const std::string& operator_code) {
  const vcl::TDateTime started = vcl::Now();
  WriteTransaction tx(sql);
  const std::optional<JournalRecord> record = ReadJournalEntry(sql, run);
  const std::string number = std::to_string(run);
  if (!record) return refused("Cálculo " + number + " não encontrado.");
  if (record->kind == JournalKind::Registration) {
    return refused("O lançamento " + number +
                   " do diário é um cadastro automático: só cálculos de preço podem ser estornados.");
  }
  if (record->kind == JournalKind::Undo) {
    return refused("O lançamento " + number +
                   " do diário é um estorno: só cálculos de preço podem ser estornados.");
  }
  if (record->undone_by) {
    return refused("O cálculo " + number + " já foi estornado (lançamento " +
                   std::to_string(*record->undone_by) + ").");
  }
  if (record->operator_code != operator_code && !MayUndoOthers(sql, operator_code)) {
    return refused("Somente o operador " + record->operator_code + ", que fez o cálculo " + number +
                   ", ou um operador autorizado a estornar cálculos de outros pode estorná-lo.");
  }

  const std::unordered_set<std::string> later = stored_later(sql, *record);
  std::unique_ptr<RowsNow> rows;
  if (EngineOf(sql) == Engine::Postgresql) {
    rows = std::make_unique<PgRowsNow>(sql, *record);
  } else {
    rows = std::make_unique<SqliteRowsNow>(sql, *record);
  }
  long long products = 0;
  std::vector<Product> changed;
  ForEachJournalPrice(sql, run, [&](std::string_view branch, const JournalPrice& p) {
    ++products;
    if (!later.empty()) {
      std::string key(branch);
      key += '\0';
      key += p.product;
      if (later.count(key)) changed.emplace_back(std::string(branch), p.product);
    }
    rows->Add(branch, p);
  });
  const std::vector<Product> written = rows->Changed();
  changed.insert(changed.end(), written.begin(), written.end());
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  if (!changed.empty()) return refused(refused_text(sql, run, changed));

  const long long prices = rows->Restore();
  rows.reset();
  JournalEntry entry;
  entry.kind = JournalKind::Undo;
  entry.branch = record->branch;
  entry.factor = record->factor;
  entry.cost_type = record->cost_type;
  entry.price_bases = record->price_bases;
  entry.valid_from = record->valid_from;
  entry.operator_code = operator_code;
  entry.undoes = run;
  entry.started = started;
  const long long undo = OpenJournalEntry(sql, entry);
  CloseJournalEntry(sql, undo, products, prices, 0);
  tx.Commit();
  return {std::nullopt, undo, prices};
}

}  // namespace appserver
