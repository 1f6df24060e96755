#!/usr/bin/env bash
# Checks that every C++ source and header of the repository is formatted by the project's
# .clang-format (clang-format from Debian 12, version 14). Lists the files that are not and fails;
# `clang-format -i FILE` formats one.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted by .clang-format (clang-format -i FILE formats it):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "formatting: ${#files[@]} files checked"
