#!/usr/bin/env bash
# Builds the program folder with the sample collection and starts the player.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF -DGAMEBOX_BENCH=OFF >/dev/null
# The default build includes the target program_folder: build/release/program holds the player
# `gamebox` beside data.xyx (the sample games, compiled from samples/games and catalogued by
# gamebox-catalog), config.dat, skin.skn and blk.bmp from samples/. The player finds them in its
# own folder.
cmake --build "$build" -j"$(nproc)"

program="$build/program"
"$build/src/tools/gamebox-catalog" list "$program/data.xyx"

# The web engine's sandbox cannot run as root.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$program/gamebox"
