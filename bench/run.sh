#!/usr/bin/env bash
# Builds the benchmarks in Release into build/bench and runs every bench program, or only the
# ones named (e.g. bench/run.sh bench_platform). Each prints its ratio lines last:
#   ratio NAME MEDIAN target TARGET min MIN max MAX
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPED_BUILD_BENCH=ON -DPED_BUILD_TESTS=OFF -DPED_BUILD_GUI=OFF >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cmake --build "$build" --target help | grep -o '^bench_[A-Za-z0-9_]*' | sort -u)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "No benchmark programs." >&2
  exit 1
fi
# Two processors are left to the rest of the machine (an editor, a desktop, other builds);
# PED_BENCH_JOBS sets the count instead.
jobs=${PED_BENCH_JOBS:-$(( $(nproc) - 2 ))}
[ "$jobs" -ge 1 ] || jobs=1
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# The PostgreSQL benchmarks get a throw-away cluster of their own, stopped on the way out.
if printf '%s\n' "${targets[@]}" | grep -qx bench_postgresql; then
  source scripts/deps.sh
  source scripts/pgcluster.sh
  ped_ensure_packages
  trap ped_pg_stop EXIT
  trap 'exit 130' INT TERM
  ped_pg_start
fi

status=0
for t in "${targets[@]}"; do
  exe=$(find "$build/bench" -type f -name "$t" -perm -u+x | head -1)
  if [ -z "$exe" ]; then
    echo "$t: not built" >&2
    status=1
    continue
  fi
  echo "== $t"
  "$exe" || status=1
done
exit $status
