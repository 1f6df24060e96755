#!/usr/bin/env bash
# Builds the gamepad benchmark in Release and runs it on the sample collection: the time from a
# pad button's change to the key reaching the game (in Qt, and on the player's page), from a d-pad
# press to the list's move, and the list's processor time with and without a pad. Arguments go
# to pad_bench (default --presses 50). BENCH_BUILD_DIR picks another build folder than
# build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${BENCH_BUILD_DIR:-$here/build-bench}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
  -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j2 --target pad_bench program_folder
# Without a display the offscreen platform serves.
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$build/bench/pad_bench" "$@"
