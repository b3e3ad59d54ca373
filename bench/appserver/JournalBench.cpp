// The price run with its journal, three figures over 100,000 marked products (four items each,
// 100 formulas of the shape (PC+MO)*1,k+FR-IM/2+EM, two price bases), each round changing every
// stored price first, outside the server, so that every timed write changes its rows:
//
// - pricerun_vs_sql_100k: GetWhile through the real client and server, journal and all, against
//   what a user who knows SQL would run instead: one INSERT ... SELECT over the compositions
//   joined to the catalogue and the costs, computing that formula shape in SQL and upserting both
//   price bases, in one transaction on a connection set up as the server's (write-ahead log,
//   foreign keys, synchronous NORMAL), in the same database. Both store the very same prices,
//   checked before timing. Floor: that statement; the run's own time is its writes, SQLite without
//   a mutex per connection (multi-thread mode, no memory statistics), each existing row updated
//   in place by its rowid and a product's new rows in one statement step.
// - pricerun_journal_100k: the run in the process, inside a write transaction, through the price
//   table (its prices and its journal) against the same run through the same price writes without
//   the journal (PriceRows alone). Floor: the run without its journal. With it, the bytes the
//   journal adds per price, measured on the file.
// - pricerun_undo_100k: EstornaCalculo of such a run through the client and server against the
//   run itself (GetWhile, as timed above). Floor: the run it undoes.
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "appserver/Database.h"
#include "appserver/PriceRun.h"
#include "bench/support/DemoServer.h"
#include "bench/support/PriceRunData.h"
#include "bench/support/RatioReport.h"
#include "net/TSocketConnection.h"
#include "platform/DataPacket.h"
#include "platform/DateUtils.h"

