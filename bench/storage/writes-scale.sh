#!/usr/bin/env bash
# Write throughput across instances: a mix of sign-in code requests (fresh numbers and addresses),
# RSVPs (distinct user and event pairs) and profile updates (distinct users), driven by two wrk
# processes, first both at one tavelo-server, then one at each of two instances on the same
# PostgreSQL database. Writes take no database-wide lock, so the second instance should add what the
# machine has room for.
# Usage: bench/storage/writes-scale.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
command -v wrk >/dev/null || { echo "bench: wrk is not installed"; exit 1; }
if [[ -z ${TAVELO_TEST_PG:-} ]]; then
  exec "$root/scripts/with-postgres.sh" "$0" "$build"
fi
pg_base=${TAVELO_TEST_PG%/*}
duration=${WRK_DURATION:-10s}
users=${BENCH_USERS:-48}
events=${BENCH_EVENTS:-60}

work=$(mktemp -d)
source "$root/bench/lib/server.sh"
trap 'stop_tavelo; rm -rf "$work"' EXIT

# start NAME URL: sets tavelo_base
start() { start_tavelo "$1" --db "$2" --sms-outbox "$work/outbox.jsonl" --trust-proxy 127.0.0.1; }

# sign_in_as BASE PHONE ADDRESS: prints the access token (the address keeps the per-address limit
# of sign-in codes out of the way of the set-up)
sign_in_as() {
  local base=$1 phone=$2 address=$3 code
  curl -fsS -X POST "$base/api/auth/request-otp" -H 'Content-Type: application/json' -H "X-Forwarded-For: $address" \
    -d "{\"phoneNumber\":\"$phone\"}" >/dev/null
  code=$(grep "\"$phone\"" "$work/outbox.jsonl" | sed -n 's/.*Your Tavelo code is \([0-9]\{6\}\).*/\1/p' | tail -1)
  curl -fsS -X POST "$base/api/auth/verify-otp" -H 'Content-Type: application/json' \
    -d "{\"phoneNumber\":\"$phone\",\"code\":\"$code\"}" | sed -n 's/.*"accessToken":"\([^"]*\)".*/\1/p'
}

# prepare DB_NAME: users, events and the wrk script for a fresh database
prepare() {
  local base=$1 round=$2 organiser
  organiser=$(sign_in_as "$base" "+1555011${round}000" "10.250.$round.1")
  local event_ids=()
  for i in $(seq 1 "$events"); do
    local id
    id=$(curl -fsS -X POST "$base/api/events" -H "Authorization: Bearer $organiser" -H 'Content-Type: application/json' \
      -d "{\"name\":\"Bench $i\",\"startDate\":\"2030-06-01T19:00:00.000Z\",\"isPublic\":true}" | grep -o '"id":[0-9]*' | head -1 | cut -d: -f2)
    curl -fsS -X PATCH "$base/api/events/$id" -H "Authorization: Bearer $organiser" -H 'Content-Type: application/json' \
      -d '{"status":"published"}' >/dev/null
    event_ids+=("$id")
  done
  local tokens=()
  for u in $(seq 1 "$users"); do tokens+=("$(sign_in_as "$base" "$(printf '+1555012%d%03d' "$round" "$u")" "10.251.$round.$u")"); done
  {
    printf 'local tokens = {'; printf '"%s",' "${tokens[@]}"; printf '}\n'
    printf 'local events = {'; printf '%s,' "${event_ids[@]}"; printf '}\n'
    printf 'local round = %d\n' "$round"
    cat <<'LUA'
local part, counter = 0, 0
init = function(args) part = tonumber(args[1]) end
-- Every request is a different write: part and counter make numbers, pairs and addresses unique.
request = function()
  counter = counter + 1
  local n = part * 1000000 + counter
  local kind = counter % 3
  if kind == 0 then
    return wrk.format("POST", "/api/auth/request-otp",
      { ["Content-Type"] = "application/json", ["X-Forwarded-For"] = string.format("10.%d.%d.%d", part, math.floor(n / 256) % 256, n % 256) },
      string.format('{"phoneNumber":"+1556%d%07d"}', round, n))
  end
  local user = n % #tokens + 1
  local auth = { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. tokens[user] }
  if kind == 1 then
    local event = events[math.floor(n / #tokens) % #events + 1]
    return wrk.format("POST", "/api/events/" .. event .. "/rsvp", auth, "{}")
  end
  return wrk.format("PUT", "/api/users/profile", auth, '{"bio":"write ' .. n .. '"}')
end
done = function(summary, latency, requests)
  io.write(string.format("RESULT %d %.3f %.3f %.3f %d\n", summary.requests, summary.duration / 1e6,
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, summary.errors.status))
end
LUA
  } >"$work/mix-$round.lua"
}

# drive SCRIPT URL_A URL_B: two wrk processes at once; prints "writes/s p50 p99 non-2xx"
drive() {
  local script=$1 a=$2 b=$3
  wrk -t1 -c8 -d"$duration" -s "$script" "$a" -- 1 >"$work/w1" &
  local w1=$!
  wrk -t1 -c8 -d"$duration" -s "$script" "$b" -- 2 >"$work/w2"
  wait "$w1"
  awk '/^RESULT/ {n += $2; s = $3; p50 += $4 / 2; if ($5 > p99) p99 = $5; e += $6}
       END {printf "%.0f writes/s  p50 %.2f ms  p99 %.2f ms  non-2xx %d", n / s, p50, p99, e}' "$work/w1" "$work/w2"
}

echo "write mix (code requests, RSVPs, profile updates), 2 x wrk -t1 -c8 -d$duration, PostgreSQL, $(nproc) cores, all on one machine"
psql -q "$TAVELO_TEST_PG" -c "CREATE DATABASE writes_one" -c "CREATE DATABASE writes_two"
start one "$pg_base/writes_one"
a=$tavelo_base
prepare "$a" 1
one=$(drive "$work/mix-1.lua" "$a" "$a")
echo "  one instance:   $one"
stop_tavelo
start two_a "$pg_base/writes_two"
a=$tavelo_base
start two_b "$pg_base/writes_two"
b=$tavelo_base
prepare "$a" 2
two=$(drive "$work/mix-2.lua" "$a" "$b")
echo "  two instances:  $two"
awk -v one="${one%% *}" -v two="${two%% *}" 'BEGIN { printf "  ratio two/one: %.2f (goal >= 1.6)\n", two / one }'
