#!/usr/bin/env bash
# Builds the start-up benchmark in Release in its own build folder and runs it: time from process
# start to the game list on screen and peak memory for generated collections, beside libjpeg's
# decode time for the same thumbnails. Arguments go to startup_bench, e.g. --quick or --runs 5.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
  -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j2 --target startup_bench
exec "$build/bench/startup_bench" "$@"
