#!/usr/bin/env bash
# Builds the search benchmark in Release in its own build folder and runs it: the search index's
# cost at start-up and in memory, and the time of one key press, for 10,000 Chinese titles.
# Arguments go to search_bench, e.g. --games 2000 or --runs 9.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
  -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j2 --target search_bench
exec "$build/bench/search_bench" "$@"
