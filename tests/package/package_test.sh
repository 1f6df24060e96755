#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from the Release build that the README tells
# users to make (build/release; scripts/test.sh builds it before the tests, and this brings it up
# to date), checked by lintian (no error, no warning), desktop-file-validate and appstreamcli,
# unpacked into a scratch folder, and the installed programs run from there on a virtual display:
#   - the catalogue tool lists the installed sample collection, and takes a picture of a game
#     through its helper in libexec; --help and --version need no display;
#   - bad folders (missing, a file, a file of the four absent, unreadable, a named pipe or a
#     folder in a file's place) give one clear error and start nothing, and never hang;
#   - a collection's data.xyx opened as a file manager opens it (xdg-open, through the package's
#     file type and menu entry) plays that collection; another *.xyx is no catalogue;
#   - the player on the installed sample and, side by side, on a collection in another folder
#     whose first game has the same movie name: the right captions, each game plays from a
#     movie file of its own, the movie files left by a killed program go at the next start and
#     those of a running one stay;
#   - SIGTERM ends both as closing the window does: status 0, no movie file left;
#   - "打开游戏合集…" opens the other collection in a fresh program and the first one ends.
#
# With --install (on a machine of its own: scripts/test_in_debian.sh runs it so), the package is
# installed with apt instead, its dependencies with it, the same checks run on the installed
# programs, and it is purged at the end, leaving none of its files and no failed trigger.
#
#   package_test.sh [--install] RELEASE_BUILD_DIR OUT_DIR
set -euo pipefail
trap 'echo "FAIL: $0 line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
# shellcheck source=../xvfb/display.sh
source "$(dirname "$0")/../xvfb/display.sh"

