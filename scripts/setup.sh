#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on a Debian 12 or 13 machine.
# Safe to run again: packages already present are skipped, npm packages come from the lock file.
# Releases name some packages differently: an entry "a|b" is the first of them that the release
# has, and "@clang@" stands for the major version of the release's clang (the sanitizers'
# runtime must match the compiler). Where a release has none of an entry's names, the script
# says which and installs nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # build
  build-essential cmake ninja-build clang libclang-rt-@clang@-dev pkg-config python3
  # the sources' formatting is checked with the project's .clang-format
  clang-format
  # the sample games are written in Haxe and compiled to SWF movies
  haxe
  # libraries
  nlohmann-json3-dev 'libjpeg62-turbo-dev|libjpeg-turbo8-dev' zlib1g-dev liblzma-dev libgtest-dev libxcb1-dev libzip-dev
  # gamepads
  libsdl2-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-declarative-dev
  qt6-webengine-dev libgl-dev
  # the player's page reports to the program through a web channel
  qt6-webchannel-dev
  # Qt's own dialogs and boxes in Chinese (the program loads qtbase_zh_CN)
  qt6-translations-l10n
  # the Unihan database: pinyin readings for finding games by pinyin
  unicode-data
  # independent Jet readers used as test oracles
  mdbtools
  # windows under a virtual display
  xvfb xauth openbox trayer xdotool x11-utils imagemagick
  # windows under a Wayland compositor: weston's headless backend, Qt's Wayland plugin, and a
  # session bus of the test's own for the tray (a StatusNotifierItem)
  weston qt6-wayland dbus-daemon dbus-bin
  # the texts of the program's windows read as a screen reader reads them (AT-SPI), for the window
  # tests that drive the program from the outside, to find what they click
  at-spi2-core gir1.2-atspi-2.0 python3-gi python3-pyatspi
  # fonts for the Chinese interface, and the faces that stand for the fonts games name: Song and
  # Hei (Noto CJK), Kai (AR PL UKai), metric-compatible Arial/Times New Roman/Courier New
  # (Liberation), DejaVu where those lack a character
  fonts-noto-cjk fonts-arphic-ukai 'fonts-liberation2|fonts-liberation' fonts-dejavu-core
  # the Debian package: dependencies from the binaries, and its checks
  dpkg-dev lintian desktop-file-utils appstream shared-mime-info
  # a catalogue opened as a file manager opens it (xdg-open, GIO)
  xdg-utils libglib2.0-bin
  # Chinese input methods for typing into games' text fields: fcitx5 with its pinyin engine and
  # Qt 6 module, ibus with libpinyin (Qt 6's ibus module is part of qt6-base)
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6 ibus ibus-libpinyin
)

installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = 'install ok installed' ]
}
# The major version of the clang that the release's "clang" package brings: the installed one,
# or else the one apt would install.
clang_major() {
  local depends
  if installed clang; then
    depends=$(dpkg-query -W -f='${Depends}' clang)
  else
    depends=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: //p')
  fi
  grep -o -m1 -E 'clang-[0-9]+' <<<"$depends" | head -1 | cut -d- -f2
}
# The names an entry stands for, one a line, "@clang@" filled in when the version is known.
names_of() {  # ENTRY
  local entry=$1
  if [[ $entry == *@clang@* ]]; then
    [ -n "$clang" ] || return 0
    entry=${entry//@clang@/$clang}
  fi
  tr '|' '\n' <<<"$entry"
}
# Entries none of whose names is installed.
unmet() {
  local entry name
  for entry in "${packages[@]}"; do
    local have=0
    while read -r name; do
      [ -n "$name" ] && installed "$name" && have=1 && break
    done < <(names_of "$entry")
    [ $have -eq 1 ] || echo "$entry"
  done
}

clang=$(clang_major || true)
mapfile -t missing < <(unmet)
# Node.js (npm installs Ruffle; node runs the tests of the player page's scripts) may come from
# elsewhere on the machine; only ask Debian for it when absent.
{ command -v node && command -v npm; } >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q
  clang=$(clang_major || true)
  [ -n "$clang" ] || { echo "setup.sh: this release has no package clang" >&2; exit 1; }
  chosen=()
  unknown=()
  for entry in "${missing[@]}"; do
    pick=""
    while read -r name; do
      # A name the release has: apt has a version of it to install.
      if grep -q '^ *Candidate: [^(]' <<<"$(apt-cache policy "$name" 2>/dev/null)"; then
        pick=$name
        break
      fi
    done < <(names_of "$entry")
    if [ -n "$pick" ]; then chosen+=("$pick"); else unknown+=("$(names_of "$entry" | paste -sd' ')"); fi
  done
  if [ ${#unknown[@]} -gt 0 ]; then
    . /etc/os-release 2>/dev/null || true
    for names in "${unknown[@]}"; do
      echo "setup.sh: ${PRETTY_NAME:-this release} has no package ${names// / or }" >&2
    done
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${chosen[@]}"
fi

cd "$here"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
