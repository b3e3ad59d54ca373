// Server calls against their floors: GetTipoItem against a bare loopback ping-pong of the same
// frame sizes, and GetProduto of 100,000 products against SQLite alone reading the same rows.
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "bench/support/DemoServer.h"
#include "bench/support/Frames.h"
#include "bench/support/RoundTrip.h"
#include "appserver/AppSessionFactory.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Operators.h"
#include "appserver/RdmOpcioPrBase.h"
#include "net/Frame.h"
#include "net/ServerTransport.h"
#include "net/TSocketConnection.h"
#include "platform/DataPacket.h"
#include "platform/DateUtils.h"
#include "platform/VariantMsgpack.h"

namespace {

constexpr const char* kProductSql =
    "SELECT P.CDARVPROD, P.CDPRODUTO, P.NMPRODUTO FROM PRODUTO P "
    "WHERE P.CDNVPRODUTO = '3' AND EXISTS (SELECT 1 FROM CUSTOPRODUTO C "
    "WHERE C.CDFILIAL = '0001' AND C.CDPRODUTO = P.CDPRODUTO) ORDER BY P.CDARVPROD";

// One demo database of 100,000 products and a server over it, shared by the benchmarks.
using World = bench::DemoServer;
constexpr const char* kOperator = World::kOperator;

World* world = nullptr;  // set by main for the benchmark functions

std::size_t RequestFrameSize() { return bench::CallFrame("GetTipoItem", "006").size(); }

std::size_t ReplyFrameSize(const vcl::Variant& result) {
  return bench::ReplyFrame(result, "006").size();
}

void BM_GetTipoItem(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) benchmark::DoNotOptimize(conn->AppServer().Call("GetTipoItem", {"006"}));
}

// The method alone, without the wire: what the data module costs per call.
void BM_GetTipoItemInProcess(benchmark::State& state) {
  appserver::RdmOpcioPrBase module(appserver::OpenDatabase({world->db}), kOperator);
  vcl::VariantArray args{"006"};
  for (auto _ : state) benchmark::DoNotOptimize(module.Call("GetTipoItem", args));
}
BENCHMARK(BM_GetTipoItemInProcess)->UseRealTime();

// The frame sizes of a GetTipoItem call, for its floors.
std::pair<std::size_t, std::size_t> GetTipoItemFrames() {
  auto conn = world->Connect();
  return {RequestFrameSize(), ReplyFrameSize(conn->AppServer().Call("GetTipoItem", {"006"}))};
}

void BM_GetProduto100k(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) benchmark::DoNotOptimize(conn->AppServer().Call("GetProduto", {"0001", 3}));
}
BENCHMARK(BM_GetProduto100k)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SqliteRead100k(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(world->db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // A moment's lock by the server's sessions must wait, not end an iteration early: quick
  // empty iterations would make the library plan millions of them.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kProductSql, -1, &stmt, nullptr);
  for (auto _ : state) {
    std::size_t rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      ++rows;
      for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE || rows != 100000) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteRead100k)->UseRealTime()->Unit(benchmark::kMillisecond);

// Gives every product an item and a formula at "0001"/"002" through the registration, so that
// the price run has 100,000 products to price.
void PrepareWholeRange(vcl::TSocketConnection& conn) {
  for (const char* step : {"item", "formula"}) {
    std::string level = "3", first = "1010001", last = "9999999", product, factor = "002";
    const bool item = std::string(step) == "item";
    if (!item) product = "0000000001";
    const auto started = std::chrono::steady_clock::now();
    const vcl::Variant r = conn.AppServer().Call(
        "CadastroAutomatico", {"0001", vcl::TCallArg::Ref(level), vcl::TCallArg::Ref(first),
                               vcl::TCallArg::Ref(last), item ? "001" : "", 10.0,
                               vcl::TCallArg::Ref(product), vcl::TCallArg::Ref(factor), "002"});
    if (item) {
      std::string bound = "0001", p = "0000000001", f = "002";
      conn.AppServer().Call("SetUpdFormPreco", {bound, p, "PC+MO", vcl::TCallArg::Ref(f)});
    }
    std::cerr << "CadastroAutomatico (" << step << ") of the whole range: "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
              << " s, " << vcl::VarToStr(r[1]) << " product(s)\n";
  }
}

vcl::Variant MarkedList(vcl::TSocketConnection& conn) {
  std::string cost_type = "01", all = "T", factor = "002";
  vcl::TDataPacket list = vcl::PacketFromVariant(
      conn.AppServer()
          .Call("GetProduto_Calc", {"0001", "", "ZZZZZZZZZZ", "T", "3", vcl::TCallArg::Ref(cost_type),
                                    vcl::TCallArg::Ref(all), "", vcl::TCallArg::Ref(factor)})[1]);
  for (auto& row : list.Rows) row[0] = "S";
  return vcl::PacketToVariant(list);
}

// One run pricing 100,000 products at one price base: 100,000 rows written.
void BM_PriceRun100k(benchmark::State& state) {
  auto conn = world->Connect();
  PrepareWholeRange(*conn);
  const vcl::Variant list = MarkedList(*conn);
  for (auto _ : state) {
    std::string a1, bases = "01", factor = "002";
    double a2 = 0;
    benchmark::DoNotOptimize(conn->AppServer().Call(
        "GetWhile", {vcl::TCallArg::Ref(a1), vcl::TCallArg::Ref(a2), vcl::Date(), kOperator,
                     vcl::TCallArg::Ref(bases), list, "C", vcl::TCallArg::Ref(factor)}));
  }
}
BENCHMARK(BM_PriceRun100k)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 100,000 price rows written by SQLite alone, in one transaction.
void BM_SqliteWrite100k(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open((world->dir / "bare.db").c_str(), &db);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE IF NOT EXISTS P "
               "(F TEXT, C TEXT, B TEXT, D TEXT, V REAL, O TEXT, PRIMARY KEY (F, C, B, D))",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO P VALUES ('0001', ?, '01', '2026-12-18', ?, 'BENCH') "
                     "ON CONFLICT (F, C, B, D) DO UPDATE SET V = excluded.V, O = excluded.O",
                     -1, &stmt, nullptr);
  char code[16];
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 1; i <= 100000; ++i) {
      std::snprintf(code, sizeof(code), "%010d", i);
      sqlite3_bind_text(stmt, 1, code, -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(stmt, 2, i * 1.1);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteWrite100k)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  net::LimitRetainedMemory();  // as ped-appserver does
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterAgainstFloors("BM_GetTipoItem", BM_GetTipoItem, GetTipoItemFrames);
  World shared("server", 100000);
  world = &shared;
  bench::RatioCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  world = nullptr;
  std::cout.flush();
  bench::PrintAgainstFloors(collector, "gettipoitem", "BM_GetTipoItem", "2");
  collector.PrintRatio("getproduto_100k", "BM_GetProduto100k", "BM_SqliteRead100k", "-");
  collector.PrintRatio("pricerun_100k", "BM_PriceRun100k/iterations:3",
                       "BM_SqliteWrite100k/iterations:3", "-");
  return 0;
}
