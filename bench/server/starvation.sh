#!/usr/bin/env bash
# What one hostile client does to everybody else's requests (see starvation.py): health probes while
# one address holds thousands of idle sockets, and the server's memory while 50 connections declare
# 8 MiB bodies and send none. Defaults throughout (connection caps and deadlines).
# Usage: bench/server/starvation.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
# The flood alone needs 7,000 descriptors on this side.
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d)
source "$root/bench/lib/server.sh"
trap 'stop_tavelo; rm -rf "$work"' EXIT

start_tavelo server --db "sqlite:$work/bench.db" --sms-outbox "$work/outbox.jsonl"
base=$tavelo_base
[[ -n $base ]] || { echo "bench: server did not start"; cat "$work/server.err"; exit 1; }
source "$root/bench/lib/sign-in.sh"
token=$(sign_in "$base" "$work/outbox.jsonl" "+15550109997")
python3 "$root/bench/server/starvation.py" "$base" "${server_pids[0]}" "${token%% *}"
