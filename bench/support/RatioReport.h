#pragma once
// What every benchmark program prints last: one line a figure,
//   ratio NAME MEDIAN target TARGET min MIN max MAX
// the median, least and greatest over its rounds ("-" for a figure that could not be measured),
// so that a script reading the first four fields reads the median.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Keeps the real time per iteration of each benchmark while printing the usual table.
class RatioCollector : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: in a log, the escape codes would start the first ratio line.
  RatioCollector() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // measured / base, by benchmark name as registered (without "/real_time"); "-" when either
  // did not run.
  void PrintRatio(const std::string& name, const std::string& measured, const std::string& base,
                  const std::string& target) const {
    PrintLine(name, Ratio(measured, base), target);
  }

  // The median of measured/base over rounds registered by RegisterRounds: each round's pair ran
  // one right after the other, so a machine that drifts between rounds does not skew the figure.
  void PrintMedianRatio(const std::string& name, const std::string& measured,
                        const std::string& base, int rounds, const std::string& target) const {
    std::vector<double> ratios;
    for (int k = 1; k <= rounds; ++k) {
      const double r = Ratio(RoundName(measured, k), RoundName(base, k));
      if (r > 0) ratios.push_back(r);
    }
    PrintLine(name, ratios, target);
  }

  // A figure the program measured itself (a count, seconds, MiB), printed as it is: 0 is a
  // value here, not a figure that could not be measured. One value is its own least and greatest.
  static void PrintFigure(const std::string& name, double value, const std::string& target) {
    PrintFigure(name, std::vector<double>{value}, target);
  }
  // The same over the rounds that measured it.
  static void PrintFigure(const std::string& name, std::vector<double> values,
                          const std::string& target) {
    if (values.empty()) {
      std::cout << "ratio " << name << " - target " << target << " min - max -\n";
      return;
    }
    std::sort(values.begin(), values.end());
    std::cout << "ratio " << name << ' ' << Shown(Median(values)) << " target " << target << " min "
              << Shown(values.front()) << " max " << Shown(values.back()) << '\n';
  }

  static std::string RoundName(const std::string& benchmark, int round) {
    return benchmark + "/round:" + std::to_string(round);
  }

 private:
  // Counts as the whole numbers they are (2000000, not 2e+06), the rest to six digits.
  static std::string Shown(double value) {
    if (std::floor(value) == value && std::fabs(value) < 1e15)
      return std::to_string(static_cast<long long>(value));
    std::ostringstream out;
    out << value;
    return out.str();
  }

  static double Median(const std::vector<double>& sorted) {
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }

  // A value of 0 stands for a figure that could not be measured.
  static void PrintLine(const std::string& name, double value, const std::string& target) {
    PrintLine(name, value > 0 ? std::vector<double>{value} : std::vector<double>{}, target);
  }
  static void PrintLine(const std::string& name, const std::vector<double>& values,
                        const std::string& target) {
    PrintFigure(name, values, target);
  }

  double Ratio(const std::string& measured, const std::string& base) const {
    const auto m = seconds_.find(measured + "/real_time");
    const auto b = seconds_.find(base + "/real_time");
    if (m == seconds_.end() || b == seconds_.end() || b->second <= 0) return 0;
    return m->second / b->second;
  }

  std::map<std::string, double> seconds_;
};

using BenchFunction = std::function<void(benchmark::State&)>;

// Registers the benchmarks in turn, `rounds` times over, for PrintMedianRatio.
inline void RegisterRounds(const std::vector<std::pair<std::string, BenchFunction>>& in_turn,
                           int rounds) {
  for (int k = 1; k <= rounds; ++k)
    for (const auto& [name, run] : in_turn)
      benchmark::RegisterBenchmark(RatioCollector::RoundName(name, k).c_str(), run)->UseRealTime();
}

// Runs the benchmarks asked for on the command line over `shared`, which `world` points to
// meanwhile; their results stay in the collector for the ratio lines printed after.
template <class World>
void RunOver(World& shared, World*& world, RatioCollector& collector) {
  world = &shared;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  world = nullptr;
  std::cout.flush();
}

}  // namespace bench