if [ "${1:-}" != --inside ]; then
  [ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$1" = --install ]; } ||
    { echo "usage: $0 [--install] RELEASE_BUILD_DIR OUT_DIR" >&2; exit 2; }
  need_tools cpack lintian desktop-file-validate appstreamcli update-mime-database \
             update-desktop-database dpkg-deb \
             xvfb-run openbox xdotool import convert flock setpriv xdg-open gio
  # Room for two main windows side by side.
  run_on_display 1920x1200x24 "$@"
fi
give_back_start_lock
shift
install=0
[ "$1" = --install ] && { install=1; shift; }
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
rm -rf "$out/pkg" "$out/root" "$out/home" "$out/tmp" "$out/collections" "$out"/*.log "$out"/*.png

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  # The unreadable fixture must not stay unreadable for whoever cleans the build.
  chmod -R u+rwX "$out/collections" 2>/dev/null || true
}
trap cleanup EXIT

# --- The package and its checks.
[ -f "$build/CMakeCache.txt" ] || {
  echo "FAIL: no build in $build: make it with the README's commands (scripts/test.sh does)"
  exit 1
}
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" &&
  ! grep -qx 'GAMEBOX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" ||
  { echo "FAIL: $build is not the README's release build"; exit 1; }
cmake --build "$build" >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }
cpack --config "$build/CPackConfig.cmake" -B "$out/pkg" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/pkg/*.deb)
echo "package: $deb ($(du -h "$deb" | cut -f1))"
dpkg-deb --field "$deb" Package Version Depends Recommends
lintian_status=0
lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$out/lintian.log" || true
echo "lintian: $(grep -c '^E:' "$out/lintian.log" || true) errors," \
     "$(grep -c '^W:' "$out/lintian.log" || true) warnings (status $lintian_status)"
[ $lintian_status -eq 0 ] || fail "lintian reports errors or warnings"

if [ $install -eq 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "FAIL: --install needs root"; exit 1; }
  if [ "$(dpkg-query -W -f='${Status}' gamebox 2>/dev/null)" = 'install ok installed' ]; then
    echo "FAIL: gamebox is installed already: --install needs a machine without it"
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" \
    >"$out/install.log" 2>&1 || { cat "$out/install.log"; echo "FAIL: apt-get install"; exit 1; }
  echo "installed: $(dpkg-query -W -f='${Package} ${Version} ${Status}' gamebox)"
  root=""
else
  root="$out/root"
  dpkg-deb -x "$deb" "$root"
fi
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
# The desktop as the package leaves it: its menu entry and file type in a data folder of their
# own, the MIME database and the menu entries' file types indexed as the system's triggers do.
desktop="$out/desktop"
rm -rf "$desktop"
mkdir -p "$desktop/share"
cp -r "$root/usr/share/mime" "$root/usr/share/applications" "$desktop/share/"
update-mime-database "$desktop/share/mime" 2>/dev/null  # it notes that the folder is not searched
update-desktop-database "$desktop/share/applications"
for path in bin/gamebox bin/gamebox-catalog libexec/gamebox/gamebox-catalog-capture \
            share/gamebox/player/player.html \
            share/gamebox/player/player.js share/gamebox/player/ruffle/ruffle.js \
            share/gamebox/sample/data.xyx share/gamebox/sample/config.dat \
            share/gamebox/sample/skin.skn share/gamebox/sample/blk.bmp \
            share/man/man1/gamebox.1.gz share/man/man1/gamebox-catalog.1.gz \
            share/icons/hicolor/48x48/apps/example.gamebox.Gamebox.png \
            share/icons/hicolor/256x256/apps/example.gamebox.Gamebox.png; do
  [ -f "$root/usr/$path" ] || fail "the package lacks usr/$path"
done
# Only what users run is on their PATH.
on_path=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed -n 's|^\./usr/bin/\(.\)|\1|p' | sort)
[ "$on_path" = "$(printf 'gamebox\ngamebox-catalog')" ] || fail "usr/bin holds $(tr '\n' ' ' <<<"$on_path")"

# --- The installed programs, run from the scratch folder.
gamebox="$root/usr/bin/gamebox"
catalog="$root/usr/bin/gamebox-catalog"
sample="$root/usr/share/gamebox/sample"
export XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config" XDG_CACHE_HOME="$out/home/cache"
export TMPDIR="$out/tmp"
mkdir -p "$TMPDIR"
unset QT_QPA_PLATFORM
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

help=$(env -u DISPLAY "$gamebox" --help) || fail "gamebox --help without a display"
grep -q '^Usage: gamebox \[FOLDER' <<<"$help" || fail "gamebox --help printed: $help"
version=$(env -u DISPLAY "$gamebox" --version) || fail "gamebox --version without a display"
[ "$version" = "gamebox 1.0" ] || fail "gamebox --version printed \"$version\""
title=$("$catalog" list "$sample/data.xyx" | sed -n 1p)
[ "$title" = "开心小游戏盒" ] || fail "the installed sample's title is \"$title\""
# A picture taken by the installed tool: its helper in libexec, the player's page in share.
"$catalog" extract "$sample/data.xyx" --id 1 --field swf --out "$out/picture.swf"
if "$catalog" thumbnail --swf "$out/picture.swf" --out "$out/picture.jpg" --after-ms 500 \
     >"$out/thumbnail.log" 2>&1; then
  [ "$(head -c 3 "$out/picture.jpg" | od -An -tx1 | tr -d ' ')" = ffd8ff ] ||
    fail "the installed tool's picture is no JPEG"
else
  fail "the installed tool took no picture: $(cat "$out/thumbnail.log")"
fi

# A collection in another folder: two games of the sample, the first under the sample's first
# movie name (snake.swf) but with another game's movie, so that a shared temp folder would mix
# them up.
second="$out/collections/第二个游戏盒"
mkdir -p "$second/src"
cp "$sample/config.dat" "$sample/skin.skn" "$sample/blk.bmp" "$second/"
"$catalog" extract "$sample/data.xyx" --id 1 --field swf --out "$out/collections/sample-snake.swf"
"$catalog" extract "$sample/data.xyx" --id 4 --field swf --out "$second/src/breakout.swf"
"$catalog" extract "$sample/data.xyx" --id 4 --field pic --out "$second/src/breakout.jpg"
"$catalog" extract "$sample/data.xyx" --id 1 --field pic --out "$second/src/snake.jpg"
cat >"$second/src/manifest.json" <<'EOF'
{"title": "第二个游戏盒", "games": [
  {"id": 1, "title": "打砖块（第二个合集）", "pic": "breakout.jpg", "swf": "breakout.swf",
   "swfname": "snake.swf", "memo": "操作说明：移动鼠标控制挡板。"},
  {"id": 2, "title": "贪吃蛇（第二个合集）", "pic": "snake.jpg", "swf": "../../sample-snake.swf",
   "swfname": "other.swf", "memo": "操作说明：方向键控制小蛇。"}]}
EOF
"$catalog" create --manifest "$second/src/manifest.json" --out "$second/data.xyx" >/dev/null
rm -r "$second/src"

# --- Bad folders: one clear error on the error stream, status 1, nothing started, nothing hangs.
bad="$out/collections/bad"
make_bad() {  # CASE -> prints the folder to give
  local folder="$bad/$1"
  mkdir -p "$folder"
  cp "$sample/data.xyx" "$sample/config.dat" "$sample/skin.skn" "$sample/blk.bmp" "$folder/"
  case $1 in
    missing) rm -r "$folder"; echo "$folder" ;;
    file) echo "$folder/config.dat" ;;
    no-skin) rm "$folder/skin.skn"; echo "$folder" ;;
    no-catalogue-no-tile) rm "$folder/data.xyx" "$folder/blk.bmp"; echo "$folder/data.xyx" ;;
    pipe-*) rm "$folder/${1#pipe-}"; mkfifo "$folder/${1#pipe-}"; echo "$folder" ;;
    folder-config) rm "$folder/config.dat"; mkdir "$folder/config.dat"; echo "$folder" ;;
    unreadable-file) chmod 0600 "$folder/data.xyx"; echo "$folder" ;;
    unreadable-folder) chmod 0700 "$folder"; echo "$folder" ;;
  esac
}
expect_error() {  # CASE EXPECTED_TEXT [RUNNER...]
  local case=$1 expected=$2 folder status=0
  shift 2
  folder=$(make_bad "$case")
  local before
  before=$(ls -la "$(dirname "$folder")" 2>/dev/null; ls -la "$folder" 2>/dev/null || true)
  QT_QPA_PLATFORM=offscreen timeout 60 "$@" "$gamebox" "$folder" >"$out/bad.log" 2>&1 || status=$?
  if [ $status -eq 124 ]; then
    fail "$case: the program hung"
  elif [ $status -ne 1 ]; then
    fail "$case: status $status, expected 1: $(cat "$out/bad.log")"
  elif ! grep -qF -- "$expected" "$out/bad.log" || [ "$(wc -l <"$out/bad.log")" -ne 1 ]; then
    fail "$case: expected one line with \"$expected\", got: $(cat "$out/bad.log")"
  else
    echo "bad folder $case: $(cat "$out/bad.log")"
  fi
  local after
  after=$(ls -la "$(dirname "$folder")" 2>/dev/null; ls -la "$folder" 2>/dev/null || true)
  [ "$before" = "$after" ] || fail "$case: the folder was changed"
}
expect_error missing "文件夹不存在"
expect_error file "这不是文件夹"
expect_error no-skin "缺少 skin.skn"
expect_error no-catalogue-no-tile "缺少 data.xyx；缺少 blk.bmp"
for name in data.xyx skin.skn blk.bmp config.dat; do
  expect_error "pipe-$name" "$name 不是普通文件，而是命名管道"
done
expect_error folder-config "config.dat 不是普通文件，而是文件夹"
# Root reads everything: the unreadable cases run as nobody, who may read the package's files.
# (and reach the fixtures: not so where the output folder is in root's home)
if setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$gamebox" &&
   setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$bad"; then
  nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent TMPDIR=/tmp)
  expect_error unreadable-file "data.xyx 无法读取" "${nobody[@]}"
  expect_error unreadable-folder "文件夹无法读取" "${nobody[@]}"
else
  echo "SKIP: unreadable folders (nobody cannot run the package's files or reach the fixtures here)"
fi

openbox --sm-disable >"$out/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 xdotool search --classname '^openbox_' >/dev/null || { echo "FAIL: openbox did not start"; exit 1; }

# With a display, the error is shown in a box as well: started from the desktop menu, nobody
# reads the error stream.
"$gamebox" "$bad/missing" >"$out/box.log" 2>&1 &
box_program=$!
pids+=($box_program)
if wait_for 30 xdotool search --onlyvisible --name '^错误$' >/dev/null 2>&1; then
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^错误$' | head -n1)" >/dev/null 2>&1 || true
  xdotool key Return
  status=0
  wait_for 10 bash -c "! kill -0 $box_program 2>/dev/null" || fail "the error box did not end the program"
  wait "$box_program" || status=$?
  [ $status -eq 1 ] || fail "after the error box: status $status, expected 1"
else
  fail "no error box on a display: $(cat "$out/box.log")"
fi

# --- Side by side, signals, leftovers.

private="$TMPDIR/gamebox-$(id -u)"
mkdir -m 0700 "$private"
# A program that was killed outright left slot 3 behind; a running one holds slot 4.
mkdir -m 0700 "$private/run-3" "$private/run-4"
echo killed >"$private/run-3/snake.swf"
: >"$private/run-3.lock"
echo running >"$private/run-4/snake.swf"
# --no-fork: the process that holds the lock is the one killed at the end.
flock --no-fork "$private/run-4.lock" sleep 600 >/dev/null 2>&1 &
holder=$!
pids+=($holder)

# Waits for a program of this shell to end by itself, and checks its status.
expect_end() {  # PID WHAT
  if wait_for 30 bash -c "! kill -0 $1 2>/dev/null"; then
    local status=0
    wait "$1" || status=$?
    [ $status -eq 0 ] || fail "$2: the program ended with status $status"
  else
    fail "$2: the program did not end within 30 s"
  fi
}
start_program() {  # LOG ARGS...
  local log=$1
  shift
  "$gamebox" "$@" >"$log" 2>&1 &
  started=$!
  pids+=($started)
}
# Clicks the first game of the list: the list starts 70 pixels under the menu bar, and the
# first icon sits in the middle of the first cell (150 x 132 in the sample's config.dat).
play_first_game() {  # WINDOW
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  xdotool mousemove --window "$1" 75 $((25 + 70 + 50)) click 1
}

# Whether the program's player panel shows a picture (the placeholder is plain black).
game_shows() {  # WINDOW NAME
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "600x380+$((X + 20))+$((Y + 25 + 70 + 20))" "$out/$2.png"
  [ "$(convert "$out/$2.png" -format '%k' info:)" -gt 8 ]
}

start_program "$out/sample.log"
sample_program=$started
wait_for 90 window_shown "开心小游戏盒 V1.0" || { cat "$out/sample.log"; echo "FAIL: no window for the installed sample"; exit 1; }
sample_window=$(find_window "开心小游戏盒 V1.0")
start_program "$out/second.log" "$second/data.xyx"
second_program=$started
wait_for 90 window_shown "第二个游戏盒 V1.0" || { cat "$out/second.log"; echo "FAIL: no window for the other collection"; exit 1; }
second_window=$(find_window "第二个游戏盒 V1.0")
# Both start in the middle of the screen: side by side, each can be seen.
xdotool windowmove "$sample_window" 0 0
xdotool windowmove "$second_window" 1000 560
sleep 1
echo "windows: sample $sample_window, other collection $second_window"
# Taken at start: the lowest free slots, after what the killed program left has gone.
[ ! -e "$private/run-3" ] && [ ! -e "$private/run-3.lock" ] ||
  fail "the movie left by a killed program is still there"
[ -d "$private/run-1" ] && [ -d "$private/run-2" ] || fail "the programs have no folders of their own"

play_first_game "$sample_window"
wait_for 30 test -f "$private/run-1/snake.swf" || fail "the sample's movie is not in its own folder"
play_first_game "$second_window"
wait_for 30 test -f "$private/run-2/snake.swf" || fail "the other collection's movie is not in its own folder"
wait_for 40 game_shows "$sample_window" sample || fail "the sample's game does not show (see $out/sample.png)"
wait_for 40 game_shows "$second_window" second || fail "the other collection's game does not show (see $out/second.png)"
cmp -s "$private/run-1/snake.swf" "$out/collections/sample-snake.swf" ||
  fail "the sample's snake.swf is not the sample's movie"
"$catalog" extract "$second/data.xyx" --id 1 --field swf --out "$out/second-game.swf"
cmp -s "$private/run-2/snake.swf" "$out/second-game.swf" ||
  fail "the other collection's snake.swf is not its own movie"
[ "$(cat "$private/run-4/snake.swf" 2>/dev/null)" = running ] ||
  fail "a running program's movie was touched"

for program in "$sample_program" "$second_program"; do
  kill -TERM "$program"
  expect_end "$program" "SIGTERM"
done
left=$(find "$private" -name '*.swf' ! -path "$private/run-4/*")
[ -z "$left" ] || fail "movie files left after SIGTERM: $left"
[ ! -e "$private/run-1" ] && [ ! -e "$private/run-2" ] || fail "the programs' folders are left"
kill "$holder"

# --- "打开游戏合集…": the menu's fifth entry, the folder typed into the dialog.
start_program "$out/open.log"
opener=$started
wait_for 90 window_shown "开心小游戏盒 V1.0" || { cat "$out/open.log"; echo "FAIL: no window to open from"; exit 1; }
opener_window=$(find_window "开心小游戏盒 V1.0")
xdotool windowactivate --sync "$opener_window" >/dev/null 2>&1 || true
# "系统设置" (the menu bar is about 25 pixels high), then its fifth entry: after
# "最近打开的游戏合集", "音量" (the separator is passed over), "手柄与按键…" and "存档管理…".
xdotool mousemove --window "$opener_window" 30 10 click 1
sleep 1
xdotool key Down Down Down Down Down Return
if wait_for 30 window_shown "打开游戏合集"; then
  dialog=$(find_window "打开游戏合集")
  xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
  sleep 1
  # Typed through a name in plain letters: the virtual keyboard has no Chinese keys.
  ln -sfn "$second" "$out/collections/second"
  xdotool type --delay 20 "$out/collections/second"
  xdotool key Return
  if wait_for 90 find_window_pid "第二个游戏盒 V1.0"; then
    opened=$window_pid
    pids+=($opened)
    expect_end "$opener" "the program that opened the other collection"
    kill -TERM "$opened"
    wait_for 30 bash -c "! kill -0 $opened 2>/dev/null" || fail "the opened program did not end on SIGTERM"
  else
    fail "the other collection did not open: $(cat "$out/open.log")"
  fi
else
  import -window root "$out/open-menu.png"
  fail "no folder dialog after choosing 打开游戏合集… (screen in $out/open-menu.png)"
fi

# --- A catalogue opened from a file manager: the file type names the menu entry, whose Exec line
# starts the installed player on the file. xdg-open asks GIO, as on a GNOME or Plasma desktop,
# which reads the MIME database and the menu entries from XDG_DATA_DIRS.
as_desktop=(env XDG_DATA_DIRS="$desktop/share:/usr/share" XDG_CURRENT_DESKTOP=GNOME
            PATH="$root/usr/bin:$PATH")
content_type() { "${as_desktop[@]}" gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
type=$(content_type "$second/data.xyx")
[ "$type" = application/x-gamebox-catalog ] || fail "data.xyx has the type \"$type\""
# Another name is no collection's catalogue (the player would refuse it), so it is no catalogue.
cp "$second/data.xyx" "$out/collections/copy.xyx"
type=$(content_type "$out/collections/copy.xyx")
[ "$type" != application/x-gamebox-catalog ] || fail "copy.xyx has the catalogue's type"
rm "$out/collections/copy.xyx"
"${as_desktop[@]}" xdg-open "$second/data.xyx" >"$out/xdg-open.log" 2>&1 ||
  fail "xdg-open: $(cat "$out/xdg-open.log")"
if wait_for 90 find_window_pid "第二个游戏盒 V1.0"; then
  opened=$window_pid
  pids+=($opened)
  [ "$(readlink -f "/proc/$opened/exe")" = "$(readlink -f "$gamebox")" ] ||
    fail "xdg-open started $(readlink -f "/proc/$opened/exe")"
  kill -TERM "$opened"
  wait_for 30 bash -c "! kill -0 $opened 2>/dev/null" || fail "the player opened by xdg-open did not end"
else
  fail "xdg-open on data.xyx showed no player: $(cat "$out/xdg-open.log")"
fi

if [ $install -eq 1 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q gamebox >"$out/purge.log" 2>&1 ||
    fail "apt-get purge: $(cat "$out/purge.log")"
  grep -i -E 'error|warning|failed' "$out/purge.log" && fail "apt-get purge reported the above"
  grep -i -E '^(E|W): |error|failed' "$out/install.log" && fail "apt-get install reported the above"
  status=$(dpkg-query -W -f='${Status}' gamebox 2>/dev/null || true)
  [ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] ||
    fail "gamebox is still known to dpkg after its purge"
  left=0
  while read -r path; do
    [ -e "/$path" ] || [ -L "/$path" ] || continue
    [ -d "/$path" ] && [ ! -L "/$path" ] && continue  # folders other packages share
    echo "left after the purge: /$path"
    left=$((left + 1))
  done < <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||')
  for folder in /usr/share/gamebox /usr/libexec/gamebox; do
    [ ! -e "$folder" ] || { echo "left after the purge: $folder"; left=$((left + 1)); }
  done
  [ $left -eq 0 ] || fail "$left of the package's files outlived its purge"
  echo "purged: nothing of the package left"
fi

if [ $failures -ne 0 ]; then
  for log in sample second open; do echo "--- $log"; cat "$out/$log.log" 2>/dev/null || true; done
  exit 1
fi
[ $install -eq 1 ] && echo "PASS: installed with apt, checked, purged"
echo "PASS: package checks, installed layout, a picture through the helper, bad folders, two collections side by side, SIGTERM, another collection opened, data.xyx through xdg-open"
