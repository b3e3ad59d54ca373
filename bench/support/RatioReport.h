#pragma once
// What every benchmark program prints last: one "ratio NAME VALUE target TARGET" line a figure.

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Keeps the real time per iteration of each benchmark while printing the usual table.
class RatioCollector : public benchmark::ConsoleReporter {
 public:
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
    const auto m = seconds_.find(measured + "/real_time");
    const auto b = seconds_.find(base + "/real_time");
    std::cout << "ratio " << name << ' ';
    if (m == seconds_.end() || b == seconds_.end() || b->second <= 0)
      std::cout << '-';
    else
      std::cout << m->second / b->second;
    std::cout << " target " << target << '\n';
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace bench
