// The server on PostgreSQL against the same server doing the same work the plainest fast way:
// GetProduto of 100,000 products through the real client and server against a bare COPY of the
// same rows out of the same database; GetWhile over 100,000 marked products (200,000 prices) against
// a bare COPY of the same 200,000 rows into a temporary table and one upsert from it into the
// same table, in one transaction. PED_TEST_PG_URL names the server (bench/run.sh starts a
// throw-away cluster for it); each program run gets a new database there.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/DemoServer.h"
#include "bench/support/PriceRunData.h"
#include "bench/support/RatioReport.h"
#include "platform/DateUtils.h"

namespace {

constexpr int kRounds = 5;
constexpr const char* kProductRows =
    "SELECT P.CDARVPROD, P.CDPRODUTO, P.NMPRODUTO FROM PRODUTO P "
    "WHERE P.CDNVPRODUTO = '3' AND EXISTS (SELECT 1 FROM CUSTOPRODUTO C "
    "WHERE C.CDFILIAL = '0001' AND C.CDPRODUTO = P.CDPRODUTO) ORDER BY P.CDARVPROD";

std::string server_text() {
  const char* url = std::getenv("PED_TEST_PG_URL");
  const std::string text = url ? url : "";
  return text.substr(text.find(':') + 1);
}

// A libpq connection of the floors' own; the program stops on a failure.
PGconn* connect(const std::string& conninfo) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::cerr << "PostgreSQL: " << PQerrorMessage(conn);
    std::exit(1);
  }
  return conn;
}

