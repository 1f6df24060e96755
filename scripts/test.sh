#!/usr/bin/env bash
# Installs what is missing, checks the sources' formatting, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, warnings as errors, the fuzz target included) and runs every test: the window tests on
# an X display and, some of them, under a Wayland compositor; the package test on the release
# build that the README makes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh
# Formatting first: it takes seconds and needs no build.
bash scripts/check_format.sh

# The package test checks the package users make: from the README's release build.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
  -DGAMEBOX_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DGAMEBOX_SANITIZE=ON -DGAMEBOX_WERROR=ON -DGAMEBOX_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j2
