// The formula engine against its floor, compiled C++: a fixed set of formulas of the shapes the
// run meets (the cost and two to six items, decimal commas, parentheses), each also written as a
// C++ function doing the same operations in the same order and giving the same results (kind and
// value), evaluated over many products with varying costs and item values.
//
// Two figures: the evaluation alone, with the item values already by slot; and the evaluation
// with the look-up per product from the product's composition (each item's slot and percentage
// of the cost) to the values the formula reads: the run's look-up for the engine, the same done
// plainly for the compiled formulas.
#include "bench/pricing/FormulaEvalBench.h"

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "pricing/FormulaEvaluator.h"

namespace bench {
namespace {

// The catalogue: each abbreviation's slot is its place here.
constexpr std::array<const char*, 8> kItems = {"MO", "FR", "IM", "EM", "ML", "DC", "CO", "TX"};
enum Slot { MO, FR, IM, EM, ML, DC, CO, TX };

using pricing::FormulaValue;
using Kind = pricing::FormulaResult::Kind;
using Compiled = FormulaValue (*)(double pc, const double* v);

struct Formula {
  const char* text;
  Compiled compiled;    // the same operations in the same order, the same results
  std::uint32_t needs;  // the slots it reads, one bit each
};

constexpr std::uint32_t bits(std::initializer_list<Slot> slots) {
  std::uint32_t out = 0;
  for (const Slot s : slots) out |= 1u << s;
  return out;
}

// What the compiled formulas share with the engine: an item the product lacks (NaN) makes the
// formula invalid for it before anything else; then a zero divisor, or a result that is no
// number, is a division by zero.
constexpr FormulaValue kLacksItem{Kind::Invalid, 0};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr FormulaValue kZeroDivisor{Kind::DivisionByZero, 0};

bool lacks(std::initializer_list<double> values) {
  for (const double v : values) {
    if (std::isnan(v)) return true;
  }
  return false;
}

FormulaValue result(double value) {
  return {std::isfinite(value) ? Kind::Ok : Kind::DivisionByZero, value};
}

// C++ reads + - * / with the formulas' precedence and left to right, so each function is its
// text with the decimal commas written as points, after the checks of its items and of the
// divisors that are not constants.
const std::array<Formula, 14> kFormulas = {{
    {"PC+MO+FR",
     [](double pc, const double* v) {
       if (lacks({v[MO], v[FR]})) return kLacksItem;
       return result(pc + v[MO] + v[FR]);
     },
     bits({MO, FR})},
    {"PC+IM-DC",
     [](double pc, const double* v) {
       if (lacks({v[IM], v[DC]})) return kLacksItem;
       return result(pc + v[IM] - v[DC]);
     },
     bits({IM, DC})},
    {"(PC+MO)*1,05+FR",
     [](double pc, const double* v) {
       if (lacks({v[MO], v[FR]})) return kLacksItem;
       return result((pc + v[MO]) * 1.05 + v[FR]);
     },
     bits({MO, FR})},
    {"PC*1,2+MO-FR/2,5",
     [](double pc, const double* v) {
       if (lacks({v[MO], v[FR]})) return kLacksItem;
       return result(pc * 1.2 + v[MO] - v[FR] / 2.5);
     },
     bits({MO, FR})},
    {"(PC+MO+FR)*1,1-DC+EM",
     [](double pc, const double* v) {
       if (lacks({v[MO], v[FR], v[DC], v[EM]})) return kLacksItem;
       return result((pc + v[MO] + v[FR]) * 1.1 - v[DC] + v[EM]);
     },
     bits({MO, FR, DC, EM})},
    {"((PC+EM)*1,05+ML)*0,95-DC/2",
     [](double pc, const double* v) {
       if (lacks({v[EM], v[ML], v[DC]})) return kLacksItem;
       return result(((pc + v[EM]) * 1.05 + v[ML]) * 0.95 - v[DC] / 2.0);
     },
     bits({EM, ML, DC})},
    {"(PC+MO)*1,35+(FR-PC/4)*0,5+IM-EM/3,5",
     [](double pc, const double* v) {
       if (lacks({v[MO], v[FR], v[IM], v[EM]})) return kLacksItem;
       return result((pc + v[MO]) * 1.35 + (v[FR] - pc / 4.0) * 0.5 + v[IM] - v[EM] / 3.5);
     },
     bits({MO, FR, IM, EM})},
    {"PC/(1-ML/PC)+FR",
     [](double pc, const double* v) {
       if (lacks({v[ML], v[FR]})) return kLacksItem;
       if (pc == 0) return kZeroDivisor;
       const double divisor = 1.0 - v[ML] / pc;
       if (divisor == 0) return kZeroDivisor;
       return result(pc / divisor + v[FR]);
     },
     bits({ML, FR})},
    {"(PC+MO+FR+IM)*1,08+EM-DC/1,5+(ML-PC/4)*0,5",
     [](double pc, const double* v) {
       if (lacks({v[MO], v[FR], v[IM], v[EM], v[DC], v[ML]})) return kLacksItem;
       return result((pc + v[MO] + v[FR] + v[IM]) * 1.08 + v[EM] - v[DC] / 1.5 + (v[ML] - pc / 4.0) * 0.5);
     },
     bits({MO, FR, IM, EM, DC, ML})},
    {"PC+MO*2-FR",
     [](double pc, const double* v) {
       if (lacks({v[MO], v[FR]})) return kLacksItem;
       return result(pc + v[MO] * 2.0 - v[FR]);
     },
     bits({MO, FR})},
    {"(PC+CO+TX)*1,18+MO",
     [](double pc, const double* v) {
       if (lacks({v[CO], v[TX], v[MO]})) return kLacksItem;
       return result((pc + v[CO] + v[TX]) * 1.18 + v[MO]);
     },
     bits({CO, TX, MO})},
    {"PC*(1+ML/PC)-DC+FR*0,5",
     [](double pc, const double* v) {
       if (lacks({v[ML], v[DC], v[FR]})) return kLacksItem;
       if (pc == 0) return kZeroDivisor;
       return result(pc * (1.0 + v[ML] / pc) - v[DC] + v[FR] * 0.5);
     },
     bits({ML, DC, FR})},
    {"(PC + MO + FR + IM + EM + TX) * (1 + 0,18) - DC",
     [](double pc, const double* v) {
       if (lacks({v[MO], v[FR], v[IM], v[EM], v[TX], v[DC]})) return kLacksItem;
       return result((pc + v[MO] + v[FR] + v[IM] + v[EM] + v[TX]) * (1.0 + 0.18) - v[DC]);
     },
     bits({MO, FR, IM, EM, TX, DC})},
    {"PC*1,5*1,2+DC-MO",
     [](double pc, const double* v) {
       if (lacks({v[DC], v[MO]})) return kLacksItem;
       return result(pc * 1.5 * 1.2 + v[DC] - v[MO]);
     },
     bits({DC, MO})},
}};

constexpr int kProducts = 8192;

// One product as the run has it: its cost, its formula, and its composition (the items it has, in
// code order, each with its percentage of the cost), also as values by slot (NaN where it has
// none) for the evaluation alone.
struct Product {
  int formula = 0;
  double cost = 0;
  std::uint32_t items_at = 0, items_size = 0;
  std::array<double, kItems.size()> values{};
};

struct World {
  std::vector<Product> products;
  std::vector<std::pair<int, double>> items;  // the compositions, one after the other

