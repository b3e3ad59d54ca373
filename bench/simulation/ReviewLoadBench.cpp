// Opening the review of a simulation on 200,000 rows (100,000 products at two price bases), as
// the calculation screen opens it through the module (the window made, the rows loaded, their
// keys read, sorted by the size of the change, the totals), against its floor: the same packet
// loaded into a client data set with the same fields.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <string>

#include "framework/Morvala.h"
#include "package/Pkg_ped05906.h"
#include "platform/HeadlessBackend.h"
#include "platform/TClientDataSet.h"
#include "simulation/Cli_ped05911.h"
#include "bench/support/RatioReport.h"

namespace {

constexpr int kRounds = 5;
constexpr std::size_t kProducts = 100000;

// Review rows as the server gives them: every product at two bases, changes of every size and
// sign, some prices that had none before and some failures.
vcl::Variant review_packet() {
  vcl::TDataPacket p;
  p.Fields = {{"CDPRODUTO", vcl::TFieldType::String, 10},  {"CDARVPROD", vcl::TFieldType::String, 20},
              {"NMPRODUTO", vcl::TFieldType::String, 50},  {"CDPRECOBASE", vcl::TFieldType::String, 2},
              {"VRPRECOATUAL", vcl::TFieldType::Float, 0}, {"VRPRECONOVO", vcl::TFieldType::Float, 0},
              {"VRVARIACAO", vcl::TFieldType::Float, 0},   {"VRPERVARIACAO", vcl::TFieldType::Float, 0},
              {"IDERRO", vcl::TFieldType::String, 1}};
  p.Rows.reserve(2 * kProducts);
  char code[16], tree[16], name[64];
  for (std::size_t i = 0; i < kProducts; ++i) {
    std::snprintf(code, sizeof code, "%010zu", i + 1);
    std::snprintf(tree, sizeof tree, "%02zu%02zu%03zu", 10 + i / 99900, 10 + (i / 999) % 100, i % 999 + 1);
    std::snprintf(name, sizeof name, "Produto de demonstração %06zu", i + 1);
    for (const char* base : {"01", "02"}) {
      const double old = 10.0 + static_cast<double>((i * 37) % 1000) / 4.0;
      const double now = old * (0.9 + static_cast<double>((i * 13) % 200) / 1000.0);
      if (i % 97 == 0) {
        p.Rows.push_back({code, tree, name, base, old, vcl::Null, vcl::Null, vcl::Null, "C"});
      } else if (i % 89 == 0) {
        p.Rows.push_back({code, tree, name, base, vcl::Null, now, vcl::Null, vcl::Null, ""});
      } else {
        p.Rows.push_back({code, tree, name, base, old, now, now - old, (now - old) / old * 100.0, ""});
      }
    }
  }
  return vcl::PacketToVariant(p);
}

struct World {
  World() {
    Morvala::Session s;
    s.product_mask = "99.99.999;0; ";
    Morvala::SetSession(s);
    vcl::Application().SetBackend(&backend);
    Pkg_ped05906::Initialize();
    rows = review_packet();
  }
  ~World() {
    Pkg_ped05906::Finalize();
    vcl::Application().SetBackend(nullptr);
    Morvala::Reset();
  }
  vcl::HeadlessBackend backend;
  vcl::Variant rows;
};

World* world = nullptr;

void BM_OpenReview200k(benchmark::State& state) {
  unit::RevisaoPrecos revisao;
  revisao.linhas = world->rows;
  revisao.confirma = [] {};
  for (auto _ : state) {
    int shown = 0;
    world->backend.OnModal("frmSimulaCalcPreco", [&](vcl::TCustomForm& form) {
      shown = static_cast<Cli_ped05911::TfrmSimulaCalcPreco&>(form).cdsSimulacao.RecordCount();
      form.Close();
    });
    vcl::Dispatch([&] { Cli_ped05911::CriaSimulaCalcPreco(revisao); });
    if (shown != static_cast<int>(2 * kProducts)) {
      state.SkipWithError("the review did not show its 200,000 rows");
      break;
    }
  }
}

// The floor: the same packet into a data set with the review's fields.
void BM_LoadPacket200k(benchmark::State& state) {
  vcl::TClientDataSet data;
  data.AddField("CDPRODUTO", vcl::TFieldType::String, 10);
  data.AddField("CDARVPROD", vcl::TFieldType::String, 20);
  data.AddField("NMPRODUTO", vcl::TFieldType::String, 50);
  data.AddField("CDPRECOBASE", vcl::TFieldType::String, 2);
  for (const char* name : {"VRPRECOATUAL", "VRPRECONOVO", "VRVARIACAO", "VRPERVARIACAO"}) {
    data.AddField(name, vcl::TFieldType::Float);
  }
  data.AddField("IDERRO", vcl::TFieldType::String, 1);
  for (auto _ : state) {
    data.SetData(world->rows);
    if (data.RecordCount() != static_cast<int>(2 * kProducts)) {
      state.SkipWithError("the packet did not load");
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterRounds({{"BM_OpenReview200k", BM_OpenReview200k}, {"BM_LoadPacket200k", BM_LoadPacket200k}},
                        kRounds);
  World shared;
  bench::RatioCollector collector;
  bench::RunOver(shared, world, collector);
  collector.PrintMedianRatio("simulation_review_load_200k", "BM_OpenReview200k", "BM_LoadPacket200k", kRounds,
                             "1.3");
  return 0;
}
