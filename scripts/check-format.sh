#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it (.clang-format at the top).
# With --fix, rewrites them instead.
set -uo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/clang-format.$$; then
  grep -o '^[^:]*\.[ch]pp' /tmp/clang-format.$$ | sort -u | sed 's/^/unformatted: /'
  rm -f /tmp/clang-format.$$
  echo "format: run scripts/check-format.sh --fix"
  exit 1
fi
rm -f /tmp/clang-format.$$
echo "format: every C++ file is formatted"
