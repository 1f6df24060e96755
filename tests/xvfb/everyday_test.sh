#!/usr/bin/env bash
# The everyday commands of the real program folder's player as a user gives them, from the
# keyboard, on a virtual display with a window manager and a notification area: keys pressed
# and clicks made through the X server (xdotool), checked by what the user sees (the screen's
# pixels, the texts and menu entries as a screen reader reads them through AT-SPI).
#
#   - the menu shows each entry's key beside it: 全屏游戏 F11, 最小化托盘 Ctrl+B, 声音 Ctrl+M;
#   - on the list, Ctrl+M mutes and unmutes (the sound button's caption says which), F11 does
#     nothing; Ctrl+B hides the program into the tray;
#   - while a game plays docked, F11 plays it full screen and F11 again docks it, F11 then Esc
#     too; Ctrl+M and Ctrl+B are the game's then: the sound stays on, the window on the screen;
#   - full screen, Ctrl+Up and Ctrl+Down set the volume (90 %, 80 % again, kept), the game
#     staying full screen;
#   - the volume: Ctrl+Down on the list makes it 80 % (系统设置 › 音量（80%）, kept in the
#     collection's settings.json), muting and unmuting keeps it; the right button on the game
#     opens the player's menu with 音量 first, whose 音量加大 makes it 90 %; the next start plays
#     at 90 %;
#   - 系统设置 › 最近打开的游戏合集 at that start lists the collections opened before, one gone
#     shown as such and taken off the list when chosen (a notice says so), and opens another.
#
#   everyday_test.sh PROGRAM_DIR CATALOG_TOOL OUT_DIR
set -euo pipefail
trap 'echo "FAIL: $0 line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=display.sh
source "$here/display.sh"

if [ "${1:-}" != --inside ]; then
  [ $# -eq 3 ] || { echo "usage: $0 PROGRAM_DIR CATALOG_TOOL OUT_DIR" >&2; exit 2; }
  need_tools xvfb-run openbox xdotool import convert trayer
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

start_user_session everyday "$out"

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
shows_picture() {  # WIDTHxHEIGHT+X+Y NAME
  import -window root -crop "$1" +repage "$out/$2.png"
  [ "$(convert "$out/$2.png" -format '%k' info:)" -gt 8 ]
}
# The player's panel in the main window, and the middle of the screen in full screen; full
# screen is a window of the screen's size, the one the keyboard is in.
panel_shows_game() {  # NAME
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  shows_picture "600x380+$((X + 20))+$((Y + 25 + 70 + 20))" "$1"
}
active_width() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getactivewindow getwindowgeometry --shell 2>/dev/null)" || return 1
  echo "$WIDTH"
}
full_screen() { [ "$(active_width)" = 1280 ] && shows_picture "800x600+240+212" "$1"; }
docked() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$main_window" ] && panel_shows_game "$1"; }
click_game() {  # K
  xdotool windowactivate --sync "$main_window" >/dev/null 2>&1 || true
  xdotool mousemove --window "$main_window" $((75 + 150 * $1)) $((25 + 70 + 50)) click 1
}
# Clicks the middle of the docked game, as a player does before playing.
click_into_game() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  xdotool mousemove $((X + 320)) $((Y + 25 + 70 + 210)) click 1
  sleep 0.5
}
restore_from_tray() {
  local tray
  tray=$(xdotool search --onlyvisible --class '^trayer$' 2>/dev/null | sed -n 1p || true)
  [ -n "$tray" ] || { fail "no notification area to find the icon in"; return; }
  eval "$(xdotool getwindowgeometry --shell "$tray" | sed 's/^/TRAY_/')"
  xdotool mousemove $((TRAY_X + TRAY_WIDTH / 2)) $((TRAY_Y + TRAY_HEIGHT / 2))
  sleep 0.3
  xdotool click --repeat 2 --delay 80 1
  wait_for 15 window_shown "$caption" || fail "a double click on the tray icon did not bring the program back"
  main_window=$(find_window "$caption")
}

for file in gamebox data.xyx config.dat skin.skn blk.bmp; do
  [ -e "$program_dir/$file" ] || { echo "FAIL: $program_dir/$file is missing (build the program_folder target)"; exit 1; }
done

