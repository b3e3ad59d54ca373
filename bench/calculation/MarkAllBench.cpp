// Marking every row of a 100,000-product list by the mark column's title (the marked set kept)
// against its floor: a bare loop over the same rows, held as the list holds them (a vector of
// variants a row, decoded from the same packet), that sets the same marks and fills the same
// kind of set (Lib01900::TKeyList, room made first as the screen does). Loading the packet into
// the list, the floor of old, stays as an extra line.
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <string>
#include <vector>

#include "appserver/DemoData.h"
#include "bench/support/ClientSession.h"
#include "bench/support/DemoServer.h"
#include "bench/support/RatioReport.h"
#include "calculation/Cli_ped05908.h"
#include "framework/Lib01900.h"
#include "platform/DataPacket.h"
#include "package/Pkg_ped05906.h"
#include "platform/HeadlessBackend.h"

namespace {

constexpr int kRounds = 5;

// The demo server with the calculation screen made on it (not shown: no modal loop to wait on)
// and the list packet of its 100,000 products.
struct World {
  World() : demo("calculation", 100000) {
    bench::StartClientSession(demo);
    vcl::Application().SetBackend(&backend);
    Pkg_ped05906::Initialize();
    form = &vcl::Application().CreateForm<Cli_ped05908::TfrmCalcPrecProd>();
    auto conn = demo.Connect();
    std::string cost_type = "01", all = "T", factor = "001";
    list = conn->AppServer().Call("GetProduto_Calc", {"0001", "", "ZZZZZZZZZZ", "T", "3",
                                                      vcl::TCallArg::Ref(cost_type), vcl::TCallArg::Ref(all), "",
                                                      vcl::TCallArg::Ref(factor)})[1];
    vcl::TDataPacket packet = vcl::PacketFromVariant(list);
    mark = static_cast<std::size_t>(packet.FieldIndex("IDMARCADO"));
    product = static_cast<std::size_t>(packet.FieldIndex("CDPRODUTO"));
    rows = std::move(packet.Rows);
  }
  ~World() {
    Pkg_ped05906::Finalize();
    vcl::Application().SetBackend(nullptr);
    Morvala::Reset();
  }

  bench::DemoServer demo;
  vcl::HeadlessBackend backend;
  Cli_ped05908::TfrmCalcPrecProd* form = nullptr;
  vcl::Variant list;
  // The list's rows, for the bare loop.
  std::vector<vcl::PacketRow> rows;
  std::size_t mark = 0, product = 0;
};

World* world = nullptr;

void BM_MarkAll100k(benchmark::State& state) {
  auto& form = *world->form;
  for (auto _ : state) {
    state.PauseTiming();
    form.cdsProd_Calc.SetData(world->list);  // every row unmarked again
    world->backend.AnswerNextMessage(static_cast<int>(vcl::TModalResult::mrYes));
    state.ResumeTiming();
    vcl::Dispatch([&] { form.dbgPadraoTitleClick(form.dbgPadrao->Columns(0)); });
    if (Cli_ped05908::klMarcados->Count() != 100000) {
      state.SkipWithError("not every row was marked");
      break;
    }
  }
}

// The floor: every row's mark set from "N" to "S" and its product added to the set.
void BM_BareMarkLoop100k(benchmark::State& state) {
  const std::size_t mark = world->mark, product = world->product;
  std::vector<vcl::PacketRow> rows;
  Lib01900::TKeyList marked;
  for (auto _ : state) {
    state.PauseTiming();
    rows = world->rows;  // every row unmarked again
    marked.Clear();        // as the list's opening clears the screen's
    state.ResumeTiming();
    marked.Reserve(rows.size());
    for (vcl::PacketRow& row : rows) {
      if (row[mark].AsStringRef() != "N") continue;
      row[mark] = vcl::Variant("S");
      marked.Add(row[product].AsStringRef(), 0);
    }
    benchmark::DoNotOptimize(rows.data());
    if (marked.Count() != 100000) {
      state.SkipWithError("not every row was marked");
      break;
    }
  }
}

// The floor of old: the same packet loaded into the list.
void BM_LoadList100k(benchmark::State& state) {
  auto& form = *world->form;
  for (auto _ : state) {
    form.cdsProd_Calc.SetData(world->list);
    if (form.cdsProd_Calc.RecordCount() != 100000) {
      state.SkipWithError("the list did not load");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterRounds({{"BM_MarkAll100k", BM_MarkAll100k},
                         {"BM_BareMarkLoop100k", BM_BareMarkLoop100k},
                         {"BM_LoadList100k", BM_LoadList100k}},
                        kRounds);
  World shared;
  bench::RatioCollector collector;
  bench::RunOver(shared, world, collector);
  collector.PrintMedianRatio("mark_all_100k", "BM_MarkAll100k", "BM_BareMarkLoop100k", kRounds, "2");
  collector.PrintMedianRatio("mark_all_100k_vs_load", "BM_MarkAll100k", "BM_LoadList100k", kRounds,
                             "-");
  return 0;
}
