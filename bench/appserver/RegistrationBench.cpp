// CadastroAutomatico of an item over 100,000 products against its floor: the same 100,000
// composition rows written by one bare upsert statement on the same schema and session
// settings, in one transaction, in the same process. Both start each round from a composition
// without those rows (the registration's worst case: every row inserted), and both are timed
// again with the rows present (every row updated).
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <iostream>

#include "appserver/Database.h"
#include "appserver/RdmOpcioPrBase.h"
#include "bench/support/DemoServer.h"
#include "bench/support/RatioReport.h"

namespace {

constexpr int kProducts = 100000;
constexpr int kRounds = 5;

bench::DemoServer* world = nullptr;

// The registration's rows go to factor 003, item 004; the floor's to factor 003, item 005.
void Forget(soci::session& sql, const char* item) {
  sql << "DELETE FROM FORMPRECOPCIO WHERE CDFATPRECO = '003' AND CDITFORPRECO = :i",
      soci::use(std::string(item));
}

void Registration(benchmark::State& state, bool present) {
  appserver::RdmOpcioPrBase module(appserver::OpenDatabase({world->db}), world->kOperator);
  auto own = appserver::OpenDatabase({world->db});
  double percent = 2.5;
  for (auto _ : state) {
    state.PauseTiming();
    if (!present) Forget(*own, "004");
    percent += 0.5;
    vcl::VariantArray args{"0001", "3", "1010001", "9999999", "004", percent, "", "003", ""};
    state.ResumeTiming();
    const vcl::Variant result = module.Call("CadastroAutomatico", args);
    if (result[0].AsInteger() != 0 || result[1].AsInteger() != kProducts) {
      state.SkipWithError(vcl::VarToStr(result[1]).c_str());
      break;
    }
  }
}

void BareUpsert(benchmark::State& state, bool present) {
  auto sql = appserver::OpenDatabase({world->db});
  double percent = 2.5;
  for (auto _ : state) {
    state.PauseTiming();
    if (!present) Forget(*sql, "005");
    percent += 0.5;
    state.ResumeTiming();
    appserver::WriteTransaction tx(*sql);
    // New rows numbered above every number stored, as the registration numbers them.
    long long last = 0;
    *sql << "SELECT max(NRSEQFORMPRECOPCIO) FROM FORMPRECOPCIO", soci::into(last);
    *sql << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
            "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) SELECT '0001', P.CDPRODUTO, "
            "'003', '005', :v, ' ', :s + P.rowid FROM PRODUTO P WHERE P.CDNVPRODUTO = '3' "
            "ON CONFLICT (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO) DO UPDATE SET "
            "VRPEFORMPREC = excluded.VRPEFORMPREC",
        soci::use(percent), soci::use(last);
    tx.Commit();
  }
}

void Register(int round) {
  for (const bool present : {false, true}) {
    const std::string kind = present ? "Update" : "Insert";
    const auto name = [&](const std::string& what) {
      return bench::RatioCollector::RoundName(what + kind + "100k", round);
    };
    benchmark::RegisterBenchmark(name("BM_Registration").c_str(),
                                 [present](benchmark::State& s) { Registration(s, present); })
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("BM_BareUpsert").c_str(),
                                 [present](benchmark::State& s) { BareUpsert(s, present); })
        ->UseRealTime()->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::DemoServer shared("registration", kProducts);
  world = &shared;
  for (int round = 1; round <= kRounds; ++round) Register(round);
  bench::RatioCollector collector;
  bench::RunOver(shared, world, collector);
  collector.PrintMedianRatio("registration_insert_100k", "BM_RegistrationInsert100k",
                             "BM_BareUpsertInsert100k", kRounds, "1.5");
  collector.PrintMedianRatio("registration_update_100k", "BM_RegistrationUpdate100k",
                             "BM_BareUpsertUpdate100k", kRounds, "1.5");
  return 0;
}
