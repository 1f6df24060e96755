#!/usr/bin/env bash
# Builds the start-up benchmark in Release in its own build folder and runs it: time from process
# start to the game list on screen and peak memory for generated collections, beside libjpeg's
# decode time for the same thumbnails. Arguments go to startup_bench, e.g. --quick or --runs 5.
#
# December 2026, 2-core machine, --quick --runs 5: 20 games 0.399 s before, 0.153 s after the
# banner stopped starting the web engine before the list's first paint (Qt's web view makes its
# page when it is shown, and the web engine with it: ~250 ms of Chromium's start on the way to
# the list; strace shows the web engine's files read before config.dat is opened).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
  -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j2 --target startup_bench
exec "$build/bench/startup_bench" "$@"
