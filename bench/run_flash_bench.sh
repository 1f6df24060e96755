#!/usr/bin/env bash
# Builds the Flash control benchmark in Release and runs it: time from setting a movie to its first
# frame (first game of a run, later games) and memory of the program and its web processes over
# the launches. Arguments go to flash_bench, e.g. --launches 30. BENCH_BUILD_DIR picks another
# build folder than build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${BENCH_BUILD_DIR:-$here/build-bench}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
  -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j2 --target flash_bench
exec "$build/bench/flash_bench" "$@"
