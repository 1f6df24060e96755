#!/usr/bin/env bash
# Builds the engine benchmark and the catalogue tool in Release in their own build folder and runs
# the benchmark with the tool. Arguments go to jet_bench, e.g. --games 200 for a quick look.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
  -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j2 --target jet_bench gamebox-catalog
exec "$build/bench/jet_bench" --tool "$build/src/tools/gamebox-catalog" "$@"
