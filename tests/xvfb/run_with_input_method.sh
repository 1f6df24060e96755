#!/usr/bin/env bash
# Runs a test program with a real Chinese input method, as a user of a Linux desktop has one:
# fcitx5 with its pinyin engine, or ibus with libpinyin, on a session bus of the run's own and
# with a home of its own (the user's pinyin profile is written here), on the X display the caller
# runs on (run_with_window_manager.sh). The program gets QT_IM_MODULE for the input method and
# GAMEBOX_INPUT_METHOD=fcitx5|ibus; the input method starts switched off, as a desktop's does.
#
#   run_with_input_method.sh fcitx5|ibus TEST_PROGRAM [ARGS...]
set -euo pipefail
trap 'echo "FAIL: $0 line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
[ $# -ge 2 ] || { echo "usage: $0 fcitx5|ibus TEST_PROGRAM [ARGS...]" >&2; exit 2; }
method=$1
shift
[ -n "${DISPLAY:-}" ] || { echo "no X display: run under run_with_window_manager.sh" >&2; exit 1; }
for tool in dbus-daemon "$method"; do
  [ "$tool" = ibus ] && tool=ibus-daemon
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh" >&2; exit 1; }
done

home=$(mktemp -d "${TMPDIR:-/tmp}/gamebox-im-XXXXXX")
bus_pid=
im_pid=
cleanup() {
  # ibus ends the engines it started itself; killed, it would leave them behind.
  if [ "$method" = ibus ] && [ -n "$im_pid" ]; then ibus exit >/dev/null 2>&1 || true; fi
  for pid in $im_pid $bus_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$home" 2>/dev/null || true
}
trap cleanup EXIT
export HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
export XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
# Settings kept in memory: no dconf service on this bus.
export GSETTINGS_BACKEND=memory

# A bus that starts no services by itself: asked for an input method that is not up yet (as
# fcitx5-remote asks), a session bus would start another one from the system's service files.
cat >"$home/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$home/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$home/bus.conf" --nofork >"$home/bus.log" 2>&1 &
bus_pid=$!
wait_for_file() {
  local deadline=$((SECONDS + 20))
  until [ -e "$1" ]; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}
wait_for_file "$home/bus" || { echo "FAIL: no session bus"; cat "$home/bus.log"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="unix:path=$home/bus"

case "$method" in
  fcitx5)
    # The user's profile: an English keyboard and pinyin, switched with Ctrl+Space.
    mkdir -p "$XDG_CONFIG_HOME/fcitx5/conf"
    cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'EOF'
[Groups/0]
Name=默认
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=默认
EOF
    # Nothing from the network, no hints that change what a key does.
    cat >"$XDG_CONFIG_HOME/fcitx5/conf/pinyin.conf" <<'EOF'
CloudPinyinEnabled=False
PageSize=5
EOF
    fcitx5 --disable=cloudpinyin,clipboard,notifications,kimpanel,ibusfrontend,wayland,waylandim \
      >"$home/im.log" 2>&1 &
    im_pid=$!
    deadline=$((SECONDS + 30))
    until fcitx5-remote >/dev/null 2>&1; do
      if [ $SECONDS -ge $deadline ] || ! kill -0 "$im_pid" 2>/dev/null; then
        echo "FAIL: fcitx5 did not start"; cat "$home/im.log"; exit 1
      fi
      sleep 0.2
    done
    export QT_IM_MODULE=fcitx
    ;;
  ibus)
    ibus-daemon --panel=disable --emoji-extension=disable >"$home/im.log" 2>&1 &
    im_pid=$!
    deadline=$((SECONDS + 30))
    # The engine is there once the daemon has started it (the first ask may fail meanwhile).
    until ibus engine libpinyin >/dev/null 2>&1; [ "$(ibus engine 2>/dev/null)" = libpinyin ]; do
      if [ $SECONDS -ge $deadline ] || ! kill -0 "$im_pid" 2>/dev/null; then
        echo "FAIL: ibus did not start"; cat "$home/im.log"; exit 1
      fi
      sleep 0.2
    done
    ibus engine xkb:us::eng
    IBUS_ADDRESS=$(ibus address)
    export IBUS_ADDRESS QT_IM_MODULE=ibus
    ;;
  *)
    echo "unknown input method $method" >&2
    exit 2
    ;;
esac
export GAMEBOX_INPUT_METHOD=$method
status=0
"$@" || status=$?
if [ $status -ne 0 ]; then
  echo "--- the input method's log"
  cat "$home/im.log"
fi
exit $status
