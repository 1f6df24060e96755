#!/usr/bin/env bash
# End to end on a virtual display with a window manager: starts the program folder's player, waits
# for its main window, checks the caption ("<catalogue title> V1.0") and that the splash has gone,
# saves a screenshot, closes the window as a user would (Alt+F4) and checks that the program ends.
# Builds nothing: the program folder comes from the build's program_folder target.
#
#   run_program_test.sh PROGRAM_DIR CATALOG_TOOL OUT_DIR
set -euo pipefail
# A step that fails says which one, so that a failed run can be told apart from a failed test.
trap 'echo "FAIL: $0 line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
# shellcheck source=display.sh
source "$(dirname "$0")/display.sh"

if [ "${1:-}" != --inside ]; then
  [ $# -eq 3 ] || { echo "usage: $0 PROGRAM_DIR CATALOG_TOOL OUT_DIR" >&2; exit 2; }
  need_tools xvfb-run openbox xdotool import convert
  run_on_display 1280x1024x24 "$@"
fi
give_back_start_lock
shift
program_dir=$(cd "$1" && pwd)
catalog_tool=$2
out_dir=$3
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
log="$out_dir/program.log"
screenshot="$out_dir/program_window.png"
rm -f "$log" "$screenshot"

for file in gamebox data.xyx config.dat skin.skn blk.bmp; do
  [ -e "$program_dir/$file" ] || { echo "FAIL: $program_dir/$file is missing (build the program_folder target)"; exit 1; }
done
title=$("$catalog_tool" list "$program_dir/data.xyx" | sed -n 1p)
caption="$title V1.0"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Openbox makes its own windows (class OPENBOX_...) once it manages the display.
openbox --sm-disable >"$out_dir/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 xdotool search --classname '^openbox_' >/dev/null || { echo "FAIL: openbox did not start"; exit 1; }

# The program's state stays in the test's folder, not in the user's home.
export XDG_DATA_HOME="$out_dir/home/data" XDG_CACHE_HOME="$out_dir/home/cache"
unset QT_QPA_PLATFORM
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
"$program_dir/gamebox" >"$log" 2>&1 &
program=$!
pids+=($program)

pattern="^$(printf '%s' "$caption" | sed 's/[][\.*^$(){}?+|/]/\\&/g')\$"
find_main_window() { xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1; }
# Keeps the window found: the window manager may have it out of view for a moment while it frames it.
main_window_shown() { window=$(find_main_window) && [ -n "$window" ]; }
if ! wait_for 60 main_window_shown; then
  echo "FAIL: no window named \"$caption\" within 60 s"
  kill -0 "$program" 2>/dev/null || echo "the program has ended"
  cat "$log"
  exit 1
fi
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
name=$(xdotool getwindowname "$window")
echo "main window $window: \"$name\""
[ "$name" = "$caption" ] || fail "caption \"$name\", expected \"$caption\""

# Start-up has finished when the main window shows: the splash must go with it (the window
# manager may take a moment to take it off the screen).
splash_gone() { ! xdotool search --onlyvisible --name '^FrmShow$' >/dev/null 2>&1; }
wait_for 5 splash_gone || fail "the splash is still on screen"

# Let the list and the banner settle, then keep a picture of the whole screen.
sleep 3
import -window root "$screenshot"
eval "$(xdotool getwindowgeometry --shell "$window")"
colours=$(convert "$screenshot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format '%k' info:)
echo "screenshot $screenshot: window ${WIDTH}x${HEIGHT} at $X,$Y, $colours colours"
[ "$colours" -gt 200 ] || fail "the window looks blank ($colours colours)"

# Closed as a user closes it; the program must end by itself.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key --clearmodifiers alt+F4
if ! wait_for 30 bash -c "! kill -0 $program 2>/dev/null"; then
  fail "the program did not end within 30 s of closing its window"
else
  status=0
  wait "$program" || status=$?
  [ $status -eq 0 ] || fail "the program ended with status $status"
fi
if [ $failures -ne 0 ]; then
  echo "--- program output"
  cat "$log"
  exit 1
fi
echo "PASS: caption, screenshot, and the program ended with status 0"
