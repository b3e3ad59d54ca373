// Server calls against their floors. GetTipoItem (one small query) through the demo server
// against a bare loopback client and server in this same process sending frames of the same
// byte sizes and waiting for them as our client and server do (bench/support/RawPingPong.h):
// what framing, msgpack, dispatch and the query add. The method in process against its query on
// SQLite alone, for reference. GetProduto of 100,000 products against SQLite alone reading the
// same rows.
// (The price run has a program of its own, PriceRunBench.cpp.)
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
  return bench::ReplyFrame(result).size();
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

// GetTipoItem's query on SQLite alone, prepared once: what of the method is SQLite's own (its
// locks and file checks for each read transaction are system calls).
void BM_SqliteTipoItem(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(world->db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT IDITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :c", -1, &stmt,
                     nullptr);
  for (auto _ : state) {
    sqlite3_bind_text(stmt, 1, "006", 3, SQLITE_STATIC);
    int rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      ++rows;
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE || rows != 1) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteTipoItem)->UseRealTime();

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
  bench::PrintAgainstFloors(collector, "gettipoitem", "BM_GetTipoItem", "1.3");
  collector.PrintRatio("gettipoitem_inprocess_vs_sqlite", "BM_GetTipoItemInProcess",
                       "BM_SqliteTipoItem", "-");
  collector.PrintRatio("getproduto_100k", "BM_GetProduto100k", "BM_SqliteRead100k", "-");
  return 0;
}