namespace {

constexpr int kRounds = 5;
constexpr long long kPrices = 200000;

bench::DemoServer* world = nullptr;
const vcl::Variant* list = nullptr;

std::string today() {
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(vcl::Date(), year, month, day);
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
  return text;
}

// A connection of SQLite alone to the benchmark's database, set up as the server's.
class Sqlite {
 public:
  Sqlite() {
    sqlite3_open(world->db.c_str(), &db_);
    sqlite3_busy_timeout(db_, 30000);
    Exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL");
  }
  ~Sqlite() { sqlite3_close(db_); }
  bool Exec(const std::string& text) {
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s: %s\n", text.substr(0, 60).c_str(), error ? error : "?");
    sqlite3_free(error);
    return false;
  }
  long long Integer(const std::string& text) {
    sqlite3_stmt* st = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return n;
  }
  // Every stored price at the head office, by product and base.
  std::map<std::string, double> Prices() {
    std::map<std::string, double> prices;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT CDPRODUTO || CDPRECOBASE || DTVALIPREBASE || CDOPERADOR, VRITEPREBASE "
                            "FROM ITEMPRECOBASE WHERE CDFILIAL = '0001'",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      prices[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_double(st, 1);
    }
    sqlite3_finalize(st);
    return prices;
  }
  sqlite3* Db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Changes every stored price, as another program of the suite could, so that the next write of
// each row changes it.
void move_stored_prices() {
  Sqlite().Exec("UPDATE ITEMPRECOBASE SET VRITEPREBASE = VRITEPREBASE + 0.25");
}

// The set-based statement: the benchmark's formula shape in SQL, each item its percentage of the
// cost, the price rounded to the cent on its decimal value (a nudge below the cent's thousandth
// makes SQLite's round, which rounds the binary value, agree with it), at every price base.
std::string set_based_statement() {
  return "INSERT INTO ITEMPRECOBASE (CDFILIAL, CDPRODUTO, CDPRECOBASE, DTVALIPREBASE, VRITEPREBASE, "
         "CDOPERADOR) "
         "SELECT X.CDFILIAL, X.CDPRODUTO, B.CDPRECOBASE, '" + today() + "', "
         "round(((X.PC + X.PC * X.MO / 100) * X.K + X.PC * X.FR / 100 - X.PC * X.IM / 100 / 2 + "
         "X.PC * X.EM / 100) * 100 + 1e-7) / 100.0, '" + std::string(bench::DemoServer::kOperator) + "' "
         "FROM (SELECT F.CDFILIAL, F.CDPRODUTO, C.VRCUSTOATUAL AS PC, "
         "max(CASE WHEN I.SGITFORPRECO = 'MO' THEN F.VRPEFORMPREC END) AS MO, "
         "max(CASE WHEN I.SGITFORPRECO = 'FR' THEN F.VRPEFORMPREC END) AS FR, "
         "max(CASE WHEN I.SGITFORPRECO = 'IM' THEN F.VRPEFORMPREC END) AS IM, "
         "max(CASE WHEN I.SGITFORPRECO = 'EM' THEN F.VRPEFORMPREC END) AS EM, "
         "CAST(replace(substr(min(F.DSFORMCALCPRECO), 9, instr(min(F.DSFORMCALCPRECO), '+FR') - 9), "
         "',', '.') AS REAL) AS K "
         "FROM FORMPRECOPCIO F JOIN ITFORPRECO I ON I.CDITFORPRECO = F.CDITFORPRECO "
         "JOIN CUSTOPRODUTO C ON C.CDFILIAL = F.CDFILIAL AND C.CDPRODUTO = F.CDPRODUTO "
         "WHERE F.CDFILIAL = '0001' AND F.CDFATPRECO = '" + std::string(bench::kFactor) + "' AND "
         "C.VRCUSTOATUAL <> 0 GROUP BY F.CDFILIAL, F.CDPRODUTO) X CROSS JOIN PRECOBASE B WHERE true "
         "ON CONFLICT (CDFILIAL, CDPRODUTO, CDPRECOBASE, DTVALIPREBASE) DO UPDATE SET "
         "VRITEPREBASE = excluded.VRITEPREBASE, CDOPERADOR = excluded.CDOPERADOR";
}

bool run_set_based(Sqlite& sql) {
  return sql.Exec("BEGIN IMMEDIATE") && sql.Exec(set_based_statement()) && sql.Exec("COMMIT");
}

bool run_prices(vcl::TSocketConnection& conn) {
  const vcl::Variant result = bench::RunPrices(conn, *list);
  return result[0].AsInteger() == 0 && result[1][0].AsInteger() == kPrices && result[1][1].IsNull();
}

void BM_PriceRun100k(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) {
    state.PauseTiming();
    move_stored_prices();
    state.ResumeTiming();
    if (!run_prices(*conn)) {
      state.SkipWithError("the run did not store its 200,000 prices");
      break;
    }
  }
}

void BM_SetBasedSql100k(benchmark::State& state) {
  Sqlite sql;
  for (auto _ : state) {
    state.PauseTiming();
    move_stored_prices();
    state.ResumeTiming();
    if (!run_set_based(sql) || sqlite3_changes(sql.Db()) != kPrices) {
      state.SkipWithError("the statement did not store its 200,000 prices");
      break;
    }
  }
}

// The run in this process: the request made once from the list, priced into `Sink` inside a
// write transaction.
template <class Sink>
void RunInProcess(benchmark::State& state) {
  auto sql = appserver::OpenDatabase(appserver::ParseDbUrl(world->db));
  appserver::MarkedProducts marked(list->AsBytes());
  marked.Read();
  const appserver::PriceRunRequest request{std::move(marked), bench::kFactor, appserver::CostKind::Current,
                                           {"01", "02"}, today(), bench::DemoServer::kOperator};
  for (auto _ : state) {
    state.PauseTiming();
    move_stored_prices();
    state.ResumeTiming();
    appserver::WriteTransaction tx(*sql);
    Sink sink(*sql, request);
    const appserver::PriceRunResult result = appserver::RunPrices(*sql, request, sink);
    tx.Commit();
    if (sink.Stored() != kPrices || !result.failures.empty()) {
      state.SkipWithError("the run did not store its 200,000 prices");
      break;
    }
  }
}

void BM_RunWithJournal(benchmark::State& state) { RunInProcess<appserver::PriceTable>(state); }
void BM_RunWithoutJournal(benchmark::State& state) { RunInProcess<appserver::PriceRows>(state); }

void BM_Undo100k(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) {
    state.PauseTiming();
    move_stored_prices();
    if (!run_prices(*conn)) {
      state.SkipWithError("the run to undo failed");
      break;
    }
    const long long run =
        vcl::PacketFromVariant(conn->AppServer().Call("GetCalculos", {1})[1]).Rows.at(0)[0].AsInteger();
    state.ResumeTiming();
    const vcl::Variant undone = conn->AppServer().Call("EstornaCalculo", {vcl::Variant(run)});
    if (undone[0].AsInteger() != 0 || undone[1][1].AsInteger() != kPrices) {
      state.SkipWithError(("the undo failed: " + vcl::VarToStr(undone[1])).c_str());
      break;
    }
  }
}

