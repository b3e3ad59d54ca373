// Leaving the composition screen's filter panel (the product list of 100,000 products loaded, the
// first product and its items shown) against its floor: the bare GetProduto call to the same
// demo server over the same loopback connection, and the decode of the same packet bytes with
// msgpack-cxx's visitor into one vector of typed cells (bench/support/TypedPacket.h).
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "bench/support/ClientSession.h"
#include "bench/support/DemoServer.h"
#include "bench/support/RatioReport.h"
#include "bench/support/TypedPacket.h"
#include "appserver/AppSessionFactory.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Operators.h"
#include "composition/Cli_ped05906.h"
#include "net/ServerTransport.h"
#include "package/Pkg_ped05906.h"

namespace {


// The demo server with the composition screen opened on it, as the shell would.
struct World {
  World() : demo("composition", 100000) {
    bench::StartClientSession(demo);
    dtmDBGeral::adcGeral().Open(demo.db, true);
    Pkg_ped05906::Initialize();
    Pkg_ped05906::IniProc(vcl::Variant(vcl::Null));
    form = Cli_ped05906::frmCompPrecoProd;
    form->medCdFatAjuste->SetText("VAR");
  }
  ~World() {
    Pkg_ped05906::Finalize();
    dtmDBGeral::adcGeral().Close();
    Morvala::Reset();
  }

  bench::DemoServer demo;
  Cli_ped05906::TfrmCompPrecoProd* form = nullptr;
};

World* world = nullptr;

// Both sides wait on the same server call; rounds in turn keep the machine's drift out.
constexpr int kRounds = 5;

void BM_LeaveFilterPanel(benchmark::State& state) {
  auto& form = *world->form;
  for (auto _ : state) {
    state.PauseTiming();
    form.FocusControl(*form.medCdFatAjuste);  // entering the panel closes both lists
    state.ResumeTiming();
    form.FocusControl(form.dbgPadrao);
    if (form.cdsProduto.RecordCount() != 100000 || form.cdsItens.RecordCount() != 2) {
      state.SkipWithError("the product list or the first product's items did not load");
      break;
    }
  }
}

void BM_GetProdutoAndDecode(benchmark::State& state) {
  frm::TNetConnection conn(nullptr);
  conn.SetHost("127.0.0.1");
  conn.SetPort(world->demo.Port());
  conn.SetServerName("PED05906.rdmOpcioPrBase");
  conn.Open();
  bench::TypedPacket decoded;
  for (auto _ : state) {
    const vcl::Variant packet =
        Consiste::CheckResultServ(conn.AppServer().Call("GetProduto", {"0001", 3}), true, 0);
    bench::DecodeTyped(packet.AsBytes().data(), packet.AsBytes().size(), decoded);
    if (decoded.rows != 100000) {
      state.SkipWithError("GetProduto did not give 100,000 products");
      break;
    }
    benchmark::DoNotOptimize(decoded.cells.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterRounds({{"BM_LeaveFilterPanel", BM_LeaveFilterPanel},
                         {"BM_GetProdutoAndDecode", BM_GetProdutoAndDecode}},
                        kRounds);
  World shared;
  bench::RatioCollector collector;
  bench::RunOver(shared, world, collector);
  collector.PrintMedianRatio("composition_product_load", "BM_LeaveFilterPanel",
                             "BM_GetProdutoAndDecode", kRounds, "1.2");
  return 0;
}
