// The simulation of a price run against the run itself: SimulaCalculo over 100,000 marked
// products (four items each, 100 distinct formulas, two price bases) as the calculation screen
// calls it, in parts of 10,000, through the real client and server, against GetWhile of the same
// list on the same data (the run, which also stores the 200,000 prices). The simulation stores
// nothing; it reads the prices in force and gives 200,000 review rows instead.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "bench/support/DemoServer.h"
#include "bench/support/PriceRunData.h"
#include "bench/support/RatioReport.h"
#include "net/TSocketConnection.h"
#include "platform/DataPacket.h"
#include "platform/DateUtils.h"
#include "platform/PacketScanner.h"

namespace {

constexpr int kRounds = 5;
// What the calculation screen asks of each call (Cli_ped05908's ProdutosPorParte).
constexpr double kPart = 10000;

bench::DemoServer* world = nullptr;
const vcl::Variant* list = nullptr;

// Moves every price in the server's table away from what the run computes, outside the server:
// each timed run stores other prices than the one before, as a run after a change of costs does.
void move_stored_prices() {
  sqlite3* db = nullptr;
  sqlite3_open(world->db.c_str(), &db);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "UPDATE ITEMPRECOBASE SET VRITEPREBASE = VRITEPREBASE + 0.25", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// SimulaCalculo part by part until nothing is left; the review rows received.
std::size_t simulate(vcl::TSocketConnection& conn) {
  std::string token, bases, factor = bench::kFactor;
  vcl::Variant packet = *list;
  std::size_t rows = 0;
  for (;;) {
    double left = kPart;
    const vcl::Variant result =
        conn.AppServer().Call("SimulaCalculo", {vcl::TCallArg::Ref(token), vcl::TCallArg::Ref(left), vcl::Date(),
                                                bench::DemoServer::kOperator, vcl::TCallArg::Ref(bases), packet, "C",
                                                vcl::TCallArg::Ref(factor)});
    if (result[0].AsInteger() != 0) return 0;
    rows += vcl::TPacketScanner(result[1][0].AsBytes()).RowCount();
    packet = vcl::Variant(vcl::Null);
    if (left <= 0) return rows;
  }
}

void BM_Simulation100k(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) {
    state.PauseTiming();
    move_stored_prices();
    state.ResumeTiming();
    if (simulate(*conn) != 200000) {
      state.SkipWithError("the simulation did not give its 200,000 rows");
      break;
    }
  }
}

// The run of the same list, as in bench_pricerun.
void BM_PriceRun100k(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) {
    state.PauseTiming();
    move_stored_prices();
    state.ResumeTiming();
    const vcl::Variant result = bench::RunPrices(*conn, *list);
    if (result[0].AsInteger() != 0 || result[1][0].AsInteger() != 200000) {
      state.SkipWithError("the run did not store its 200,000 prices");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterRounds({{"BM_Simulation100k", BM_Simulation100k}, {"BM_PriceRun100k", BM_PriceRun100k}}, kRounds);
  {
    bench::DemoServer shared("simulation", 100000);
    bench::GiveEveryProductAComposition(shared.db);
    const vcl::Variant marked = bench::MarkedList(shared.db);
    // Prices in force before the first round: every simulation reads them, every run replaces them.
    bench::RunPrices(*shared.Connect(), marked);
    world = &shared;
    list = &marked;
    bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    world = nullptr;
    list = nullptr;
    std::cout.flush();
    collector.PrintMedianRatio("simulation_100k", "BM_Simulation100k", "BM_PriceRun100k", kRounds, "0.8");
  }
  benchmark::Shutdown();
  return 0;
}
