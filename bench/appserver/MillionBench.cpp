// A catalogue of 1,000,000 products with the default settings of client and server: the price
// calculation's list of them all (GetProduto_Calc), the simulation of the run over them all marked
// (SimulaCalculo, in the screen's parts) and the run itself (GetWhile),
// through the server program in a process of its own. Figures: the server's peak memory while
// it serves the list, against the list packet's size (its floor: the packet itself, which the
// server cannot help holding once, and the reply's frame it is written into); the list's size;
// the simulation's rows, time and the server's peak memory against the packet it receives; the
// run's prices and time, and the server's peak memory during the run against that packet.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/DemoServer.h"
#include "bench/support/LargeCatalogue.h"
#include "bench/support/PriceRunData.h"
#include "bench/support/RatioReport.h"
#include "bench/support/ServerProcess.h"
#include "net/TSocketConnection.h"
#include "platform/DataPacket.h"
#include "platform/DateUtils.h"

namespace {

constexpr std::size_t kProducts = 1000000;

double mib(double bytes) { return bytes / (1u << 20); }

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  std::vector<std::pair<std::string, std::vector<double>>> figures;
  const auto figure = [&](const std::string& name, double value) {
    figures.push_back({name, {value}});
  };
  {
    bench::DemoServer demo("million-calc", 50);
    bench::GrowCatalogue(demo.db, kProducts);
    bench::GiveEveryProductAComposition(demo.db);
    const bench::ServerProcess server(demo.db);
    if (server.Port() == 0) {
      std::cerr << "the server did not start\n";
      return 1;
    }
    vcl::TSocketConnection conn;  // the default settings, as the screens'
    conn.SetHost("127.0.0.1");
    conn.SetPort(server.Port());
    conn.SetServerName("PED05906.rdmOpcioPrBase");
    conn.SetOperator(bench::DemoServer::kOperator);
    conn.SetPassword(bench::DemoServer::kPassword);
    conn.Open();

    // The list, as the calculation screen asks for it over the whole catalogue.
    const long long before = bench::StatusKib(server.Pid(), "VmRSS");
    bench::ResetPeak(server.Pid());
    std::string cost_type = "01", all = "T", factor = bench::kFactor;
    const vcl::Variant listed = conn.AppServer().Call(
        "GetProduto_Calc", {"0001", "", "ZZZZZZZZZZ", "T", "3", vcl::TCallArg::Ref(cost_type),
                            vcl::TCallArg::Ref(all), "", vcl::TCallArg::Ref(factor)});
    const long long peak = bench::StatusKib(server.Pid(), "VmHWM");
    const vcl::Bytes& list = listed[1].AsBytes();
    const double packet = static_cast<double>(list.size());
    figure("calc_list_1m_mib", mib(packet));
    figure("calc_list_1m_server_memory", static_cast<double>(peak - before) * 1024.0 / packet);

    // Every product marked, as the mark column's title marks them, and the run over them.
    vcl::TDataPacket marked = vcl::PacketFromVariant(listed[1]);
    const std::size_t mark = static_cast<std::size_t>(marked.FieldIndex("IDMARCADO"));
    for (vcl::PacketRow& row : marked.Rows) row[mark] = vcl::Variant("S");
    figure("calc_list_1m_rows", static_cast<double>(marked.Rows.size()));
    const vcl::Variant sent = vcl::PacketToVariant(marked);
    marked = {};

    // The simulation of that run, in parts of 10,000 products as the calculation screen asks.
    {
      const long long before_simulation = bench::StatusKib(server.Pid(), "VmRSS");
      bench::ResetPeak(server.Pid());
      const auto start = std::chrono::steady_clock::now();
      std::string token, bases = "", sim_factor = bench::kFactor;
      double left = 10000;
      double rows = 0;
      bool first = true;
      while (first || left > 0) {
        left = 10000;
        const vcl::Variant part = conn.AppServer().Call(
            "SimulaCalculo", {vcl::TCallArg::Ref(token), vcl::TCallArg::Ref(left), vcl::Date(), "",
                              vcl::TCallArg::Ref(bases), first ? sent : vcl::Variant(vcl::Null), "C",
                              vcl::TCallArg::Ref(sim_factor)});
        first = false;
        if (part[0].AsInteger() != 0) {
          std::cerr << "SimulaCalculo: " << part[1].AsString() << "\n";
          break;
        }
        rows += static_cast<double>(vcl::PacketFromVariant(part[1][0]).Rows.size());
      }
      figure("simulation_1m_rows", rows);
      figure("simulation_1m_s", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      figure("simulation_1m_server_memory",
             static_cast<double>(bench::StatusKib(server.Pid(), "VmHWM") - before_simulation) * 1024.0 /
                 static_cast<double>(sent.AsBytes().size()));
    }
    const long long before_run = bench::StatusKib(server.Pid(), "VmRSS");
    bench::ResetPeak(server.Pid());
    const auto begin = std::chrono::steady_clock::now();
    const vcl::Variant result = bench::RunPrices(conn, sent);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const long long peak_run = bench::StatusKib(server.Pid(), "VmHWM");
    const bool done = result[0].AsInteger() == 0 && result[1][1].IsNull();
    figure("pricerun_1m_prices", done ? result[1][0].AsDouble() : 0);
    figure("pricerun_1m_s", seconds);
    figure("pricerun_1m_server_memory",
           static_cast<double>(peak_run - before_run) * 1024.0 / static_cast<double>(sent.AsBytes().size()));
  }
  benchmark::Shutdown();
  const auto target = [](const std::string& name) -> std::string {
    if (name == "calc_list_1m_server_memory") return "2.5";
    if (name == "calc_list_1m_rows") return "1000000";
    if (name == "pricerun_1m_prices") return "2000000";
    if (name == "pricerun_1m_server_memory") return "3";
    if (name == "simulation_1m_rows") return "2000000";
    if (name == "simulation_1m_server_memory") return "2.5";
    return "-";
  };
  for (const auto& [name, values] : figures) bench::RatioCollector::PrintFigure(name, values, target(name));
  return 0;
}
