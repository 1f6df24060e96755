#!/usr/bin/env bash
# Runs a test program on a virtual display with a window manager (openbox), for what only a real
# window system shows: the notification area, minimizing, the pointer. The test program starts and
# stops what else it needs (the notification area) itself.
#
#   run_with_window_manager.sh TEST_PROGRAM [ARGS...]
set -euo pipefail
# A step that fails says which one, so that a failed run can be told apart from a failed test.
trap 'echo "FAIL: $0 line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
# shellcheck source=display.sh
source "$(dirname "$0")/display.sh"

if [ "${1:-}" != --inside ]; then
  [ $# -ge 1 ] || { echo "usage: $0 TEST_PROGRAM [ARGS...]" >&2; exit 2; }
  need_tools xvfb-run openbox xdotool trayer
  run_on_display 1280x1024x24 "$@"
fi
give_back_start_lock
shift

openbox_log=$(mktemp)
openbox --sm-disable >"$openbox_log" 2>&1 &
openbox_pid=$!
trap 'kill "$openbox_pid" 2>/dev/null || true; rm -f "$openbox_log"' EXIT
deadline=$((SECONDS + 10))
until xdotool search --classname '^openbox_' >/dev/null 2>&1; do
  if [ $SECONDS -ge $deadline ]; then
    echo "FAIL: openbox did not start"
    cat "$openbox_log"
    exit 1
  fi
  sleep 0.2
done

unset QT_QPA_PLATFORM
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# Without a session bus, libdbus "autolaunches" one by forking the test program from one of the
# web engine's threads; under AddressSanitizer the child can deadlock on the allocator's lock
# held by another thread at the fork, and the test never ends (seen once all games had passed).
# An address that leads nowhere makes every D-Bus client fail at once, as it does without a bus.
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/gamebox-test-bus
status=0
"$@" || status=$?
exit $status
