// The price run against its floor: GetWhile over 100,000 marked products (four items each, 100
// distinct formulas, two price bases) through the real client and server, against a bare
// prepared upsert of the same 200,000 price rows into the same table of the same database (foreign
// keys on, one transaction). The floor of old, the same rows upserted into a bare table of their
// own in another file (no foreign keys), stays as an extra line. Then the server's memory during a
// run over 400,000 products against the size of the list packet it receives, measured on the
// server program in a process of its own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Operators.h"
#include "appserver/PacketQuery.h"
#include "bench/support/DemoServer.h"
#include "bench/support/PriceRunData.h"
#include "bench/support/RatioReport.h"
#include "bench/support/ServerProcess.h"
#include "net/TSocketConnection.h"
#include "platform/DataPacket.h"
#include "platform/DateUtils.h"

namespace {

constexpr int kRounds = 5;

using bench::GiveEveryProductAComposition;
using bench::MarkedList;
using bench::RunPrices;

bench::DemoServer* world = nullptr;
const vcl::Variant* list = nullptr;

// Moves every price in the server's table away from what the run computes, outside the server.
void move_stored_prices() {
  sqlite3* db = nullptr;
  sqlite3_open(world->db.c_str(), &db);
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  if (sqlite3_exec(db, "UPDATE ITEMPRECOBASE SET VRITEPREBASE = VRITEPREBASE + 0.25", nullptr,
                   nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "moving the stored prices failed: %s\n", error ? error : "?");
    sqlite3_free(error);
  }
  sqlite3_close(db);
}

// Upserts every product at both price bases, "01" and "02", in one transaction: bind(i, shift)
// binds product i's own parameters, its price moved by `shift`, the base goes to parameter
// base_param. Skips the benchmark unless all 200,000 rows were written. SQLite leaves a row that
// an update would not change unwritten, so each pass stores other prices than the pass before it,
// as every timed price run does.
template <class Bind>
void upsert_at_both_bases(benchmark::State& state, sqlite3* db, sqlite3_stmt* upsert,
                          std::size_t products, int base_param, const Bind& bind) {
  int pass = 0;
  for (auto _ : state) {
    const double shift = (pass++ % 2) * 0.5;
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::size_t rows = 0;
    for (std::size_t i = 0; i < products; ++i) {
      bind(i, shift);
      for (const char* base : {"01", "02"}) {
        sqlite3_bind_text(upsert, base_param, base, 2, SQLITE_STATIC);
        rows += sqlite3_step(upsert) == SQLITE_DONE;
        sqlite3_reset(upsert);
      }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rows != 200000) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
}

void BM_PriceRun100k(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) {
    // Every timed run changes every stored price, as a run after a change of costs does: a run
    // that stored the same prices again would leave SQLite's pages untouched.
    state.PauseTiming();
    move_stored_prices();
    state.ResumeTiming();
    const vcl::Variant result = RunPrices(*conn, *list);
    if (result[0].AsInteger() != 0 || result[1][0].AsInteger() != 200000 || !result[1][1].IsNull()) {
      state.SkipWithError("the run did not store its 200,000 prices");
      break;
    }
  }
}

// The floor: the same 200,000 rows (every product at both price bases, validity today) upserted by
// SQLite alone into the server's table, on a connection set up as the server's.
void BM_BareUpsert200k(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(world->db.c_str(), &db);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL", nullptr,
               nullptr, nullptr);
  std::vector<std::string> products;
  {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT CDPRODUTO FROM PRODUTO WHERE CDNVPRODUTO = '3' ORDER BY CDARVPROD", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) products.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(vcl::Date(), year, month, day);
  char today[16];
  std::snprintf(today, sizeof(today), "%04d-%02d-%02d", year, month, day);
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO ITEMPRECOBASE (CDFILIAL, CDPRODUTO, CDPRECOBASE, DTVALIPREBASE, VRITEPREBASE, "
                     "CDOPERADOR) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (CDFILIAL, CDPRODUTO, CDPRECOBASE, "
                     "DTVALIPREBASE) DO UPDATE SET VRITEPREBASE = excluded.VRITEPREBASE, CDOPERADOR = "
                     "excluded.CDOPERADOR",
                     -1, &upsert, nullptr);
  sqlite3_bind_text(upsert, 1, "0001", 4, SQLITE_STATIC);
  sqlite3_bind_text(upsert, 4, today, -1, SQLITE_STATIC);
  sqlite3_bind_text(upsert, 6, bench::DemoServer::kOperator, -1, SQLITE_STATIC);
  upsert_at_both_bases(state, db, upsert, products.size(), 3, [&](std::size_t i, double shift) {
    sqlite3_bind_text(upsert, 2, products[i].data(), static_cast<int>(products[i].size()), SQLITE_STATIC);
    sqlite3_bind_double(upsert, 5, 10.0 + static_cast<double>(i % 1000) / 8.0 + shift);
  });
  sqlite3_finalize(upsert);
  sqlite3_close(db);
}

// The floor of old: the same 200,000 rows upserted by SQLite alone into a bare table of their own
// (no foreign keys, no other table) in a file of its own.
void BM_BareTableUpsert200k(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open((world->dir / "bare.db").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE IF NOT EXISTS P "
               "(F TEXT, C TEXT, B TEXT, D TEXT, V REAL, O TEXT, PRIMARY KEY (F, C, B, D))",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO P VALUES ('0001', ?1, ?2, '2026-12-18', ?3, 'BENCH') "
                     "ON CONFLICT (F, C, B, D) DO UPDATE SET V = excluded.V, O = excluded.O",
                     -1, &upsert, nullptr);
  char code[16];
  upsert_at_both_bases(state, db, upsert, 100000, 2, [&](std::size_t i, double shift) {
    std::snprintf(code, sizeof(code), "%010zu", i + 1);
    sqlite3_bind_text(upsert, 1, code, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(upsert, 3, 10.0 + static_cast<double>((i + 1) % 1000) / 8.0 + shift);
  });
  sqlite3_finalize(upsert);
  sqlite3_close(db);
}

// ---- the server's memory during a run --------------------------------------------------------

// Peak memory the run adds to the server, in multiples of the list packet's size.
double ServerMemoryPerPacket(std::size_t products) {
  bench::DemoServer demo("pricerun-memory", products);
  GiveEveryProductAComposition(demo.db);
  const vcl::Variant big = MarkedList(demo.db);
  const double packet = static_cast<double>(big.AsBytes().size());
  const bench::ServerProcess server(demo.db);
  const pid_t pid = server.Pid();
  if (server.Port() == 0) return 0;
  double ratio = 0;
  {
    vcl::TSocketConnection conn;
    conn.SetHost("127.0.0.1");
    conn.SetPort(server.Port());
    conn.SetServerName("PED05906.rdmOpcioPrBase");
    conn.SetOperator(bench::DemoServer::kOperator);
    conn.SetPassword(bench::DemoServer::kPassword);
    conn.Open();
    const long long before = bench::StatusKib(pid, "VmRSS");
    bench::ResetPeak(pid);  // from here the peak counts this call alone
    const vcl::Variant result = RunPrices(conn, big);
    const long long peak = bench::StatusKib(pid, "VmHWM");
    if (result[0].AsInteger() == 0 && before > 0 && peak > 0) {
      ratio = static_cast<double>(peak - before) * 1024.0 / packet;
    }
    std::cerr << "server memory: " << before << " KiB before the run, peak " << peak << " KiB; list packet "
              << static_cast<long long>(packet / 1024) << " KiB, " << vcl::VarToStr(result[1][0]) << " prices\n";
  }
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  appserver::ConfigureSqlite();  // as the server program does
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterRounds({{"BM_PriceRun100k", BM_PriceRun100k},
                         {"BM_BareUpsert200k", BM_BareUpsert200k},
                         {"BM_BareTableUpsert200k", BM_BareTableUpsert200k}},
                        kRounds);
  double memory = 0;
  {
    bench::DemoServer shared("pricerun", 100000);
    GiveEveryProductAComposition(shared.db);
    const vcl::Variant marked = MarkedList(shared.db);
    // The rows exist before the first round: every timed run and the floor update them alike.
    RunPrices(*shared.Connect(), marked);
    world = &shared;
    list = &marked;
    bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    world = nullptr;
    list = nullptr;
    memory = ServerMemoryPerPacket(400000);
    std::cout.flush();
    collector.PrintMedianRatio("pricerun_100k", "BM_PriceRun100k", "BM_BareUpsert200k", kRounds, "1.5");
    collector.PrintMedianRatio("pricerun_100k_vs_bare_table", "BM_PriceRun100k", "BM_BareTableUpsert200k",
                               kRounds, "-");
  }
  benchmark::Shutdown();
  bench::RatioCollector::PrintFigure("pricerun_memory_400k",
                                     memory > 0 ? std::vector<double>{memory} : std::vector<double>{}, "3");
  return 0;
}
