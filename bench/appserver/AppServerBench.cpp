// Server calls against their floors. GetTipoItem (one small query) through the demo server
// against a bare loopback client and server in this same process sending frames of the same
// byte sizes and waiting for them as our client and server do (bench/support/RawPingPong.h):
// what framing, msgpack, dispatch and the query add; the method in process against its query on
// SQLite alone, for reference. GetProduto of 100,000 products through the real server over
// loopback against the same work done bare: SQLite alone (raw sqlite3, the same statement)
// reading the rows, msgpack-cxx packing them from the statement's columns into the same packet
// bytes, and the packet written once into the frame of the method's reply (result envelope and
// refs included); the read alone, the floor of old, stays as an extra line. The same again over
// a catalogue of 1,000,000 products (bench/support/LargeCatalogue.h). (The price run has a
// program of its own, PriceRunBench.cpp.)
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "bench/support/DemoServer.h"
#include "bench/support/Frames.h"
#include "bench/support/LargeCatalogue.h"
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

// Sets each server call beside a bare equivalent and prints the quotient of their times. main
// builds one demo server and publishes it through the world pointer; the benchmark functions read
// that pointer, so none may run before it is set. Registration only stores functions, some at
// static initialisation through BENCHMARK and one in main. The collector keeps times by benchmark
// name, and the ratio lines look those names up after the run, so a renamed benchmark must be
// renamed there too. The price run writes to the same database that the read benchmarks use.
constexpr const char* kProductSql =
    "SELECT P.CDARVPROD, P.CDPRODUTO, P.NMPRODUTO FROM PRODUTO P "
    "WHERE P.CDNVPRODUTO = '3' AND EXISTS (SELECT 1 FROM CUSTOPRODUTO C "
    "WHERE C.CDFILIAL = '0001' AND C.CDPRODUTO = P.CDPRODUTO) ORDER BY P.CDARVPROD";

// One demo database of 100,000 products and a server over it, shared by the benchmarks.
using World = bench::DemoServer;
constexpr const char* kOperator = World::kOperator;

World* world = nullptr;    // set by main for the benchmark functions
World* million = nullptr;  // the catalogue of a million products
constexpr std::size_t kMillion = 1000000;

constexpr int kProductRounds = 5;

std::size_t RequestFrameSize() { return bench::CallFrame("GetTipoItem", "006").size(); }

std::size_t ReplyFrameSize(const vcl::Variant& result) {
  return bench::ReplyFrame(result).size();
}

// Connecting happens before the loop, so only the call is timed. This one is registered in main,
// not by BENCHMARK, because it runs together with its floors.
void BM_GetTipoItem(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) benchmark::DoNotOptimize(conn->AppServer().Call("GetTipoItem", {"006"}));
}

// The method alone, without the wire: what the data module costs per call.
void BM_GetTipoItemInProcess(benchmark::State& state) {
  // The module gets its own database session on the file the server also has open, made before the
  // loop so that opening it is not timed.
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
  // One real call is made to learn the size of the actual result, so world must be set before this
  // runs.
  auto conn = world->Connect();
  return {RequestFrameSize(), ReplyFrameSize(conn->AppServer().Call("GetTipoItem", {"006"}))};
}

void GetProduto(benchmark::State& state, const World& over) {
  auto conn = over.Connect();
  for (auto _ : state) benchmark::DoNotOptimize(conn->AppServer().Call("GetProduto", {"0001", 3}));
}

void BM_GetProduto100k(benchmark::State& state) { GetProduto(state, *world); }
void BM_GetProduto1m(benchmark::State& state) { GetProduto(state, *million); }

// The method alone, without the wire.
void BM_GetProdutoInProcess(benchmark::State& state) {
  appserver::RdmOpcioPrBase module(appserver::OpenDatabase({world->db}), kOperator);
  for (auto _ : state) {
    vcl::VariantArray args{"0001", 3};
    benchmark::DoNotOptimize(module.Call("GetProduto", args));
  }
}

