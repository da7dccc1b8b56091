#!/usr/bin/env bash
# Builds the debug preset and runs every test suite, then builds the release preset that `make run`
# uses; exits non-zero if any suite failed.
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
run_suite "update-restart" scripts/test-update-restart.sh build/debug
run_suite "vitest" bash -c 'cd ui && npx vitest run'
run_suite "ui-lint" bash -c 'cd ui && npm run lint'
if [[ -f e2e/package.json ]]; then
  run_suite "e2e" bash -c 'cd e2e && npm test'
fi
# `make run` builds the release preset, whose optimiser warns (as errors) where the debug build
# does not look; the product must build as it is run.
run_suite "release-build" bash -c 'cmake --preset release >/dev/null && cmake --build --preset release --target tavelo-server tavelo'

if ((${#failed[@]})); then
  printf '\ntest: failed suites: %s\n' "${failed[*]}"
  exit 1
fi
printf '\ntest: all suites passed\n'
