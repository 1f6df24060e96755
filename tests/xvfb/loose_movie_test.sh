#!/usr/bin/env bash
# Movies played from files of their own, as a user gives them: on the command line and dropped
# on the main window from another program through the X server's drag and drop (XDND: a drag
# source of the test's own, pressed, moved and let go with xdotool), on a virtual display with a
# window manager; checked by what the user sees (the screen's pixels, the status bar and the
# message boxes as a screen reader reads them through AT-SPI) and keeps (the files of the saves).
#
#   - `gamebox 小游戏.swf` (a movie that counts its starts in a save) plays it docked over the
#     collection's list, its status bar saying 当前游戏：小游戏; its save is kept under the movie's
#     bytes (the SHA-256 of the file), not among the collection's saves, and the collection's
#     recently played stays as it was;
#   - a dropped text file gets a message in Chinese, so do an address on the web and a folder that
#     is no collection; several files dropped, the first movie among them plays (an AVM1 one);
#   - with the temp folder emptied meanwhile, F11 plays it full screen (copied again), Esc docks it;
#   - `gamebox 假动画.swf` (a text file under a movie's name) starts the collection with a
#     message in Chinese over its list; `gamebox 说明.txt` is no collection nor movie: a message;
#   - the first movie, renamed and moved, dropped: it starts with its earlier save (counts 2).
#
#   loose_movie_test.sh PROGRAM_DIR CATALOG_TOOL START_COUNT_SWF DRAG_FILES OUT_DIR
set -euo pipefail
trap 'echo "FAIL: $0 line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=display.sh
source "$here/display.sh"

