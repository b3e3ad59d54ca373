#!/usr/bin/env bash
# Builds everything with warnings as errors and sanitizers, then runs all tests: once on SQLite,
# then the suites that use a database (label "database") again on a PostgreSQL cluster of their
# own, started here and stopped on the way out.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/pgcluster.sh
ped_ensure_packages
# The first run is the SQLite one, whatever the caller's environment says.
unset PED_TEST_PG_URL
trap ped_pg_stop EXIT
trap 'exit 130' INT TERM

jobs=$(nproc)
build=build/test

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DPED_WERROR=ON -DPED_SANITIZE=ON -DPED_BUILD_TESTS=ON -DPED_BUILD_GUI=ON >/dev/null
cmake --build "$build" -j "$jobs"

# The packet decoder fuzzer needs clang's libFuzzer: its own build folder.
CXX=clang++ cmake -S . -B build/fuzz -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DPED_BUILD_FUZZ=ON -DPED_BUILD_TESTS=OFF -DPED_BUILD_GUI=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_packet

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
set +e
ctest --test-dir "$build" --output-on-failure -j "$jobs"
status=$?
set -e

echo "Running the database suites on PostgreSQL"
ped_pg_start
set +e
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L database
pg_status=$?
set -e
ped_pg_stop

fuzz_status=0
for f in build/fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "Running $name for a bounded number of runs"
  if ! "$f" -runs=20000 -max_len=65536 "$work" >"build/fuzz/$name.log" 2>&1; then
    echo "$name FAILED, see build/fuzz/$name.log"
    tail -30 "build/fuzz/$name.log"
    fuzz_status=1
  fi
  rm -rf "$work"
done

# The Debian packages, built as an office gets them (Release) and checked: what they hold,
# their scripts and units, and their server answering a login from its unpacked files.
# Installing them into a clean Debian root is tests/packaging/clean_root.sh, run by hand.
# The benchmarks are built there too (not run: bench/run.sh does), so that none falls behind.
echo "Building and checking the Debian packages"
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPED_BUILD_TESTS=OFF -DPED_BUILD_GUI=ON -DPED_BUILD_BENCH=ON >/dev/null
cmake --build build/package -j "$jobs"
rm -f build/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
set +e
tests/packaging/check_packages.sh build/package
package_status=$?
set -e

if [ $status -ne 0 ] || [ $pg_status -ne 0 ] || [ $fuzz_status -ne 0 ] || [ $package_status -ne 0 ]; then
  exit 1
fi