# A second collection to open from the recent ones; its games are the sample's.
"$catalog" export "$program_dir/data.xyx" --to-folder "$out/games" >/dev/null
mkdir -p "$out/second"
cp "$program_dir/config.dat" "$program_dir/skin.skn" "$program_dir/blk.bmp" "$out/second/"
"$catalog" create --from-folder "$out/games" --out "$out/second/data.xyx" --title 第二个游戏盒 >/dev/null

start_desktop "$out" --tray

app_title=$("$catalog" list "$program_dir/data.xyx" | sed -n 1p)
caption="$app_title V1.0"
start_program program.log
sleep 2

# --- The menu shows the keys beside the entries.
xdotool windowactivate --sync "$main_window" >/dev/null 2>&1 || true
click_named 系统设置 "menu item"
sleep 0.5
for entry in "全屏游戏=F11" "最小化托盘=Ctrl+B" "声音（关闭/打开）=Ctrl+M"; do
  name=${entry%%=*}
  key=${entry#*=}
  bound=$(accessible keys "$name" "menu item" || true)
  [[ " $bound " == *" $key "* ]] || fail "the menu entry $name shows the key \"$bound\", not $key"
done
xdotool key Escape
sleep 0.5

# --- On the list: Ctrl+M mutes and unmutes, F11 plays nothing.
xdotool windowactivate --sync "$main_window" >/dev/null 2>&1 || true
xdotool key ctrl+m
wait_for 10 shown 打开声音 "push button" || fail "Ctrl+M on the list did not mute (the button does not offer 打开声音)"
xdotool key ctrl+m
wait_for 10 shown 关闭声音 "push button" || fail "Ctrl+M again did not unmute"
xdotool key F11
sleep 2
[ "$(xdotool getactivewindow 2>/dev/null)" = "$main_window" ] || fail "F11 on the list left the main window"

# --- The volume from the keys, kept; mute keeps it.
settings_file() { find "$XDG_CONFIG_HOME/gamebox/collections" -name settings.json 2>/dev/null | sed -n 1p; }
kept_volume() { [ -n "$(settings_file)" ] && grep -q "\"volume\": *$1\b" "$(settings_file)"; }
menu_shows_volume() {  # PERCENT
  xdotool windowactivate --sync "$main_window" >/dev/null 2>&1 || true
  click_named 系统设置 "menu item"
  local status=0
  wait_for 10 shown "音量（$1%）" "menu item" || status=1
  xdotool key Escape
  sleep 0.5
  return $status
}
xdotool key ctrl+Down ctrl+Down
menu_shows_volume 80 || fail "Ctrl+Down twice did not make the volume 80 %"
wait_for 10 kept_volume 80 || fail "the volume 80 % was not kept: $(cat "$(settings_file)" 2>&1)"
xdotool key ctrl+m
wait_for 10 shown 打开声音 "push button" || fail "Ctrl+M did not mute"
xdotool key ctrl+m
wait_for 10 shown 关闭声音 "push button" || fail "Ctrl+M did not unmute"
menu_shows_volume 80 || fail "muting and unmuting did not keep the volume at 80 %"

# --- A game docked: F11 full screen and back, F11 then Esc.
click_game 0
wait_for 60 panel_shows_game docked || fail "the game does not show docked (see $out/docked.png)"
click_into_game
xdotool key F11
wait_for 60 full_screen full-f11 || fail "F11 did not play the game full screen (see $out/full-f11.png)"
xdotool key F11
wait_for 60 docked docked-f11 || fail "F11 in full screen did not dock the game (see $out/docked-f11.png)"
xdotool key F11
wait_for 60 full_screen full-f11-again || fail "F11 a second time did not play full screen"
# Full screen, where nothing but the game shows, the volume's keys are the program's.
xdotool key ctrl+Up
wait_for 10 kept_volume 90 || fail "Ctrl+Up in full screen did not make the volume 90 %"
xdotool key ctrl+Down
wait_for 10 kept_volume 80 || fail "Ctrl+Down in full screen did not make the volume 80 % again"
full_screen full-volume || fail "the volume's keys took the game out of full screen (see $out/full-volume.png)"
xdotool key Escape
wait_for 60 docked docked-esc || fail "Esc after F11 did not dock the game (see $out/docked-esc.png)"

# --- The game has the keyboard: Ctrl+M and Ctrl+B are its own.
click_into_game
xdotool key ctrl+m
xdotool key ctrl+b
sleep 2
shown 关闭声音 "push button" || fail "Ctrl+M in the game muted the program"
window_shown "$caption" || fail "Ctrl+B in the game hid the program"

# --- The right button on the game: the player's menu, its volume.
click_into_game
eval "$(xdotool getwindowgeometry --shell "$main_window" | sed 's/^/MAIN_/')"
xdotool mousemove $((MAIN_X + 320)) $((MAIN_Y + 25 + 70 + 210)) click 3
# The screen reader's walk from the windows does not reach a menu that opens on its own: the
# entries are taken with the keys, as a keyboard user does (音量 first, 音量加大 first in it).
sleep 1
import -window root "$out/players-menu.png"
xdotool key Down
sleep 0.3
xdotool key Right
sleep 0.5
xdotool key Return
wait_for 10 kept_volume 90 || fail "音量加大 from the game's right button did not make the volume 90 %"
window_shown "$caption" || fail "the main window went after the game's menu"
panel_shows_game after-menu || fail "the game does not show after its menu (see $out/after-menu.png)"

# --- Back on the list, Ctrl+B is the boss command.
click_named 返回列表 "push button"
sleep 1
xdotool key ctrl+b
wait_for 15 window_gone "$caption" || fail "Ctrl+B on the list left the main window on the screen"
restore_from_tray
kill -0 "$program" 2>/dev/null || fail "the program ended"

# --- The next start plays at the volume kept.
kill -TERM "$program"
wait_for 30 bash -c "! kill -0 $program 2>/dev/null" || fail "the program did not end on SIGTERM"
recent="$XDG_STATE_HOME/gamebox/recent-collections.json"
grep -qF "\"$program_dir\"" "$recent" || fail "the collection played is not among the recent ones: $(cat "$recent" 2>&1)"
# Opened before: one since gone, and the second.
printf '{"collections": ["%s", "%s", "%s"]}\n' "$program_dir" "$out/gone" "$out/second" >"$recent"
"$program_dir/gamebox" >"$out/program-again.log" 2>&1 &
program=$!
pids+=($program)
wait_for 90 window_shown "$caption" || fail "no window at the second start"
main_window=$(find_window "$caption")
sleep 1
menu_shows_volume 90 || fail "the second start does not play at the 90 % kept"

recent_menu() {
  xdotool windowactivate --sync "$main_window" >/dev/null 2>&1 || true
  click_named 系统设置 "menu item"
  sleep 0.5
  click_named 最近打开的游戏合集 "menu item"
  sleep 0.5
}
recent_menu
shown "$out/second" "menu item" || fail "the second collection is not among the recent ones"
shown "$program_dir" "menu item" && fail "the collection that plays is among the recent ones to open"
click_named "$out/gone（已不在）" "menu item"
if wait_for 15 window_shown 友好提示 && accessible texts 友好提示 | grep -qF "已不在"; then
  xdotool windowactivate --sync "$(find_window 友好提示)" >/dev/null 2>&1 || true
  xdotool key Return
else
  fail "choosing a gone collection told nothing"
fi
grep -qF "$out/gone" "$recent" && fail "the gone collection stays on the list: $(cat "$recent")"
recent_menu
click_named "$out/second" "menu item"
if wait_for 90 window_shown "第二个游戏盒 V1.0"; then
  opened=$(xdotool getwindowpid "$(find_window "第二个游戏盒 V1.0")")
  pids+=($opened)
  wait_for 30 bash -c "! kill -0 $program 2>/dev/null" || fail "the program that opened the second collection is still running"
  [ "$(grep -o '"/[^"]*"' "$recent" | head -2 | tr '\n' ' ')" = "\"$out/second\" \"$program_dir\" " ] ||
    fail "the second collection is not first among the recent ones: $(cat "$recent")"
  kill -TERM "$opened"
else
  fail "the second collection did not open from the recent ones"
fi

if [ $failures -ne 0 ]; then
  echo "--- program output"
  tail -50 "$out/program.log"
  exit 1
fi
echo "PASS: keys beside the menu entries, F11 and Esc, Ctrl+M and Ctrl+B on the list and left to the game, the volume by keys and the player's menu, kept; recent collections, a gone one"