bool exec(PGconn* conn, const std::string& text) {
  PGresult* result = PQexec(conn, text.c_str());
  const ExecStatusType status = PQresultStatus(result);
  PQclear(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string database_url = {};  // the benchmark's database, as the server takes it
bench::DemoServer* world = nullptr;
const vcl::Variant* list = nullptr;

void BM_PgGetProduto100k(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) {
    const vcl::Variant result = conn->AppServer().Call("GetProduto", {"0001", 3});
    if (result[0].AsInteger() != 0) {
      state.SkipWithError("GetProduto failed");
      break;
    }
  }
}

// The floor: the same rows copied out by the server in its text form, read by libpq.
void BM_PgCopyOut100k(benchmark::State& state) {
  PGconn* conn = connect(database_url.substr(database_url.find(':') + 1));
  const std::string copy = std::string("COPY (") + kProductRows + ") TO STDOUT";
  for (auto _ : state) {
    PGresult* start = PQexec(conn, copy.c_str());
    const bool copying = PQresultStatus(start) == PGRES_COPY_OUT;
    PQclear(start);
    std::size_t rows = 0;
    char* line = nullptr;
    int n = 0;
    while (copying && (n = PQgetCopyData(conn, &line, 0)) > 0) {
      ++rows;
      benchmark::DoNotOptimize(line);
      PQfreemem(line);
    }
    while (PGresult* done = PQgetResult(conn)) PQclear(done);
    if (rows != 100000) {
      state.SkipWithError(PQerrorMessage(conn));
      break;
    }
  }
  PQfinish(conn);
}

void BM_PgPriceRun100k(benchmark::State& state) {
  auto conn = world->Connect();
  for (auto _ : state) {
    const vcl::Variant result = bench::RunPrices(*conn, *list);
    if (result[0].AsInteger() != 0 || result[1][0].AsInteger() != 200000 || !result[1][1].IsNull()) {
      state.SkipWithError("the run did not store its 200,000 prices");
      break;
    }
  }
}

// The floor: the same 200,000 price rows (every product at both price bases, validity today)
// copied into a temporary table and upserted from it in one statement, in one transaction.
void BM_PgBareUpsert200k(benchmark::State& state) {
  PGconn* conn = connect(database_url.substr(database_url.find(':') + 1));
  std::vector<std::string> products;
  {
    PGresult* rows = PQexec(conn, "SELECT CDPRODUTO FROM PRODUTO WHERE CDNVPRODUTO = '3' ORDER BY CDARVPROD");
    for (int i = 0; i < PQntuples(rows); ++i) products.emplace_back(PQgetvalue(rows, i, 0));
    PQclear(rows);
  }
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(vcl::Date(), year, month, day);
  char today[16];
  std::snprintf(today, sizeof(today), "%04d-%02d-%02d", year, month, day);
  for (auto _ : state) {
    std::string rows;
    for (std::size_t i = 0; i < products.size(); ++i) {
      char price[32];
      std::snprintf(price, sizeof(price), "%.17g", 10.0 + static_cast<double>(i % 1000) / 8.0);
      for (const char* base : {"01", "02"}) {
        rows += "0001\t" + products[i] + "\t" + base + "\t" + today + "\t" + price + "\t" +
                bench::DemoServer::kOperator + "\n";
      }
    }
    bool ok = exec(conn, "BEGIN") &&
              exec(conn, "CREATE TEMPORARY TABLE PRECOS (LIKE ITEMPRECOBASE) ON COMMIT DROP");
    PGresult* start = PQexec(conn, "COPY PRECOS FROM STDIN");
    ok = ok && PQresultStatus(start) == PGRES_COPY_IN;
    PQclear(start);
    ok = ok && PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) == 1 &&
         PQputCopyEnd(conn, nullptr) == 1;
    while (PGresult* done = PQgetResult(conn)) {
      ok = ok && PQresultStatus(done) == PGRES_COMMAND_OK;
      PQclear(done);
    }
    ok = ok &&
         exec(conn,
              "INSERT INTO ITEMPRECOBASE SELECT * FROM PRECOS ON CONFLICT (CDFILIAL, CDPRODUTO, "
              "CDPRECOBASE, DTVALIPREBASE) DO UPDATE SET VRITEPREBASE = excluded.VRITEPREBASE, "
              "CDOPERADOR = excluded.CDOPERADOR") &&
         exec(conn, "COMMIT");
    if (!ok) {
      state.SkipWithError(PQerrorMessage(conn));
      exec(conn, "ROLLBACK");
      break;
    }
  }
  PQfinish(conn);
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  const std::string server = server_text();
  if (server.empty()) {
    std::cerr << "PED_TEST_PG_URL names no PostgreSQL server; bench/run.sh starts one.\n";
    return 1;
  }
  const std::string name = "ped_bench_" + std::to_string(::getpid());
  PGconn* admin = connect(server);
  exec(admin, "SET client_min_messages = warning");
  exec(admin, "DROP DATABASE IF EXISTS " + name);
  if (!exec(admin, "CREATE DATABASE " + name)) {
    std::cerr << "PostgreSQL: " << PQerrorMessage(admin);
    return 1;
  }
  database_url = "postgresql:" + server + " dbname=" + name;
  bench::RegisterRounds({{"BM_PgGetProduto100k", BM_PgGetProduto100k}, {"BM_PgCopyOut100k", BM_PgCopyOut100k}},
                        kRounds);
  bench::RegisterRounds({{"BM_PgPriceRun100k", BM_PgPriceRun100k}, {"BM_PgBareUpsert200k", BM_PgBareUpsert200k}},
                        kRounds);
  bench::RatioCollector collector;
  {
    bench::DemoServer shared("postgresql", 100000, {}, database_url);
    bench::GiveEveryProductAComposition(shared.db);
    const vcl::Variant marked = bench::MarkedList(shared.db);
    // The rows exist before the first round: every timed run and the floor update them alike.
    bench::RunPrices(*shared.Connect(), marked);
    world = &shared;
    list = &marked;
    benchmark::RunSpecifiedBenchmarks(&collector);
    world = nullptr;
    list = nullptr;
  }
  benchmark::Shutdown();
  exec(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  PQfinish(admin);
  std::cout.flush();
  collector.PrintMedianRatio("pg_getproduto_100k", "BM_PgGetProduto100k", "BM_PgCopyOut100k", kRounds, "-");
  collector.PrintMedianRatio("pg_pricerun_100k", "BM_PgPriceRun100k", "BM_PgBareUpsert200k", kRounds, "-");
  return 0;
}