if [ "${1:-}" != --inside ]; then
  [ $# -eq 5 ] || { echo "usage: $0 PROGRAM_DIR CATALOG_TOOL START_COUNT_SWF DRAG_FILES OUT_DIR" >&2; exit 2; }
  need_tools xvfb-run openbox xdotool import convert sha256sum
  run_on_session_display 1280x1024x24 "$@"
fi
give_back_start_lock
shift
program_dir=$(cd "$1" && pwd)
catalog=$2
start_count=$3
drag_files=$4
out=$5
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

start_user_session loose "$out"
# Expects the error notice with a text that contains $1, then answers it with Return.
expect_error() {  # TEXT WHAT
  if wait_for 30 message_says 错误 "$1"; then
    echo "message for $2: $(accessible texts 错误 | tr '\n' ' ')"
    xdotool windowactivate --sync "$(find_window 错误)" >/dev/null 2>&1 || true
    xdotool key Return
    wait_for 10 window_gone 错误 || fail "the notice did not close on Return"
  else
    import -window root "$out/no-message.png"
    fail "$2: no notice saying \"$1\" (shown: $(accessible texts 错误 2>/dev/null | tr '\n' ' '))"
  fi
}
# The colour in the middle of the docked game, as "R G B".
game_colour() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  import -window root -crop "1x1+$((X + 320))+$((Y + 25 + 70 + 210))" +repage "$out/pixel.png"
  convert "$out/pixel.png" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
# The docked game shows colour R G B, give or take a little.
game_shows() {  # R G B
  local r g b
  read -r r g b <<<"$(game_colour)"
  [ $((r > $1 ? r - $1 : $1 - r)) -le 12 ] && [ $((g > $2 ? g - $2 : $2 - g)) -le 12 ] &&
    [ $((b > $3 ? b - $3 : $3 - b)) -le 12 ]
}
plays() {  # TITLE R G B
  wait_for 60 shown "当前游戏：$1" label || { fail "the status bar does not say 当前游戏：$1"; return; }
  if ! wait_for 60 game_shows "$2" "$3" "$4"; then
    import -window root "$out/not-playing-$1.png"
    fail "$1 does not show docked in its colour $2 $3 $4 but $(game_colour) (see $out/not-playing-$1.png)"
  fi
}
stop_program() {
  kill -TERM "$program"
  wait_for 30 bash -c "! kill -0 $program 2>/dev/null" || fail "the program did not end on SIGTERM"
}
# Drags the files from the test's drag source onto the middle of the main window and lets go.
drop_on_window() {  # FILE...
  "$drag_files" "$@" >"$out/drag.txt" 2>"$out/drag.log" &
  local source=$!
  pids+=($source)
  wait_for 15 window_shown 拖放来源 || { fail "the drag source did not show"; return; }
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$(find_window 拖放来源)")"
  local from_x=$((X + WIDTH / 2)) from_y=$((Y + HEIGHT / 2))
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  local to_x=$((X + 320)) to_y=$((Y + 25 + 70 + 210))
  xdotool mousemove "$from_x" "$from_y"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.3
  local step
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((from_x + (to_x - from_x) * step / 10)) $((from_y + (to_y - from_y) * step / 10))
    sleep 0.1
  done
  sleep 0.5
  xdotool mouseup 1
  wait_for 15 grep -q . "$out/drag.txt" || fail "the drag did not end"
  grep -qx dropped "$out/drag.txt" || fail "the window did not take the drop of $* ($(cat "$out/drag.txt" "$out/drag.log"))"
}
loose_saves() { compgen -G "$XDG_DATA_HOME/gamebox/movies/saves/*.json" >/dev/null; }

for file in gamebox data.xyx config.dat skin.skn blk.bmp; do
  [ -e "$program_dir/$file" ] || { echo "FAIL: $program_dir/$file is missing (build the program_folder target)"; exit 1; }
done
mkdir -p "$out/movies"
cp "$start_count" "$out/movies/小游戏.swf"
/usr/bin/python3 "$here/../app/make_test_movie.py" "$out/movies/橙色动画.swf" --background ff8000 >/dev/null
printf '这不是 Flash 动画，只是一段说明。\n' >"$out/movies/说明.txt"
cp "$out/movies/说明.txt" "$out/movies/假动画.swf"
identity=$(sha256sum "$out/movies/小游戏.swf" | cut -d' ' -f1)

start_desktop "$out"
caption="$("$catalog" list "$program_dir/data.xyx" | sed -n 1p) V1.0"
recent() { cat "$XDG_STATE_HOME"/gamebox/collections/*/recent.json 2>/dev/null || true; }

# --- A movie on the command line, with a Chinese name: it plays, its save is kept by its bytes.
start_program program.log "$out/movies/小游戏.swf"
plays 小游戏 40 128 64
wait_for 30 loose_saves || fail "the movie's save was not kept in $XDG_DATA_HOME/gamebox/movies/saves"
grep -lF "\"$identity\"" "$XDG_DATA_HOME"/gamebox/movies/saves/*.json >/dev/null 2>&1 ||
  fail "no save of the movie's SHA-256 $identity: $(cat "$XDG_DATA_HOME"/gamebox/movies/saves/*.json 2>&1)"
compgen -G "$XDG_DATA_HOME/gamebox/collections/*/saves/*" >/dev/null &&
  fail "the movie's save went among the collection's: $(ls "$XDG_DATA_HOME"/gamebox/collections/*/saves/)"
recent_before=$(recent)

# --- Dropped: a text file is refused with a message; of a text file and a movie, the movie plays.
drop_on_window "$out/movies/说明.txt"
expect_error "不是能播放的 Flash 动画" "a dropped text file"
drop_on_window "http://www.example.com/游戏.swf"
expect_error "不是本机上的文件" "a dropped web address"
drop_on_window "$out/movies"
expect_error "缺少 data.xyx" "a dropped folder that is no collection"
drop_on_window "$out/movies/说明.txt" "$out/movies/橙色动画.swf"
plays 橙色动画 255 128 0
rm -rf "$TMPDIR/gamebox-$(id -u)"
xdotool key F11
screen_orange() {
  import -window root -crop 1x1+640+512 +repage "$out/full.png"
  [ "$(convert "$out/full.png" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)" = "255 128 0" ]
}
wait_for 60 screen_orange || fail "F11 with the temp folder emptied did not play the movie full screen"
window_shown 错误 && fail "F11 with the temp folder emptied: $(accessible texts 错误 | tr '\n' ' ')"
compgen -G "$TMPDIR/gamebox-$(id -u)/run-*/*.swf" >/dev/null || fail "the movie was not copied again"
xdotool key Escape
wait_for 60 game_shows 255 128 0 || fail "Esc did not dock the movie again"
[ "$(recent)" = "$recent_before" ] || fail "the movies changed the collection's recently played: $(recent)"
window_shown "$caption" || fail "the main window is not the collection's"
stop_program

# --- Neither a collection nor a movie: the collection's error, which names both.
status=0
QT_QPA_PLATFORM=offscreen timeout 60 "$program_dir/gamebox" "$out/movies/说明.txt" >"$out/text.log" 2>&1 || status=$?
[ $status -eq 1 ] && grep -qF "Flash 动画" "$out/text.log" ||
  fail "a text file on the command line: status $status, $(cat "$out/text.log")"

# --- No movie under a movie's name on the command line: a message over the list, which stays.
mkdir -p "$out/movies/改名了"
mv "$out/movies/小游戏.swf" "$out/movies/改名了/还是那个游戏.swf"
start_program program-again.log "$out/movies/假动画.swf"
expect_error "不是能播放的 Flash 动画" "a text file named .swf on the command line"
# The window system may take a moment to give the list back its place once the box has gone.
wait_for 10 window_shown "$caption" || fail "the list did not stay after the message"
# --- The first movie renamed and moved: its save is found by its bytes (the second start).
drop_on_window "$out/movies/改名了/还是那个游戏.swf"
plays 还是那个游戏 80 128 64
stop_program

if [ $failures -ne 0 ]; then
  echo "--- program output"
  tail -n 50 "$out/program.log" "$out/program-again.log"
  exit 1
fi
echo "PASS: a movie on the command line and dropped plays docked, saves kept by its bytes through a rename and a move; a text file on the command line and dropped gets a message"