// Both sides store the very same prices, or the comparison says nothing.
bool same_prices() {
  Sqlite sql;
  move_stored_prices();
  if (!run_prices(*world->Connect())) return false;
  const auto by_run = sql.Prices();
  move_stored_prices();
  if (!run_set_based(sql)) return false;
  const auto by_sql = sql.Prices();
  std::size_t differ = 0;
  for (const auto& [key, price] : by_run) {
    const auto other = by_sql.find(key);
    if (other == by_sql.end() || other->second != price) ++differ;
  }
  if (by_run.size() != static_cast<std::size_t>(kPrices) || by_sql.size() != by_run.size() || differ) {
    std::cerr << "the run and the statement store other prices: " << by_run.size() << " and "
              << by_sql.size() << " prices, " << differ << " differ\n";
    return false;
  }
  return true;
}

// The bytes a run's journal adds to the file, per price: the pages of its tables and index
// after a run against before it.
double journal_bytes_per_price() {
  Sqlite sql;
  const auto used = [&] {
    sql.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return sql.Integer("SELECT sum(pgsize) FROM dbstat WHERE name IN ('CALCPRECO', 'CALCPRECOBLOCO', "
                       "'sqlite_autoindex_CALCPRECOBLOCO_1', 'CALCPRECOFALHA')");
  };
  const long long before = used();
  move_stored_prices();
  if (before < 0 || !run_prices(*world->Connect())) return 0;
  const long long after = used();
  return static_cast<double>(after - before) / static_cast<double>(kPrices);
}

}  // namespace

int main(int argc, char** argv) {
  appserver::ConfigureSqlite();  // as the server program does
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterRounds({{"BM_PriceRun100k", BM_PriceRun100k},
                         {"BM_SetBasedSql100k", BM_SetBasedSql100k},
                         {"BM_RunWithJournal", BM_RunWithJournal},
                         {"BM_RunWithoutJournal", BM_RunWithoutJournal},
                         {"BM_Undo100k", BM_Undo100k}},
                        kRounds);
  bench::RatioCollector collector;
  double bytes = 0;
  {
    bench::DemoServer shared("journal", 100000);
    bench::GiveEveryProductAComposition(shared.db);
    const vcl::Variant marked = bench::MarkedList(shared.db);
    world = &shared;
    list = &marked;
    // The rows exist before the first round: every timed write updates them.
    if (!same_prices()) return 1;
    benchmark::RunSpecifiedBenchmarks(&collector);
    bytes = journal_bytes_per_price();
    world = nullptr;
    list = nullptr;
  }
  benchmark::Shutdown();
  std::cout.flush();
  collector.PrintMedianRatio("pricerun_vs_sql_100k", "BM_PriceRun100k", "BM_SetBasedSql100k", kRounds, "0.6");
  collector.PrintMedianRatio("pricerun_journal_100k", "BM_RunWithJournal", "BM_RunWithoutJournal", kRounds, "1.3");
  collector.PrintMedianRatio("pricerun_undo_100k", "BM_Undo100k", "BM_PriceRun100k", kRounds, "1.2");
  bench::RatioCollector::PrintFigure("pricerun_journal_bytes_per_price", bytes, "-");
  return 0;
}
