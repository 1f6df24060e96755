#!/usr/bin/env bash
# Checks that every C++ source and header of the repository is formatted by the project's
# .clang-format (clang-format from Debian 12, version 14). Lists the files that are not and fails;
# `clang-format -i FILE` formats one.
# Other versions lay out some constructs differently, so the check runs where version 14 is
# (Debian 12, the CI's release) and, elsewhere, says so and checks nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
version=$("$format" --version 2>/dev/null | grep -o -E 'version [0-9]+' | cut -d' ' -f2 || true)
if [ "$version" != 14 ]; then
  have="clang-format $version"
  [ -n "$version" ] || have="no clang-format"
  echo "formatting: not checked (the project's layout is clang-format 14's; this release has $have)"
  exit 0
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=()
for file in "${files[@]}"; do
  "$format" --dry-run -Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted by .clang-format (clang-format -i FILE formats it):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "formatting: ${#files[@]} files checked"
