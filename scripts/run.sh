#!/usr/bin/env bash
# Builds the program folder with the sample collection and runs it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF -DGAMEBOX_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

# The program folder: the catalogue built from the sample sources.
program="$build/program"
samples="$build/sample-games"
mkdir -p "$program"
python3 samples/make_placeholder_games.py "$samples" --count 20
"$build/src/tools/gamebox-catalog" create --manifest "$samples/manifest.json" --out "$program/data.xyx"

"$build/src/tools/gamebox-catalog" list "$program/data.xyx"
