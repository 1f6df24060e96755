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
#   bench/run_play_bench.sh [--seconds S] [--games TITLE,TITLE...] [--threads]
#   sudo scripts/test_in_debian.sh trixie --reuse --play-bench [-- ARGS]   (in Debian 13)
#
# --threads: the program's busiest threads under each of its figures (the web engine's compositor,
# "Viz compositor", runs in the program's process).
# The titles are the catalogue's; their movies are found through the sample manifest.
#
# Measured December 2026 on a 2-core machine without a graphics card (Mesa llvmpipe), Xvfb
# 1280x800, Release, % of one core over 10 s (Chromium 156 beside it in the same run):
#
#                               before            Dec 15            Dec 16          Chromium (Dec 16)
#   list left alone             6.3               4.4               0.7             -
#   贪吃蛇 docked, start/play    79.6 / 70.8       56.8 / 39.7       49.8 / 33.9     39.5 / 30.1
#   贪吃蛇 full, start/play      152.4 / 134.4     77.2 / 41.7       73.7 / 39.4     49.8 / 31.1
#   打砖块 docked, start/play    -                 50.8 / 40.5       47.9 / 33.9     40.2 / 25.6
#   打砖块 full, start/play      -                 75.8-100 / 45.9   78.6 / 48.7     57.0 / 35.6
#   全屏游戏 to the screen       848 (page 720)    315-342           269-274         -
#   first launch to the screen  -                 323               306             -
#
#   Dec 16, after the warm-up runs frames and opens the faces (one run, same bench):
#   list 0.9; 贪吃蛇 docked 62.0 / 36.3 (Chromium 42.9 / 28.1), full 73.8 / 52.9 (50.6 / 34.3);
#   打砖块 docked 59.2 / 38.5 (42.9 / 29.9), full 75.4 / 49.1 (56.5 / 38.3); 全屏游戏 to the
#   screen 246 and 280 ms, back 203 and 164; first launch page 286, screen 315.
#
# (Runs differ by several points from one to the next; compare columns of one run only.)
# Frames shown: 99.5-100 % of the movies' 30 a second throughout. "Before" drew through
# llvmpipe: the program's own thread half busy with OpenGL, the renderer's with Ruffle.
# What the change is made of, each measured alone:
# - Qt Quick's software renderer with the web engine drawing into memory (as Chromium does here:
#   its chrome://gpu says everything "Software only"): full screen 152 -> ~100, playing
#   134 -> ~65; the program's own part falls to a quarter of a core.
# - Then the glyphs: Ruffle draws each character with drawImage from its glyph atlas, ~70 a
#   frame on the 贪吃蛇 start screen. In this web engine (Chromium 102) each drawImage of any
#   image costs 0.10-0.15 ms whatever the source or scale (0.002-0.01 ms in Chromium 156) and
#   sends a message to the program (1,300 a second); a pattern fill of the same part costs
#   0.006 ms. With pattern fills the renderer went 54 -> 43 % and the program 22 -> 8 %.
# - Chromium's gamepad polling (Ruffle asks for gamepads every frame) cost ~1.5 % all the time.
# - The sound output left running cost ~3-4 % on the list (5.3 % in all, 1.0 % without it).
#   Suspending it between games first made every launch 150 ms slower: Ruffle holds a movie
#   back 200 ms when its audio context is not "running". The page now suspends the context
#   when no movie plays, resumes it with the next movie and reports it "running" meanwhile;
#   launches kept their time (first 303 ms in the page, 339 on screen, against 333 / 363).
# - Ruffle tried two kinds of WebGL with every new movie (both refused here) before the canvas;
#   the page now says "canvas" where it has no WebGL.
# - Tried and left: --num-raster-threads=1 (within the noise), --disable-threaded-compositing
#   (the game never showed).
# - The first launch after start-up (283-383 ms in the page, later ones 98-142): timed in the
#   page, the first animation frame of the first real movie takes 120-200 ms inside Ruffle
#   (later movies 25-40). Not the fonts (Chinese faces drawn during the warm-up: no change),
#   not compiling (--js-flags=--no-wasm-lazy-compilation: 141 -> 122 ms), not the docking of
#   the hidden player. A hidden page gets no animation frames, so the warm-up never runs a
#   frame; with the player shown behind the list during the warm-up and a real movie warmed,
#   one run gave 203 -> 127 ms for that frame (launch 383 -> 255 ms); a full-size but
#   transparent warm-up player gave nothing. Left as a lead.
# - Full screen: ~70 ms pass between the page's second frame and the screen (the new
#   1280x800 frame through the renderer's compositor, viz and Qt).
# - Dec 16, later: where the time goes, per thread (% of one core, 贪吃蛇 docked start / play,
#   one run, read from /proc every 5 s): our renderer's main thread 35-37 / 19-22 against
#   Chromium's 23.5 / 16-18, full screen start 46-55 against 31.5; compositor, tile workers,
#   viz and the sound threads alike in both (3-5 each); our program's own UI thread 3-5, about
#   what Chromium's GPU process costs beyond its viz thread. In the renderer's main thread (perf,
#   6 s) Ruffle's WebAssembly is a tenth of the samples, the web engine's library three fifths
#   (canvas, Skia, V8's runtime: no symbols in Debian's build), the kernel a sixth. The page's
#   canvas calls are the same in both: about 550 path fills a frame (the game's grid), 75 pattern
#   fills on the start screen, 0.03 ms of script a frame.
# - The first launch after start-up: from the request, 30 ms until the page has it, 45-75 ms
#   until Ruffle's new instance is ready, 25-55 ms to the movie's header, then its first frame
#   140-190 ms (later launches 80-100) and 30 ms to the second. In that first frame measureText
#   took 45-75 ms for 239 glyphs of device text (3 ms in the next game): the page now opens the
#   device-text faces with common characters during its warm-up. The warm-up's empty movie also
#   runs two frames now (a hidden page gets no animation frames; messages to itself stand in).
#   launch_bench (3 launches, 3 s on the list): first 245-338 -> 203-275 ms, second 260-305 ->
#   124-208 ms. A real game as the warm-up movie in the hidden page gained nothing more; what
#   remains of the first frame is the page's first canvas shown at all.
# - Full screen: 全屏游戏 to the page's second frame 174-283 ms; 31 ms of that is the program
#   docking the window, 50-75 ms Ruffle's new instance (the movie restarts), 50 ms the header,
#   70 ms the first frame at 1280x800. Loading the movie before docking: no difference.
# What is left: the renderer still costs about a third more than Chromium 156's for the same
# page (Chromium 102's canvas and V8), and the frame passes through Qt Quick (two copies) where
# Chromium puts it on screen at once.
#
# Debian 13 (Qt 6.8.2, Chromium 122 core) against Debian 12 (Qt 6.4.2), Dec 18, 贪吃蛇, each run
# in its own system on 3-4 processors of one machine (scripts/test_in_debian.sh trixie --reuse --
# bash bench/run_play_bench.sh --games 贪吃蛇 --threads), % of one core, start screen / playing:
#
#                          Debian 12           Debian 13           Chromium 156 (12 / 13)
#   docked                 65.4 / 38.1         72.2 / 56.2         35.6 / 31.8   34.9 / 26.9
#   full screen            102.5 / 45.0        97.5 / 83.7         51.0 / 31.9   49.4 / 31.2
#   "Viz compositor"       3.0 / 3.0           18.4 / 18.3
#     thread, full screen  4.9 / 4.7           37.8 / 37.7
#
# On Qt 6.8 the web engine's compositor thread (in the program's process) costs the same on the
# start screen and while playing, in proportion to the view's area (docked 640x480, full
# 1280x800): a fixed price for every frame. perf on that thread: nearly all of it in one loop of
# libQt6WebEngineCore, Skia's raster pipeline sampling an image pixel by pixel (16 lanes, each
# coordinate clamped on its own), not a copy: the frame is resampled onto the output as a whole.
# Tried, each without any change to it (within a point): --force-color-profile=srgb,
# --force-device-scale-factor=1, --disable-accelerated-2d-canvas,
# --disable-features=CanvasOopRasterization,UseSkiaRenderer, and drawing through OpenGL
# (GAMEBOX_WEB_RENDERING=gpu on llvmpipe: the same compositor thread, and llvmpipe's on top).
# The cause is the page, not the flags: a plain page that fills a 640x480 canvas 30 times a
# second costs that thread the same (13 % on Qt 6.8 against 3.5 on 6.4; 45 against 7 at
# 1280x800); a moving element costs nothing more (3 at both sizes), nor does a canvas a quarter
# of the view; a canvas at half the view's resolution, or with image-rendering: pixelated,
# alpha: false or willReadFrequently, costs the same 13-14. A canvas in a compositing layer of
# its own (will-change: transform on it or on an element around it, or translateZ(0)) costs
# 3.7 / 9 there. (Startup tracing, to see
# the quads, stops Qt 6.4's web engine at once: Mojo is not up yet.) The player's page now puts
# ruffle-player in a layer of its own. Dec 18, 贪吃蛇, 10 s, % of one core, two runs each before
# / after, Debian 13 (chroot, processors 0-3) and Debian 12 (processors 4-7) at the same time,
# the machine's load 18-45 on 15 cores:
#
#                          Debian 12: before, after          Debian 13: before, after
#   docked                 87 / 47-48.5  88-91 / 47.5-53.5  85-89 / 64.5-66.5  68-70 / 49-52
#   full screen            103-117 / 70-71  123-126 / 67.5-72.5  123-131 / 112-114  87-88 / 66-72
#   "Viz compositor"       3.4-3.5 / 3.1-3.5  4.0 / 3.9-4.4  21.6-22.3 / 21.6  4.3 / 4.4-4.7
#     thread, full screen  4.2-5.5 / 7.0-7.2  8.0 / 9.4-9.9  46.9-51.1 / 49.1-50.9  9.2-9.7 / 8.9-9.9
#
# (Debian 12's full screen start screen shows 18-22 frames a second of 30 in these runs: its
# renderer is short of processor time there, so its figures there are low.) The layer costs
# Qt 6.4 about 2.5 points of that thread full screen, under 1 docked, within the runs' spread
# for the whole; Qt 6.8 now costs no more than Qt 6.4 (docked playing about the same, the rest
# less). Beside Chromium in one run
# (scripts/test_in_debian.sh trixie --reuse --play-bench -- --games 贪吃蛇, after): Debian 13
# docked 61.7 / 45.4, full 78.5 / 64.3, its Chromium 156 43.6 / 32.6, 60.0 / 39.5; Debian 12
# (this script, processors 4-7, at the same time) 83.3 / 48.0, 124.9 / 66.5 and 46.5 / 36.3,
# 67.2 / 44.1.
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
threads=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    --threads) threads=(--threads); shift ;;
    *) echo "usage: $0 [--seconds S] [--games TITLE,TITLE...] [--threads]" >&2; exit 2 ;;
  esac
done

openbox --sm-disable >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill "$openbox_pid" 2>/dev/null || true' EXIT
wait_for 10 xdotool search --classname '^openbox_' >/dev/null
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
unset QT_QPA_PLATFORM

echo "== gamebox"
"$BENCH_BUILD/bench/play_bench" --seconds "$seconds" --games "$games" "${threads[@]}" 2>/dev/null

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
