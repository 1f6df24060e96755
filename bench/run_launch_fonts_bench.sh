#!/usr/bin/env bash
# Builds the launch benchmark in Release and runs it twice on the sample collection, whose games
# draw their Chinese text in the computer's fonts: once with the player as it is, and once with a
# copy of the player that leaves device text to Ruffle's own Latin font (no computer fonts), to
# show what drawing with the computer's fonts costs: first and later launches, and memory after
# them. Arguments go to launch_bench (default --launches 10). BENCH_BUILD_DIR picks another build
# folder than build-bench.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${BENCH_BUILD_DIR:-$here/build-bench}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
  -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
cmake --build "$build" -j2 --target launch_bench program_folder

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$build/program" "$scratch/without-fonts"
player="$scratch/without-fonts/player/ruffle_config.js"
grep -q 'deviceFontRenderer: "canvas"' "$player"
sed -i 's/deviceFontRenderer: "canvas"/deviceFontRenderer: "embedded"/' "$player"

# Without a display the offscreen platform serves.
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--launches 10)
echo "== with the computer's fonts (the player as built)"
"$build/bench/launch_bench" --dir "$build/program" "${args[@]}"
echo
echo "== without them (Ruffle's own Latin font for device text)"
"$build/bench/launch_bench" --dir "$scratch/without-fonts" "${args[@]}"
