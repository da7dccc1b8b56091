#!/usr/bin/env bash
# Builds the debug preset and runs every test suite; exits non-zero if any suite failed.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
run_suite() {
  local name=$1; shift
  printf '\n=== %s ===\n' "$name"
  "$@" || failed+=("$name")
}

cmake --preset debug >/dev/null && cmake --build --preset debug || { echo "test: build failed"; exit 1; }

run_suite "cpp-format" scripts/check-format.sh
run_suite "ctest" ctest --preset debug -j2
run_suite "vitest" bash -c 'cd ui && npx vitest run'
run_suite "ui-lint" bash -c 'cd ui && npm run lint'
if [[ -f e2e/package.json ]]; then
  run_suite "e2e" bash -c 'cd e2e && npm test'
fi

if ((${#failed[@]})); then
  printf '\ntest: failed suites: %s\n' "${failed[*]}"
  exit 1
fi
printf '\ntest: all suites passed\n'
