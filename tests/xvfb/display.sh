# What the scripts that run on a virtual display share; sourced, not run.

# Ends the script when one of the named commands is missing.
need_tools() {  # TOOL...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh" >&2; exit 1; }
  done
}

# Before the display: takes the start lock and runs the calling script again on a fresh display
# of the given size, with --inside before its arguments. Runs started at the same moment could
# pick the same free display and one would fail, so the start is taken one run at a time; inside,
# give_back_start_lock hands the lock back once the display is up.
run_on_display() {  # SCREEN ARGS...
  local screen=$1
  shift
  exec 9>>"${TMPDIR:-/tmp}/gamebox-xvfb-start.lock"
  flock 9
  exec xvfb-run -a -s "-screen 0 $screen" bash "$0" --inside "$@"
}
# The same for a test that reads the program's windows as a screen reader does (AT-SPI): the
# calling script runs first again on a session bus of its own, on which the windows are read.
run_on_session_display() {  # SCREEN ARGS...
  local screen=$1
  shift
  need_tools dbus-run-session
  /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "missing the AT-SPI bindings (gir1.2-atspi-2.0): run scripts/setup.sh" >&2; exit 1; }
  if [ -z "${GAMEBOX_TEST_SESSION_BUS:-}" ]; then
    export GAMEBOX_TEST_SESSION_BUS=1
    exec dbus-run-session -- bash "$0" "$@"
  fi
  run_on_display "$screen" "$@"
}
give_back_start_lock() {
  flock -u 9
  exec 9>&-
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.5
  done
}

# Windows by their exact title, as the window manager shows them.
escape() { printf '%s' "$1" | sed 's/[][\.*^$(){}?+|/]/\\&/g'; }
find_window() { xdotool search --onlyvisible --name "^$(escape "$1")\$" 2>/dev/null | sed -n 1p || true; }
window_shown() { [ -n "$(find_window "$1")" ]; }
window_gone() { [ -z "$(find_window "$1")" ]; }
# Sets window_pid to the process of the visible window titled $1; false while there is none. The
# window and its owner are asked for together: a window that a busy program maps again between
# two questions is not found by the second.
window_pid=""
find_window_pid() {
  local window
  window=$(find_window "$1")
  [ -n "$window" ] || return 1
  window_pid=$(xdotool getwindowpid "$window" 2>/dev/null) && [ -n "$window_pid" ]
}

# Inside the display, for a test that runs the program as its user does: a temp folder of the
# test's own (TMPDIR, short, so that the program's socket paths stay within what a socket address
# may hold) and user folders under OUT/home, the processes in pids ended and the temp folder
# removed at the exit, the windows readable through AT-SPI; failures counted by fail.
start_user_session() {  # NAME OUT
  pids=()
  TMPDIR=$(mktemp -d "/tmp/gamebox-$1-XXXXXX")
  export TMPDIR
  # A runtime folder of the session's own, for the accessibility bus that the session bus starts
  # too: without one its socket is ~/.cache/at-spi/bus, which every other test of the same user
  # on the machine shares, and removes when its own bus ends.
  export XDG_RUNTIME_DIR="$TMPDIR/runtime"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || dbus-update-activation-environment XDG_RUNTIME_DIR
  trap end_user_session EXIT
  export XDG_DATA_HOME="$2/home/data" XDG_CACHE_HOME="$2/home/cache"
  export XDG_CONFIG_HOME="$2/home/config" XDG_STATE_HOME="$2/home/state"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  unset QT_QPA_PLATFORM
  [ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
  failures=0
}
end_user_session() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$TMPDIR"
}
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# What the program's windows show, as a screen reader reads it (accessible.py).
accessible() { timeout 30 /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/accessible.py" "$@"; }
shown() { accessible where "$@" >/dev/null 2>&1; }
# A window titled $1 shows a label that contains $2.
message_says() { accessible texts "$1" 2>/dev/null | grep -qF -- "$2"; }

# The desktop of a test, in the user session: openbox, a notification area (trayer) with --tray,
# and the accessibility bus with its registry, which start with the first question: a program
# started after them registers its windows at once.
start_desktop() {  # OUT [--tray]
  openbox --sm-disable >"$1/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 10 xdotool search --classname '^openbox_' >/dev/null || { echo "FAIL: openbox did not start"; exit 1; }
  if [ "${2:-}" = --tray ]; then
    trayer --edge top --align right --widthtype request --height 32 --SetDockType true >"$1/trayer.log" 2>&1 &
    pids+=($!)
    sleep 1
  fi
  accessible dump >/dev/null 2>&1 || true
}
# Starts $program_dir/gamebox with ARGS, its output in $out/LOG, and waits for its main window
# (titled $caption): sets program and main_window.
start_program() {  # LOG ARGS...
  local log=$1
  shift
  "$program_dir/gamebox" "$@" >"$out/$log" 2>&1 &
  program=$!
  pids+=($program)
  if ! wait_for 90 window_shown "$caption"; then
    cat "$out/$log"
    echo "FAIL: no window \"$caption\""
    exit 1
  fi
  main_window=$(find_window "$caption")
}
