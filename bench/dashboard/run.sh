#!/usr/bin/env bash
# The 100-event dashboard in Chromium: code entered -> six tiles filled, median of RUNS (default
# 10), and the requests sent meanwhile, for this checkout's interface; with BEFORE=DIR also for
# the interface of another checkout (such as main before a change) against the same server.
# Usage: bench/dashboard/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
runs=${RUNS:-10}

if [[ -n ${BEFORE:-} ]]; then
  node "$root/bench/dashboard/measure.mjs" --tree "$BEFORE" --server "$server_bin" --runs "$runs" --label "(interface of $BEFORE)"
fi
node "$root/bench/dashboard/measure.mjs" --tree "$root" --server "$server_bin" --runs "$runs" --label "(interface of $root)"
