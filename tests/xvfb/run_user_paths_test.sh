#!/usr/bin/env bash
# The player used as a person uses it (user_paths_test.py): the program folder's player started on
# a virtual display with a window manager, a session bus of the test's own and the accessibility
# bus on it (AT-SPI, what a screen reader reads the windows through), keys and clicks from xdotool.
# Builds nothing: the program folder comes from the build's program_folder target.
#
#   run_user_paths_test.sh PROGRAM_DIR CATALOG_TOOL OUT_DIR [CASE...]   (CASE: only those cases)
set -euo pipefail
# A step that fails says which one, so that a failed run can be told apart from a failed test.
trap 'echo "FAIL: $0 line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=display.sh
source "$here/display.sh"
at_spi=/usr/libexec/at-spi-bus-launcher
# Debian's Python, which has pyatspi, whatever python3 comes first on the PATH.
python=/usr/bin/python3

if [ "${1:-}" = --inside ]; then
  give_back_start_lock
  shift
  program_dir=$(cd "$1" && pwd)
  catalog_tool=$2
  mkdir -p "$3"
  out_dir=$(cd "$3" && pwd)
  # Everything this run starts ends with it, and its files go with it.
  work=$(mktemp -d)
  pids=()
  cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
  }
  trap cleanup EXIT
  openbox --sm-disable >"$out_dir/user-paths-openbox.log" 2>&1 &
  pids+=($!)
  wait_for 10 xdotool search --classname '^openbox_' >/dev/null || { echo "FAIL: openbox did not start"; exit 1; }
  # The accessibility bus keeps its socket in the runtime folder.
  export XDG_RUNTIME_DIR="$work/run"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  "$at_spi" --launch-immediately >"$out_dir/user-paths-at-spi.log" 2>&1 &
  pids+=($!)
  unset QT_QPA_PLATFORM
  [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  status=0
  "$python" "$here/user_paths_test.py" "$program_dir" "$catalog_tool" "$out_dir" "${@:4}" || status=$?
  exit $status
fi

[ $# -ge 3 ] || { echo "usage: $0 PROGRAM_DIR CATALOG_TOOL OUT_DIR [CASE...]" >&2; exit 2; }
need_tools xvfb-run openbox xdotool import convert compare dbus-run-session
[ -x "$at_spi" ] && "$python" -c 'import pyatspi' 2>/dev/null ||
  { echo "missing at-spi2-core or python3-pyatspi: run scripts/setup.sh" >&2; exit 1; }
# A session bus of the run's own, for the accessibility bus to be found on.
exec 9>>"${TMPDIR:-/tmp}/gamebox-xvfb-start.lock"
flock 9
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$@"
