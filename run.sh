#!/usr/bin/env bash
# Builds the module, the server and the shell.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ped_ensure_packages
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPED_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
echo "Built into build/release. The shell does not exist yet."