  std::span<const std::pair<int, double>> Composition(const Product& p) const {
    return {items.data() + p.items_at, p.items_size};
  }
};

// Products in runs of one formula, as a product tree's groups often share theirs; each has the
// items its formula reads and now and then one more.
World make_world() {
  std::mt19937 rng(20031202);
  World world;
  world.products.resize(kProducts);
  int formula = 0;
  int run = 0;
  for (int i = 0; i < kProducts; ++i) {
    if (run-- == 0) {
      formula = static_cast<int>(rng() % kFormulas.size());
      run = static_cast<int>(rng() % 16);
    }
    Product& p = world.products[static_cast<std::size_t>(i)];
    p.formula = formula;
    p.cost = 10 + static_cast<double>(rng() % 99000) / 100;
    const std::uint32_t has = kFormulas[static_cast<std::size_t>(formula)].needs |
                              (rng() % 3 == 0 ? 1u << (rng() % kItems.size()) : 0u);
    p.items_at = static_cast<std::uint32_t>(world.items.size());
    p.values.fill(kNaN);
    for (int slot = 0; slot < static_cast<int>(kItems.size()); ++slot) {
      if ((has >> slot & 1u) == 0) continue;
      const double percent = 1 + static_cast<double>(rng() % 2900) / 100;
      world.items.emplace_back(slot, percent);
      p.values[static_cast<std::size_t>(slot)] = p.cost * percent / 100.0;
    }
    p.items_size = static_cast<std::uint32_t>(world.items.size()) - p.items_at;
  }
  return world;
}

const World& world() {
  static const World all = make_world();
  return all;
}

// The engine's programs, compiled once as the run compiles each distinct text once.
const std::vector<pricing::CompiledFormula>& programs() {
  static const std::vector<pricing::CompiledFormula> all = [] {
    pricing::ItemSlots slots;
    for (const char* item : kItems) slots.Add(item);
    std::vector<pricing::CompiledFormula> out(kFormulas.size());
    for (std::size_t f = 0; f < kFormulas.size(); ++f) out[f].Compile(kFormulas[f].text, &slots);
    return out;
  }();
  return all;
}

using Results = std::vector<FormulaValue>;

// ---- the four loops, each writing every product's result ------------------------------------

void eval_alone(Results& out) {
  const auto& formulas = programs();
  const auto& products = world().products;
  for (std::size_t i = 0; i < products.size(); ++i) {
    const Product& p = products[i];
    out[i] = formulas[static_cast<std::size_t>(p.formula)].Value(p.cost, p.values);
  }
}

void compiled_alone(Results& out) {
  const auto& products = world().products;
  for (std::size_t i = 0; i < products.size(); ++i) {
    const Product& p = products[i];
    out[i] = kFormulas[static_cast<std::size_t>(p.formula)].compiled(p.cost, p.values.data());
  }
}

// The look-up as the run does it: each item of the composition written at its slot, the
// formula evaluated over the slots, the slots cleared (NaN: no item) for the next product.
void eval_with_lookup(Results& out) {
  const auto& formulas = programs();
  const World& w = world();
  std::vector<double> values(kItems.size(), kNaN);
  for (std::size_t i = 0; i < w.products.size(); ++i) {
    const Product& p = w.products[i];
    const auto composition = w.Composition(p);
    for (const auto& [slot, percent] : composition) {
      if (slot >= 0) values[static_cast<std::size_t>(slot)] = p.cost * percent / 100.0;
    }
    out[i] = formulas[static_cast<std::size_t>(p.formula)].Value(p.cost, values);
    for (const auto& item : composition) {
      if (item.first >= 0) values[static_cast<std::size_t>(item.first)] = kNaN;
    }
  }
}

// The same look-up done plainly: the values written at their slots with a bit for each, the
// formula's bits checked, the function called; nothing to clear.
void compiled_with_lookup(Results& out) {
  const World& w = world();
  std::array<double, kItems.size()> values{};
  for (std::size_t i = 0; i < w.products.size(); ++i) {
    const Product& p = w.products[i];
    std::uint32_t has = 0;
    for (const auto& [slot, percent] : w.Composition(p)) {
      values[static_cast<std::size_t>(slot)] = p.cost * percent / 100.0;
      has |= 1u << slot;
    }
    const Formula& f = kFormulas[static_cast<std::size_t>(p.formula)];
    out[i] = (has & f.needs) == f.needs ? f.compiled(p.cost, values.data()) : kLacksItem;
  }
}

template <void (*Loop)(Results&)>
void run(benchmark::State& state) {
  Results out(kProducts);
  for (auto _ : state) {
    Loop(out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kProducts);
}

bool same(const FormulaValue& a, const FormulaValue& b) {
  return a.kind == b.kind && std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
}

std::ostream& operator<<(std::ostream& out, const FormulaValue& v) {
  return out << "kind " << static_cast<int>(v.kind) << " value " << v.value;
}

bool same_results(const Results& a, const Results& b, const char* what) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (same(a[i], b[i])) continue;
    const Product& p = world().products[i];
    std::cerr.precision(17);
    std::cerr << what << ": product " << i << ", " << kFormulas[static_cast<std::size_t>(p.formula)].text
              << " with cost " << p.cost << ": " << a[i] << " against " << b[i] << "\n";
    return false;
  }
  return true;
}

// The failures alike too: every formula with an item missing, a cost of zero, no cost, values
// too large.
bool same_failures() {
  for (std::size_t f = 0; f < kFormulas.size(); ++f) {
    for (const double cost : {0.0, -0.0, kNaN, 1e308, 250.0}) {
      for (std::size_t lacking = 0; lacking <= kItems.size(); ++lacking) {
        std::array<double, kItems.size()> values;
        values.fill(cost == 250.0 ? 1e308 : 12.5);
        if (lacking < kItems.size()) values[lacking] = kNaN;
        const FormulaValue engine = programs()[f].Value(cost, values);
        const FormulaValue floor = kFormulas[f].compiled(cost, values.data());
        if (!same(engine, floor)) {
          std::cerr << kFormulas[f].text << " with cost " << cost << ", slot " << lacking
                    << " missing: " << engine << " against " << floor << "\n";
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool EvalMatchesCompiled() {
  for (std::size_t f = 0; f < kFormulas.size(); ++f) {
    if (!programs()[f].Valid()) {
      std::cerr << kFormulas[f].text << ": " << programs()[f].Error() << "\n";
      return false;
    }
  }
  Results engine(kProducts), floor(kProducts);
  eval_alone(engine);
  compiled_alone(floor);
  if (!same_results(engine, floor, "evaluation alone")) return false;
  // With the look-up every product has its price, the same as without it.
  Results engine_lookup(kProducts), floor_lookup(kProducts);
  eval_with_lookup(engine_lookup);
  compiled_with_lookup(floor_lookup);
  return same_results(engine_lookup, floor_lookup, "with the look-up") &&
         same_results(engine_lookup, floor, "with the look-up against alone") && same_failures();
}

void RegisterEvalVsCompiled(int rounds) {
  RegisterRounds({{"BM_EvalAlone", run<eval_alone>},
                  {"BM_CompiledAlone", run<compiled_alone>},
                  {"BM_EvalWithLookup", run<eval_with_lookup>},
                  {"BM_CompiledWithLookup", run<compiled_with_lookup>}},
                 rounds);
}

void PrintEvalVsCompiled(const RatioCollector& collector, int rounds) {
  collector.PrintMedianRatio("formula_eval_vs_compiled", "BM_EvalAlone", "BM_CompiledAlone", rounds,
                             "2.5");
  collector.PrintMedianRatio("formula_eval_lookup_vs_compiled", "BM_EvalWithLookup",
                             "BM_CompiledWithLookup", rounds, "4");
}

}  // namespace bench
