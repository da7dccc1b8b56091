#!/usr/bin/env bash
# Throughput of the authenticated read GET /api/auth/me against an unauthenticated answer of the
# same server (GET /api/health) in the same run, with wrk -t2 -c64 -d10s.
# Usage: bench/server/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
command -v wrk >/dev/null || { echo "bench: wrk is not installed"; exit 1; }

threads=${WRK_THREADS:-2}
connections=${WRK_CONNECTIONS:-64}
duration=${WRK_DURATION:-10s}
phone="+15550109999"

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$server_bin" --listen 127.0.0.1:0 --db "sqlite:$work/bench.db" --sms-outbox "$work/outbox.jsonl" \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 200); do
  grep -q 'listening on' "$work/server.out" 2>/dev/null && break
  sleep 0.05
done
base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/server.out" | head -1)
[[ -n $base ]] || { echo "bench: server did not start"; cat "$work/server.err"; exit 1; }

source "$root/bench/lib/sign-in.sh"
token=$(sign_in "$base" "$work/outbox.jsonl" "$phone")
token=${token%% *}
[[ -n $token ]] || { echo "bench: sign-in failed"; exit 1; }

cp "$root/bench/lib/wrk-report.lua" "$work/report.lua"

clk_tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }

# Prints: requests seconds p50_ms p99_ms errors cpu_seconds
measure() {
  local path=$1; shift
  local before after line
  before=$(cpu_ticks)
  line=$(wrk -t"$threads" -c"$connections" -d"$duration" -s "$work/report.lua" "$@" "$base$path" | grep '^RESULT')
  after=$(cpu_ticks)
  echo "${line#RESULT } $(awk -v t=$((after - before)) -v hz="$clk_tck" 'BEGIN{printf "%.3f", t/hz}')"
}

echo "wrk -t$threads -c$connections -d$duration against $server_bin ($(nproc) cores, server and wrk on the same machine)"
read -r ref_n ref_s ref_p50 ref_p99 ref_err ref_cpu < <(measure /api/health)
read -r me_n me_s me_p50 me_p99 me_err me_cpu < <(measure /api/auth/me -H "Authorization: Bearer $token")

row() { # name requests seconds p50 p99 errors cpu
  awk -v name="$1" -v n="$2" -v s="$3" -v p50="$4" -v p99="$5" -v err="$6" -v cpu="$7" 'BEGIN{
    printf "%-28s %10.0f req/s  p50 %7.3f ms  p99 %7.3f ms  cpu/req %6.1f us  errors %d\n",
      name, n/s, p50, p99, cpu*1e6/n, err }'
}
row "GET /api/health (reference)" "$ref_n" "$ref_s" "$ref_p50" "$ref_p99" "$ref_err" "$ref_cpu"
row "GET /api/auth/me (bearer)" "$me_n" "$me_s" "$me_p50" "$me_p99" "$me_err" "$me_cpu"
awk -v a="$me_n" -v as="$me_s" -v r="$ref_n" -v rs="$ref_s" 'BEGIN{
  ratio = (a/as) / (r/rs); printf "ratio authenticated/reference: %.2f (goal >= 0.60)\n", ratio }'

echo
"$root/bench/server/view-flood.sh" "$build"