// The rows of kProductSql on a read-only connection of their own, read by `each` row.
template <typename Each>
void ReadProducts(benchmark::State& state, Each each, const World& over = *world) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(over.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // A moment's lock by the server's sessions must wait, not end an iteration early: quick
  // empty iterations would make the library plan millions of them.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kProductSql, -1, &stmt, nullptr);
  for (auto _ : state) {
    if (!each(state, stmt)) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// The read alone.
void BM_SqliteRead100k(benchmark::State& state) {
  ReadProducts(state, [](benchmark::State&, sqlite3_stmt* stmt) {
    std::size_t rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      ++rows;
      for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE && rows == 100000;
  });
}

using Packer = msgpack::packer<msgpack::sbuffer>;

void PackKey(Packer& pk, const char* key) {
  const auto n = static_cast<std::uint32_t>(std::strlen(key));
  pk.pack_str(n);
  pk.pack_str_body(key, n);
}

// The reply frame of call 1 of GetProduto("0001", 3): its rows packed as read, then the packet
// written once into the frame. `packet` gets the packet's bytes when not null.
std::vector<char> FloorReply(sqlite3_stmt* stmt, std::size_t& rows, vcl::Bytes* packet) {
  msgpack::sbuffer body;
  Packer pk(body);
  rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    pk.pack_array(3);
    for (int i = 0; i < 3; ++i) {
      const auto n = static_cast<std::uint32_t>(sqlite3_column_bytes(stmt, i));
      pk.pack_str(n);
      pk.pack_str_body(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), n);
    }
    ++rows;
  }
  sqlite3_reset(stmt);
  msgpack::sbuffer head;
  Packer ph(head);
  ph.pack_map(2);
  PackKey(ph, "fields");
  ph.pack_array(3);
  for (const auto& [name, size] : {std::pair{"CDARVPROD", 20}, {"CDPRODUTO", 10}, {"NMPRODUTO", 50}}) {
    ph.pack_array(3);
    PackKey(ph, name);
    PackKey(ph, "string");
    ph.pack(static_cast<std::int64_t>(size));
  }
  PackKey(ph, "rows");
  ph.pack_array(static_cast<std::uint32_t>(rows));
  const std::size_t packet_size = head.size() + body.size();

  msgpack::sbuffer envelope;  // the reply up to the packet's bytes
  Packer pe(envelope);
  pe.pack_map(3);
  pe.pack("id");
  pe.pack(1);
  pe.pack("result");
  pe.pack_array(2);
  pe.pack(0);
  pe.pack_bin(static_cast<std::uint32_t>(packet_size));
  msgpack::sbuffer refs;
  Packer pr(refs);
  pr.pack("refs");
  pr.pack_array(2);
  pr.pack("0001");
  pr.pack(3);

  const std::size_t size = envelope.size() + head.size() + body.size() + refs.size();
  std::vector<char> frame(net::kFrameHeaderSize + size);
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xff);
  char* out = frame.data() + net::kFrameHeaderSize;
  for (const msgpack::sbuffer* part : {&envelope, &head, &body, &refs}) {
    std::memcpy(out, part->data(), part->size());
    out += part->size();
  }
  if (packet) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(frame.data() + net::kFrameHeaderSize +
                                                          envelope.size());
    packet->assign(p, p + packet_size);
  }
  return frame;
}

// The floor of GetProduto: read, packed and framed as the reply.
void ReadAndEncode(benchmark::State& state, const World& over, std::size_t expected) {
  ReadProducts(
      state,
      [expected](benchmark::State&, sqlite3_stmt* stmt) {
        std::size_t rows = 0;
        benchmark::DoNotOptimize(FloorReply(stmt, rows, nullptr));
        return rows == expected;
      },
      over);
}

void BM_ReadAndEncode100k(benchmark::State& state) { ReadAndEncode(state, *world, 100000); }
void BM_ReadAndEncode1m(benchmark::State& state) { ReadAndEncode(state, *million, kMillion); }

// The floor writes the very packet the server sends: compared once before the timings.
bool FloorMatchesServer(const World& over) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(over.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kProductSql, -1, &stmt, nullptr);
  std::size_t rows = 0;
  vcl::Bytes floor;
  FloorReply(stmt, rows, &floor);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const vcl::Variant reply = over.Connect()->AppServer().Call("GetProduto", {"0001", 3});
  return reply[0].AsInteger() == 0 && reply[1].AsBytes() == floor;
}

}  // namespace

int main(int argc, char** argv) {
  net::LimitRetainedMemory();  // as ped-appserver does
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterAgainstFloors("BM_GetTipoItem", BM_GetTipoItem, GetTipoItemFrames);
  // In rounds, each call right next to its floors: a machine that drifts skews no ratio.
  bench::RegisterRounds({{"BM_GetProduto100k", BM_GetProduto100k},
                         {"BM_ReadAndEncode100k", BM_ReadAndEncode100k},
                         {"BM_GetProdutoInProcess", BM_GetProdutoInProcess},
                         {"BM_SqliteRead100k", BM_SqliteRead100k}},
                        kProductRounds);
  bench::RegisterRounds({{"BM_GetProduto1m", BM_GetProduto1m}, {"BM_ReadAndEncode1m", BM_ReadAndEncode1m}},
                        kProductRounds);
  World shared("server", 100000);
  world = &shared;
  World grown("million", 50);
  bench::GrowCatalogue(grown.db, kMillion);
  million = &grown;
  if (!FloorMatchesServer(shared) || !FloorMatchesServer(grown)) {
    std::cerr << "GetProduto's packet differs from its floor's\n";
    return 1;
  }
  bench::RatioCollector collector;
  bench::RunOver(shared, world, collector);
  bench::PrintAgainstFloors(collector, "gettipoitem", "BM_GetTipoItem", "1.3");
  collector.PrintRatio("gettipoitem_inprocess_vs_sqlite", "BM_GetTipoItemInProcess",
                       "BM_SqliteTipoItem", "-");
  collector.PrintMedianRatio("getproduto_100k", "BM_GetProduto100k", "BM_ReadAndEncode100k",
                             kProductRounds, "1.3");
  collector.PrintMedianRatio("getproduto_100k_in_process", "BM_GetProdutoInProcess",
                             "BM_ReadAndEncode100k", kProductRounds, "-");
  collector.PrintMedianRatio("getproduto_100k_vs_read", "BM_GetProduto100k", "BM_SqliteRead100k",
                             kProductRounds, "-");
  collector.PrintMedianRatio("getproduto_1m", "BM_GetProduto1m", "BM_ReadAndEncode1m", kProductRounds,
                             "1.2");
  return 0;
}
