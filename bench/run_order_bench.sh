#!/usr/bin/env bash
# Builds the order benchmark in Release in its own build folder and runs it: the time each of the
# list's orders takes to show in the main window, for 50,000 games with Chinese titles.
# Arguments go to order_bench, e.g. --games 10000 or --runs 9.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
  -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j2 --target order_bench
exec "$build/bench/order_bench" "$@"
