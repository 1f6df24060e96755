#!/usr/bin/env bash
# Runs a test program as a Wayland client of a compositor of its own: weston's headless backend
# drawing with pixman (no graphics card, no screen), its desktop shell, a socket in a private
# runtime folder. The program gets no X display, so whatever it does goes through Wayland.
#
#   run_on_weston.sh TEST_PROGRAM [ARGS...]
set -euo pipefail
trap 'echo "FAIL: $0 line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
[ $# -ge 1 ] || { echo "usage: $0 TEST_PROGRAM [ARGS...]" >&2; exit 2; }
command -v weston >/dev/null || { echo "missing weston: run scripts/setup.sh" >&2; exit 1; }

runtime=$(mktemp -d "${TMPDIR:-/tmp}/gamebox-weston-XXXXXX")
chmod 0700 "$runtime"
weston_pid=
cleanup() {
  if [ -n "$weston_pid" ]; then kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; fi
  rm -rf "$runtime"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$runtime"
weston --backend=headless-backend.so --use-pixman --width=1280 --height=1024 \
       --socket=wayland-test --idle-time=0 --log="$runtime/weston.log" >/dev/null 2>&1 &
weston_pid=$!
deadline=$((SECONDS + 20))
until [ -S "$runtime/wayland-test" ] && grep -q 'desktop-shell' "$runtime/weston.log" 2>/dev/null; do
  if [ $SECONDS -ge $deadline ] || ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "FAIL: weston did not start"
    cat "$runtime/weston.log" 2>/dev/null || true
    exit 1
  fi
  sleep 0.2
done

export WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland
# The headless backend has no seat (no keyboard, no pointer: the tests' input goes through QTest),
# and Qt 6.4's Wayland input method support takes a seat for granted (it reads through a null
# input device as the web view asks for its text input). A desktop always has a seat; here no
# input method is asked for.
export QT_IM_MODULE=none
unset DISPLAY
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# As on the X display (run_with_window_manager.sh): no session bus that libdbus would fork the
# test program to start.
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/gamebox-test-bus
status=0
"$@" || status=$?
if [ $status -ne 0 ]; then
  echo "--- weston's log"
  cat "$runtime/weston.log"
fi
exit $status
