#!/usr/bin/env bash
# Runs every benchmark under bench/ against the release build; each prints its own figures.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for script in bench/*/run.sh; do
  [[ -x $script ]] || continue
  printf '\n=== %s ===\n' "$script"
  "$script" build/release || { echo "bench: $script failed"; status=1; }
done
exit $status
