// The price engine's formulas against their floor: 100,000 different formula texts (two to six
// items, decimal commas, parentheses), each compiled and evaluated with its product's cost and
// item values, against muparser (set for the decimal comma) parsing and evaluating the same texts
// with the same values. The program also runs the engine against compiled C++ of a fixed set of
// formulas (FormulaEvalBench).
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <array>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/pricing/FormulaEvalBench.h"
#include "bench/support/RatioReport.h"
#include "pricing/FormulaEvaluator.h"

namespace {

constexpr int kFormulas = 100000;
constexpr int kRounds = 3;
constexpr int kEvalRounds = 9;  // short runs: more rounds for a steady median
constexpr std::array<const char*, 8> kItems = {"MO", "FR", "IM", "EM", "ML", "DC", "CO", "TX"};

// One product: its formula, cost and the value of each item (every item of the catalogue, so that
// any formula evaluates).
struct Product {
  std::string formula;
  double cost = 0;
  std::array<double, kItems.size()> values{};
};

// A number with a decimal comma, different for every product: the texts are all distinct.
std::string number(std::mt19937& rng, int product) {
  return std::to_string(1 + rng() % 9) + "," + std::to_string(product);
}

std::vector<Product> make_products() {
  std::mt19937 rng(12201003);
  std::vector<Product> products(kFormulas);
  for (int i = 0; i < kFormulas; ++i) {
    Product& p = products[static_cast<std::size_t>(i)];
    const int items = 2 + i % 5;  // two to six
    std::string text = "(PC+" + std::string(kItems[rng() % kItems.size()]) + ")*" + number(rng, i);
    for (int k = 1; k < items; ++k) {
      const char* item = kItems[(i + k * 3) % kItems.size()];
      switch (rng() % 4) {
        case 0: text += "+" + std::string(item); break;
        case 1: text += "-" + std::string(item) + "/" + number(rng, i); break;
        case 2: text = "(" + text + "+" + item + ")*1,05"; break;
        default: text += "+(" + std::string(item) + "-PC/4)*0,5"; break;
      }
    }
    p.formula = text;
    p.cost = 10 + i % 991;
    for (std::size_t s = 0; s < kItems.size(); ++s) p.values[s] = p.cost * (1 + (i + s) % 17) / 100.0;
  }
  return products;
}

const std::vector<Product>& products() {
  static const std::vector<Product> all = make_products();
  return all;
}

void BM_CompileAndEvaluate(benchmark::State& state) {
  pricing::ItemSlots slots;
  for (const char* item : kItems) slots.Add(item);
  pricing::CompiledFormula formula;
  for (auto _ : state) {
    double sum = 0;
    for (const Product& p : products()) {
      formula.Compile(p.formula, &slots);
      sum += formula.Evaluate(p.cost, p.values).value;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The floor: muparser parsing each text and evaluating it once with the product's values.
void BM_MuParser(benchmark::State& state) {
  mu::Parser parser;
  parser.SetDecSep(',');
  parser.SetArgSep(';');
  parser.SetThousandsSep(0);
  double cost = 0;
  std::array<double, kItems.size()> values{};
  parser.DefineVar("PC", &cost);
  for (std::size_t s = 0; s < kItems.size(); ++s) parser.DefineVar(kItems[s], &values[s]);
  for (auto _ : state) {
    double sum = 0;
    for (const Product& p : products()) {
      cost = p.cost;
      values = p.values;
      parser.SetExpr(p.formula);
      sum += parser.Eval();
    }
    benchmark::DoNotOptimize(sum);
  }
}

// Both read the texts alike: the same values before any time is taken.
bool same_values() {
  pricing::ItemSlots slots;
  for (const char* item : kItems) slots.Add(item);
  pricing::CompiledFormula formula;
  mu::Parser parser;
  parser.SetDecSep(',');
  parser.SetArgSep(';');
  double cost = 0;
  std::array<double, kItems.size()> values{};
  parser.DefineVar("PC", &cost);
  for (std::size_t s = 0; s < kItems.size(); ++s) parser.DefineVar(kItems[s], &values[s]);
  for (std::size_t i = 0; i < products().size(); i += 997) {
    const Product& p = products()[i];
    if (!formula.Compile(p.formula, &slots)) {
      std::cerr << p.formula << ": " << formula.Error() << "\n";
      return false;
    }
    cost = p.cost;
    values = p.values;
    parser.SetExpr(p.formula);
    const double ours = formula.Evaluate(p.cost, p.values).value;
    const double theirs = parser.Eval();
    if (std::fabs(ours - theirs) > 1e-9 * std::fabs(theirs)) {
      std::cerr << p.formula << ": " << ours << " against " << theirs << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!same_values()) {
    std::cerr << "the engine and muparser disagree\n";
    return 1;
  }
  if (!bench::EvalMatchesCompiled()) {
    std::cerr << "the engine and the compiled formulas disagree\n";
    return 1;
  }
  bench::RegisterRounds({{"BM_CompileAndEvaluate", BM_CompileAndEvaluate}, {"BM_MuParser", BM_MuParser}},
                        kRounds);
  bench::RegisterEvalVsCompiled(kEvalRounds);
  bench::RatioCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  std::cout.flush();
  collector.PrintMedianRatio("formula_eval_distinct", "BM_CompileAndEvaluate", "BM_MuParser", kRounds,
                             "0.02");
  bench::PrintEvalVsCompiled(collector, kEvalRounds);
  return 0;
}
