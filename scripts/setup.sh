#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on a Debian 12 machine.
# Safe to run again: packages already present are skipped, npm packages come from the lock file.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # build
  build-essential cmake ninja-build clang libclang-rt-14-dev pkg-config python3
  # the sources' formatting is checked with the project's .clang-format
  clang-format
  # the sample games are written in Haxe and compiled to SWF movies
  haxe
  # libraries
  nlohmann-json3-dev libjpeg62-turbo-dev zlib1g-dev liblzma-dev libgtest-dev libxcb1-dev libzip-dev
  # gamepads
  libsdl2-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-declarative-dev
  qt6-webengine-dev libgl-dev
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
  # tests that drive the program from the outside
  at-spi2-core gir1.2-atspi-2.0 python3-gi
  # fonts for the Chinese interface, and the faces that stand for the fonts games name: Song and
  # Hei (Noto CJK), Kai (AR PL UKai), metric-compatible Arial/Times New Roman/Courier New
  # (Liberation), DejaVu where those lack a character
  fonts-noto-cjk fonts-arphic-ukai fonts-liberation2 fonts-dejavu-core
  # the Debian package: dependencies from the binaries, and its checks
  dpkg-dev lintian desktop-file-utils appstream shared-mime-info
  # a catalogue opened as a file manager opens it (xdg-open, GIO)
  xdg-utils libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from elsewhere on the machine; only ask Debian for it when absent.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cd "$here"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
