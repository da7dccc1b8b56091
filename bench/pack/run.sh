#!/usr/bin/env bash
# Prints the packed interface's sizes and serve() timings from an optimised build.
# Usage: bench/pack/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
bench="$build/bench/pack/tavelo-pack-bench"
if [[ ! -x $bench ]]; then
  echo "pack bench: $bench is missing; build the release preset first (make release)" >&2
  exit 1
fi
echo "pack bench: $build (goal: stored and served each under half of 430 KB / 1.6 MB; serve() p99 <= 1 ms)"
"$bench"
