#!/usr/bin/env bash
# What playing costs, the program beside Debian's Chromium, in one run on one virtual display
# (Xvfb with openbox, 1280x800 unless GAMEBOX_BENCH_SCREEN says otherwise): play_bench plays
# sample games docked and full screen (start screen, then playing) and prints the processor time
# of the program with its web processes and the frames shown against the movie's rate, the list
# left alone, and full screen's time to show; then chromium_play.py shows the same movies with
# the same player page (Ruffle build and configuration) in Chromium, in a window of the docked
# player's size and full screen, measured the same way. Builds play_bench in Release (folder
# build-bench, or BENCH_BUILD_DIR) and installs Chromium when it is missing.
#
#   bench/run_play_bench.sh [--seconds S] [--games TITLE,TITLE...]
#
# The titles are the catalogue's; their movies are found through the sample manifest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/xvfb/display.sh
source "$here/tests/xvfb/display.sh"

if [ "${1:-}" != --inside ]; then
  command -v chromium >/dev/null || {
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends chromium
  }
  need_tools xvfb-run openbox xdotool chromium python3
  build="${BENCH_BUILD_DIR:-$here/build-bench}"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
    -DGAMEBOX_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target play_bench program_folder
  export BENCH_BUILD="$build"
  run_on_display "${GAMEBOX_BENCH_SCREEN:-1280x800}x24" "$@"
fi
give_back_start_lock
shift

seconds=10
games="贪吃蛇,打砖块"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--games TITLE,TITLE...]" >&2; exit 2 ;;
  esac
done

openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill "$openbox_pid" 2>/dev/null || true' EXIT
wait_for 10 xdotool search --classname '^openbox_' >/dev/null
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
unset QT_QPA_PLATFORM

echo "== gamebox"
"$BENCH_BUILD/bench/play_bench" --seconds "$seconds" --games "$games" 2>/dev/null

echo
echo "== the same movies in $(chromium --version 2>/dev/null | head -1)"
manifest="$BENCH_BUILD/sample-games/manifest.json"
movies=()
IFS=, read -r -a titles <<<"$games"
for title in "${titles[@]}"; do
  path=$(python3 - "$manifest" "$title" <<'EOF'
import json, os, sys
manifest, title = sys.argv[1], sys.argv[2]
for game in json.load(open(manifest, encoding="utf-8"))["games"]:
    if game["title"] == title:
        print(os.path.join(os.path.dirname(manifest), game["swf"]))
EOF
  )
  [ -n "$path" ] || { echo "no movie for $title in $manifest" >&2; exit 1; }
  movies+=(--movie "$title=$path")
done
python3 "$here/bench/chromium_play.py" --player "$BENCH_BUILD/program/player" \
  --seconds "$seconds" "${movies[@]}"
