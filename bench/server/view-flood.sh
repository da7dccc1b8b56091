#!/usr/bin/env bash
# What a flood of public page views does to everybody else's writes: the p50/p99 of a profile write
# (PATCH /api/auth/me) alone, beside one address flooding views (refused after 120 a minute), and
# beside many addresses each under the limit (every view written). wrk -t1 per load, same machine.
# Usage: bench/server/view-flood.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
command -v wrk >/dev/null || { echo "bench: wrk is not installed"; exit 1; }
duration=${WRK_DURATION:-8s}

work=$(mktemp -d)
source "$root/bench/lib/server.sh"
trap 'stop_tavelo; rm -rf "$work"' EXIT

start_tavelo server --db "sqlite:$work/bench.db" --sms-outbox "$work/outbox.jsonl" --trust-proxy 127.0.0.1
base=$tavelo_base
[[ -n $base ]] || { echo "bench: server did not start"; cat "$work/server.err"; exit 1; }

source "$root/bench/lib/sign-in.sh"
token=$(sign_in "$base" "$work/outbox.jsonl" "+15550109998")
token=${token%% *}
event=$(curl -fsS -X POST "$base/api/events" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
  -d '{"name":"Flood night","startDate":"2030-06-01T19:00:00.000Z","isPublic":true}' | sed -n 's/^{"id":\([0-9]*\).*/\1/p')
[[ -n $event ]] || event=$(curl -fsS "$base/api/events/my-events" -H "Authorization: Bearer $token" | grep -o '"id":[0-9]*' | head -1 | cut -d: -f2)
curl -fsS -X PATCH "$base/api/events/$event" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
  -d '{"status":"published"}' >/dev/null

cp "$root/bench/lib/wrk-report.lua" "$work/report.lua"
cat >"$work/profile.lua" <<LUA
wrk.method = "PATCH"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer $token"
counter = 0
request = function()
  counter = counter + 1
  return wrk.format(nil, nil, nil, '{"bio":"write ' .. counter .. '"}')
end
$(cat "$root/bench/lib/wrk-report.lua")
LUA
cat >"$work/one-address.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["X-Forwarded-For"] = "198.51.100.1"
wrk.body = '{"visitorId":"flooder"}'
LUA
cat >"$work/many-addresses.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
counter = 0
request = function()
  counter = counter + 1
  -- a new address every 100 views keeps each one under its limit of 120 a minute
  local a = math.floor(counter / 100)
  return wrk.format(nil, nil, { ["X-Forwarded-For"] = string.format("10.%d.%d.%d", a / 65536 % 256, a / 256 % 256, a % 256),
    ["Content-Type"] = "application/json" }, '{"visitorId":"v' .. (counter % 1000) .. '"}')
end
done = function(summary, latency, requests)
  io.write(string.format("FLOOD %d %.3f %d\n", summary.requests, summary.duration / 1e6, summary.errors.status))
end
LUA
sed -i 's/^wrk.body.*$/&\ndone = function(summary, latency, requests)\n  io.write(string.format("FLOOD %d %.3f %d\\n", summary.requests, summary.duration \/ 1e6, summary.errors.status))\nend/' "$work/one-address.lua"

profile_writes() {
  wrk -t1 -c4 -d"$duration" -s "$work/profile.lua" "$base/api/auth/me" | grep '^RESULT' | awk '{printf "%.0f writes/s  p50 %.2f ms  p99 %.2f ms", $2/$3, $4, $5}'
}
with_flood() {
  local script=$1
  wrk -t1 -c16 -d"$duration" -s "$work/$script" "$base/api/public/events/$event/view" >"$work/flood.out" &
  local flood=$!
  sleep 0.5
  local line
  line=$(profile_writes)
  wait "$flood"
  local f
  f=$(grep '^FLOOD' "$work/flood.out")
  echo "$line | flood $(echo "$f" | awk '{printf "%.0f views/s, %.0f%% refused", $2/$3, 100*$4/($2>0?$2:1)}')"
}

echo "profile writes (wrk -t1 -c4 -d$duration) on SQLite, $(nproc) cores, everything on one machine"
echo "  alone:                               $(profile_writes)"
echo "  beside one address flooding views:   $(with_flood one-address.lua)"
echo "  beside many addresses under limit:   $(with_flood many-addresses.lua)"
