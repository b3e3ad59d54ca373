#pragma once
// The formula engine against compiled C++ of the same formulas, evaluated over many products:
// the entry points the bench_pricing program calls.

#include "bench/support/RatioReport.h"

namespace bench {

// True when the engine and the compiled C++ give bit-identical results on every product.
bool EvalMatchesCompiled();

// Registers the engine and compiled C++, each with and without the look-up of the item values.
void RegisterEvalVsCompiled(int rounds);

// The two ratio lines: evaluation alone, and with the look-up of the item values.
void PrintEvalVsCompiled(const RatioCollector& collector, int rounds);

}  // namespace bench
