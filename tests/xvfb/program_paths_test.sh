#!/usr/bin/env bash
# The real program folder's player as a user drives it, on a virtual display with a window
# manager and a notification area (trayer), with clicks and keys through the X server (xdotool)
# where the user sees the buttons, and checked by what the user sees: the screen's pixels, the
# texts of the message boxes as a screen reader reads them (AT-SPI), the files.
#
#   - a game, then its private temp folder removed (a cleaner, a reboot's emptying of /tmp):
#     全屏游戏 plays it full screen, Esc docks it back playing, the next game plays; the folder
#     is made again, private;
#   - a temp folder that cannot be made: a message in Chinese, the game plays on, full screen
#     and back; once the way is clear the next game plays;
#   - "老板来了" hides the program into the tray, a double click on the icon brings it back;
#   - "打开游戏合集…" onto a data.xyx that is no catalogue and onto one with another password:
#     a message saying what is wrong with it, this program stays; onto a good collection: it
#     opens and this program ends.
#
#   program_paths_test.sh PROGRAM_DIR CATALOG_TOOL OUT_DIR
set -euo pipefail
# A step that fails says which one, so that a failed run can be told apart from a failed test.
trap 'echo "FAIL: $0 line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=display.sh
source "$here/display.sh"

if [ "${1:-}" != --inside ]; then
  [ $# -eq 3 ] || { echo "usage: $0 PROGRAM_DIR CATALOG_TOOL OUT_DIR" >&2; exit 2; }
  need_tools xvfb-run openbox xdotool import convert trayer xwininfo
  run_on_session_display 1280x1024x24 "$@"
fi
give_back_start_lock
shift
program_dir=$(cd "$1" && pwd)
catalog=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

start_user_session paths "$out"
private="$TMPDIR/gamebox-$(id -u)"

# Clicks the showing button or menu entry called $1 where the screen shows it.
click_named() {  # NAME [ROLE]
  local at=""
  found_named() { at=$(accessible where "$@"); }
  if ! wait_for 15 found_named "$@"; then
    accessible dump >"$out/accessible.txt" 2>&1 || true
    echo "FAIL: no \"$1\" on the screen (what shows: $out/accessible.txt)"
    tail -30 "$out/program.log"
    exit 1
  fi
  # shellcheck disable=SC2086
  xdotool mousemove $at
  sleep 0.3
  xdotool click 1
}
# Answers the message box titled $1 with Return, as the user does.
answer() {  # TITLE
  local box
  box=$(find_window "$1")
  [ -n "$box" ] || return 0
  xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
  xdotool key Return
  wait_for 10 window_gone "$1" || fail "the box \"$1\" did not close on Return"
}
# Expects the message box titled $1 with a text that contains $2, then answers it. Notices are
# titled 错误; the error of a command the program's title.
expect_message() {  # TITLE TEXT WHAT
  if wait_for 30 message_says "$1" "$2"; then
    echo "message for $3: $(accessible texts "$1" | tr '\n' ' ')"
    answer "$1"
  else
    import -window root "$out/no-message.png"
    accessible dump >"$out/accessible.txt" 2>&1 || true
    fail "$3: no message saying \"$2\" (shown: $(accessible texts "$1" 2>/dev/null | tr '\n' ' '))"
  fi
}
no_message() {  # WHAT
  local title
  for title in 错误 提示 "$app_title"; do
    if window_shown "$title"; then
      fail "$1: a message shows: $(accessible texts "$title" 2>/dev/null | tr '\n' ' ')"
      answer "$title"
    fi
  done
}

# Whether the area of the screen shows a picture: a movie's frame has many colours, the
# placeholder and an unloaded player are plain black.
shows_picture() {  # WIDTHxHEIGHT+X+Y NAME
  import -window root -crop "$1" +repage "$out/$2.png"
  [ "$(convert "$out/$2.png" -format '%k' info:)" -gt 8 ]
}
# The player's panel in the main window (the sample's layout: menu bar, tool bar, then the panel).
panel_shows_game() {  # NAME
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  shows_picture "600x380+$((X + 20))+$((Y + 25 + 70 + 20))" "$1"
}
screen_shows_game() { shows_picture "800x600+240+212" "$1"; }
# Clicks game k (from 0) of the first row of the list: cells of 150 x 132 under the tool bar.
click_game() {  # K
  xdotool windowactivate --sync "$main_window" >/dev/null 2>&1 || true
  xdotool mousemove --window "$main_window" $((75 + 150 * $1)) $((25 + 70 + 50)) click 1
}
movie_written() { compgen -G "$private/run-1/*.swf" >/dev/null; }
private_mode() { stat -c %a "$1" 2>/dev/null; }

for file in gamebox data.xyx config.dat skin.skn blk.bmp; do
  [ -e "$program_dir/$file" ] || { echo "FAIL: $program_dir/$file is missing (build the program_folder target)"; exit 1; }
done

# --- Collections to open: a good one, one with another password, one whose data.xyx is no
# catalogue at all. Their games are the sample's.
"$catalog" export "$program_dir/data.xyx" --to-folder "$out/games" >/dev/null
for name in second other-password not-a-catalogue; do
  mkdir -p "$out/collections/$name"
  cp "$program_dir/config.dat" "$program_dir/skin.skn" "$program_dir/blk.bmp" "$out/collections/$name/"
done
"$catalog" create --from-folder "$out/games" --out "$out/collections/second/data.xyx" --title 第二个游戏盒 >/dev/null
"$catalog" create --from-folder "$out/games" --out "$out/collections/other-password/data.xyx" \
  --title 别的密码 --password "another-password" >/dev/null
head -c 65536 /dev/urandom >"$out/collections/not-a-catalogue/data.xyx"

start_desktop "$out" --tray

app_title=$("$catalog" list "$program_dir/data.xyx" | sed -n 1p)
caption="$app_title V1.0"
start_program program.log
sleep 2

# --- The temp folder removed while a game plays.
click_game 0
wait_for 30 movie_written || fail "the first game's movie was not written into $private/run-1"
wait_for 60 panel_shows_game docked-first || fail "the first game does not show (see $out/docked-first.png)"
rm -rf "$private"
click_named 全屏游戏 "push button"
wait_for 60 screen_shows_game full-after-removal ||
  fail "全屏游戏 after the temp folder went shows no game (see $out/full-after-removal.png)"
no_message "全屏游戏 after the temp folder went"
[ "$(private_mode "$private")" = 700 ] && [ "$(private_mode "$private/run-1")" = 700 ] ||
  fail "the temp folder was not made again private: $(ls -ld "$private" "$private/run-1" 2>&1)"
movie_written || fail "the movie was not written again"
xdotool key Escape
wait_for 60 panel_shows_game docked-after-removal ||
  fail "Esc after full screen shows no game docked (see $out/docked-after-removal.png)"
rm -rf "$private"
click_named 返回列表 "push button"
sleep 1
click_game 1
wait_for 60 panel_shows_game next-after-removal ||
  fail "the next game after the temp folder went does not show (see $out/next-after-removal.png)"
no_message "the next game after the temp folder went"

# --- A temp folder that cannot be made: a file in its place.
rm -rf "$private"
echo "not a folder" >"$private"
click_named 全屏游戏 "push button"
expect_message "$app_title" 临时文件夹 "全屏游戏 without a temp folder"
wait_for 60 screen_shows_game full-without-folder ||
  fail "full screen without a temp folder shows no game (see $out/full-without-folder.png)"
xdotool key Escape
expect_message "$app_title" 临时文件夹 "Esc without a temp folder"
wait_for 60 panel_shows_game docked-without-folder ||
  fail "the game does not play on docked without a temp folder (see $out/docked-without-folder.png)"
click_named 返回列表 "push button"
sleep 1
click_game 2
expect_message "$app_title" "无法开始" "a launch without a temp folder"
rm -f "$private"
click_game 2
wait_for 60 panel_shows_game once-mended ||
  fail "once the temp folder can be made again, the game does not show (see $out/once-mended.png)"
no_message "a launch once the temp folder can be made"

# --- The boss key and the tray.
click_named 老板来了 "push button"
wait_for 15 window_gone "$caption" || fail "老板来了 left the main window on the screen"
tray=$(xdotool search --onlyvisible --class '^trayer$' 2>/dev/null | sed -n 1p || true)
if [ -n "$tray" ]; then
  eval "$(xdotool getwindowgeometry --shell "$tray" | sed 's/^/TRAY_/')"
  xdotool mousemove $((TRAY_X + TRAY_WIDTH / 2)) $((TRAY_Y + TRAY_HEIGHT / 2))
  sleep 0.3
  xdotool click --repeat 2 --delay 80 1
  wait_for 15 window_shown "$caption" || fail "a double click on the tray icon did not bring the program back"
  main_window=$(find_window "$caption")
else
  fail "no notification area to find the icon in"
fi
kill -0 "$program" 2>/dev/null || fail "the program ended in the tray"

# --- "打开游戏合集…" onto damaged collections, then onto a good one.
open_collection() {  # FOLDER
  xdotool windowactivate --sync "$main_window" >/dev/null 2>&1 || true
  click_named 系统设置 "menu item"
  sleep 0.5
  click_named 打开游戏合集… "menu item"
  if wait_for 30 window_shown 打开游戏合集; then
    local dialog
    dialog=$(find_window 打开游戏合集)
    xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
    sleep 0.5
    xdotool type --delay 20 "$1"
    xdotool key Return
  else
    fail "no folder dialog after 打开游戏合集…"
  fi
}
open_collection "$out/collections/not-a-catalogue"
expect_message 错误 "不是游戏库文件" "a data.xyx that is no catalogue"
open_collection "$out/collections/other-password"
expect_message 错误 "密码" "a catalogue with another password"
sleep 2
kill -0 "$program" 2>/dev/null || fail "the program ended after a damaged collection"
window_shown "$caption" || fail "the main window went after a damaged collection"
open_collection "$out/collections/second"
if wait_for 90 find_window_pid "第二个游戏盒 V1.0"; then
  opened=$window_pid
  pids+=($opened)
  if wait_for 30 bash -c "! kill -0 $program 2>/dev/null"; then
    status=0
    wait "$program" || status=$?
    [ $status -eq 0 ] || fail "the program that opened the other collection ended with status $status"
  else
    fail "the program that opened the other collection is still running"
  fi
  kill -TERM "$opened"
  wait_for 30 bash -c "! kill -0 $opened 2>/dev/null" || fail "the opened program did not end on SIGTERM"
else
  fail "the good collection did not open"
fi

if [ $failures -ne 0 ]; then
  echo "--- program output"
  tail -50 "$out/program.log"
  exit 1
fi
echo "PASS: temp folder removed during play, a temp folder that cannot be made, boss key and tray, 打开游戏合集… onto damaged and good collections"
