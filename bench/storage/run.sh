#!/usr/bin/env bash
# The same requests against SQLite and PostgreSQL side by side, with wrk: the authenticated read
# (GET /api/auth/me), a write transaction (PUT /api/users/profile) and the token rotation
# (POST /api/auth/refresh, one chained session per wrk connection). PostgreSQL also runs with more
# worker threads, to show what blocking a thread on a database round trip costs.
# Usage: bench/storage/run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
command -v wrk >/dev/null || { echo "bench: wrk is not installed"; exit 1; }

# A throwaway PostgreSQL for the run; the script runs again inside it.
if [[ -z ${TAVELO_TEST_PG:-} ]]; then
  exec "$root/scripts/with-postgres.sh" "$0" "$build"
fi
pg_base=${TAVELO_TEST_PG%/*}

threads=${WRK_THREADS:-2}
connections=${WRK_CONNECTIONS:-64}
chains=${WRK_REFRESH_CHAINS:-4}
duration=${WRK_DURATION:-10s}

work=$(mktemp -d)
server_pid=""
stop_server() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
}
cleanup() { stop_server; rm -rf "$work"; }
trap cleanup EXIT

cp "$root/bench/lib/wrk-report.lua" "$work/report.lua"

# start_server URL [ARGS...]: sets $base
start_server() {
  local url=$1; shift
  : >"$work/outbox.jsonl"
  "$server_bin" --listen 127.0.0.1:0 --db "$url" --sms-outbox "$work/outbox.jsonl" "$@" \
    >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  for _ in $(seq 200); do
    grep -q 'listening on' "$work/server.out" 2>/dev/null && break
    sleep 0.05
  done
  base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/server.out" | head -1)
  [[ -n $base ]] || { echo "bench: server did not start"; cat "$work/server.err"; exit 1; }
}

# sign_in_here PHONE: prints "ACCESS REFRESH" for the server started last
source "$root/bench/lib/sign-in.sh"
sign_in_here() { sign_in "$base" "$work/outbox.jsonl" "$1"; }

# Each wrk thread owns one connection and one session, so a rotated token is used exactly once.
write_refresh_script() {
  {
    printf 'local chains = {'
    for t in "$@"; do printf '"%s",' "$t"; done
    printf '}\n'
    cat <<'LUA'
local next_chain = 0
setup = function(thread)
  next_chain = next_chain + 1
  thread:set("token", chains[next_chain])
end
request = function()
  return wrk.format("POST", "/api/auth/refresh", {["Content-Type"] = "application/json"},
    '{"refreshToken":"' .. token .. '"}')
end
response = function(status, headers, body)
  local t = body:match('"refreshToken":"([^"]+)"')
  if t then token = t end
end
LUA
    cat "$work/report.lua"
  } >"$work/refresh.lua"
}

clk_tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
# measure LABEL WRK_ARGS...: prints one row
measure() {
  local label=$1; shift
  local before after line
  before=$(cpu_ticks)
  line=$(wrk "$@" | grep '^RESULT') || { printf '%-44s wrk failed\n' "$label"; return; }
  after=$(cpu_ticks)
  read -r n s p50 p99 err <<<"${line#RESULT }"
  awk -v name="$label" -v n="$n" -v s="$s" -v p50="$p50" -v p99="$p99" -v err="$err" -v t=$((after - before)) -v hz="$clk_tck" 'BEGIN{
    printf "%-44s %8.0f req/s  p50 %7.3f ms  p99 %7.3f ms  cpu/req %6.1f us  errors %d\n",
      name, n/s, p50, p99, (t/hz)*1e6/n, err }'
  awk -v n="$n" -v s="$s" 'BEGIN { printf "%f\n", n / s }' >"$work/last-rate"
}

run_database() { # NAME URL [SERVER_ARGS...]
  local name=$1 url=$2; shift 2
  start_server "$url" "$@"
  local pair
  pair=$(sign_in_here "+15550109990")
  read -r access _ <<<"$pair"
  [[ -n $access ]] || { echo "bench: sign-in failed on $name"; exit 1; }
  local refresh_tokens=() refresh
  for i in $(seq 1 "$chains"); do
    pair=$(sign_in_here "+1555010998$i")
    read -r _ refresh <<<"$pair"
    refresh_tokens+=("$refresh")
  done
  write_refresh_script "${refresh_tokens[@]}"
  local wrk_common=(-d"$duration" -s "$work/report.lua")
  measure "$name  GET /api/health (reference)" -t"$threads" -c"$connections" "${wrk_common[@]}" "$base/api/health"
  local health_rate
  health_rate=$(cat "$work/last-rate")
  measure "$name  GET /api/auth/me" -t"$threads" -c"$connections" "${wrk_common[@]}" \
    -H "Authorization: Bearer $access" "$base/api/auth/me"
  awk -v a="$(cat "$work/last-rate")" -v h="$health_rate" -v name="$name" \
    'BEGIN { printf "%-44s %.2fx of the reference\n", name "  authenticated read", a / h }' 
  printf 'wrk.method = "PUT"\nwrk.body = %s\nwrk.headers["Content-Type"] = "application/json"\n' \
    "'{\"bio\":\"benchmark\"}'" | cat - "$work/report.lua" >"$work/profile.lua"
  measure "$name  PUT /api/users/profile" -t"$threads" -c"$connections" -d"$duration" -s "$work/profile.lua" \
    -H "Authorization: Bearer $access" "$base/api/users/profile"
  measure "$name  POST /api/auth/refresh (${chains} chains)" -t"$chains" -c"$chains" -d"$duration" \
    -s "$work/refresh.lua" "$base/api/auth/refresh"
  stop_server
}

echo "wrk -t$threads -c$connections -d$duration; $(nproc) cores, server, database and wrk on one machine"
echo "server: $server_bin"
run_database "sqlite" "sqlite:$work/bench.db"
psql -q "$TAVELO_TEST_PG" -c "CREATE DATABASE bench_default" -c "CREATE DATABASE bench_threads"
run_database "postgresql" "$pg_base/bench_default"
run_database "postgresql --threads 8" "$pg_base/bench_threads" --threads 8

if ! "$server_bin" --help | grep -q -- '--demo-scale'; then
  echo "attendee page and analytics series: not measured, this server has no --demo-scale and no events endpoints yet"
fi

echo
"$root/bench/storage/writes-scale.sh" "$build"
