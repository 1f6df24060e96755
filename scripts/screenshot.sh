#!/usr/bin/env bash
# Takes the README's screenshots: starts the program folder of a build on a virtual display with
# a window manager, saves the main window with the game list (OUT-list.png), launches the first
# game, plays it a little and saves the main window again (OUT.png).
#
#   scripts/screenshot.sh [PROGRAM_DIR] [OUT.png]     (defaults: build/release/program, docs/screenshot.png)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/xvfb/display.sh
source "$here/tests/xvfb/display.sh"

if [ "${1:-}" != --inside ]; then
  program_dir=${1:-$here/build/release/program}
  out=${2:-$here/docs/screenshot.png}
  need_tools xvfb-run openbox xdotool import
  [ -x "$program_dir/gamebox" ] || { echo "no program in $program_dir: run scripts/run.sh or build the program_folder target" >&2; exit 1; }
  mkdir -p "$(dirname "$out")"
  run_on_display 1280x1024x24 "$(cd "$program_dir" && pwd)" \
    "$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
fi
give_back_start_lock
program_dir=$2
out=$3

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$home"' EXIT
home=$(mktemp -d)

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 10 xdotool search --classname '^openbox_' >/dev/null

# A user's first run: no saved games, no settings of an earlier one.
export XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config"
unset QT_QPA_PLATFORM
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
"$program_dir/gamebox" >"$home/program.log" 2>&1 &
pids+=($!)

main_window() { xdotool search --onlyvisible --name ' V1\.0$' 2>/dev/null | head -n1; }
main_window_shown() { [ -n "$(main_window)" ]; }
wait_for 60 main_window_shown || { echo "the main window did not show" >&2; cat "$home/program.log" >&2; exit 1; }
window=$(main_window)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"

list_out="${out%.png}-list.png"
import -window "$window" "$list_out"
echo "screenshot: $list_out"
# The first thumbnail of the list; a click launches its game beside its instructions.
xdotool mousemove $((X + ${GAME_X:-80})) $((Y + ${GAME_Y:-150})) click 1
# The game's area is black until the movie shows its first picture, which a slow machine (or a
# sanitizer build) takes a while to reach.
game_shown() {
  local spread
  spread=$(import -window "$window" -crop 400x300+40+130 +repage -colorspace gray \
    -format '%[fx:standard_deviation]' info:- 2>/dev/null) || return 1
  awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }'
}
sleep 2
wait_for 60 game_shown || { echo "the game did not show" >&2; cat "$home/program.log" >&2; exit 1; }
sleep 2
# Into the game: a click starts a round; a few keys play it.
xdotool mousemove $((X + ${PLAY_X:-300})) $((Y + ${PLAY_Y:-300})) click 1
for key in Right Right Down Down Left; do
  sleep 0.4
  xdotool key "$key"
done
sleep 1
import -window "$window" "$out"
echo "screenshot: $out (${WIDTH}x${HEIGHT})"
