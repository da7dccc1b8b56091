#!/usr/bin/env bash
# Search and the unread count at scale, on SQLite and on PostgreSQL: seeds BENCH_USERS people
# (default 100,000), BENCH_VENUES venues (10,000) and BENCH_EVENTS events (100,000) with bulk
# statements (seed.sql), folds them into the search index once (timed), signs in as a reader who
# follows 200 of them, and prints p50/p99 of one- to three-word searches (goal: <= 10 ms p50) and
# of the unread notification count (goal: <= 1 ms p50), beside the health answer.
# Usage: bench/search/run.sh [BUILD_DIR]   (default build/release; SAMPLES=N requests per path)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
for tool in sqlite3 psql python3 curl; do command -v $tool >/dev/null || { echo "bench: $tool is not installed"; exit 1; }; done

# A throwaway PostgreSQL for the run; the script runs again inside it.
if [[ -z ${TAVELO_TEST_PG:-} ]]; then
  exec "$root/scripts/with-postgres.sh" "$0" "$build"
fi

users=${BENCH_USERS:-100000}
venues=${BENCH_VENUES:-10000}
events=${BENCH_EVENTS:-100000}
notifications=${BENCH_NOTIFICATIONS:-5000}
samples=${SAMPLES:-200}
phone="+15550100100"
# One to three words, as people type them: a prefix, a whole name, accents and scripts folded.
queries=("zo" "ana" "jazz" "zoë martin" "jose nunez" "blue room" "midnight jazz" "harbor hall brooklyn"
         "ΖΩΗ" "анна" "summer gala" "café" "neon disco 42")

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-bench-search.XXXXXX")
source "$root/bench/lib/server.sh"
source "$root/bench/lib/sign-in.sh"
cleanup() { stop_tavelo; rm -rf "$work"; }
trap cleanup EXIT

run_sql() { # URL: runs SQL from standard input
  if [[ $1 == sqlite:* ]]; then sqlite3 -bail "${1#sqlite:}" >/dev/null; else psql -q -v ON_ERROR_STOP=1 "$1" >/dev/null; fi
}
value() { # URL QUERY: prints the single value it answers
  if [[ $1 == sqlite:* ]]; then sqlite3 "${1#sqlite:}" "$2"; else psql -qtA "$1" -c "$2"; fi
}
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b - a}'; }

measure() { # URL
  local url=$1 kind=${1%%:*}
  echo "== ${kind}: $users people, $venues venues, $events events"
  : >"$work/outbox.jsonl"
  start_tavelo migrate --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/migrate.err"; exit 1; }
  stop_tavelo
  local base venue_base started
  base=$(value "$url" "SELECT COALESCE(MAX(id), 0) FROM users")
  venue_base=$(value "$url" "SELECT COALESCE(MAX(id), 0) FROM venues")
  started=$(date +%s.%N)
  sed -e "s/@USERS@/$users/g" -e "s/@VENUES@/$venues/g" -e "s/@EVENTS@/$events/g" \
      -e "s/@NOTIFICATIONS@/$notifications/g" -e "s/@BASE@/$base/g" -e "s/@VENUE_BASE@/$venue_base/g" \
      -e "s/@NOW@/$(date +%s)000/g" "$root/bench/search/seed.sql" | run_sql "$url"
  echo "seeded in $(seconds_since "$started") s: $(value "$url" "SELECT COUNT(*) FROM search_queue") rows wait to be folded"

  start_tavelo "$kind" --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/$kind.err"; exit 1; }
  local token
  token=$(sign_in "$tavelo_base" "$work/outbox.jsonl" "$phone")
  token=${token%% *}
  [[ -n $token ]] || { echo "bench: sign-in failed"; exit 1; }
  # Each search folds a bounded batch of queued rows into the index: searches until none wait.
  started=$(date +%s.%N)
  while [[ $(value "$url" "SELECT COUNT(*) FROM search_queue") != 0 ]]; do
    curl -fsS -o /dev/null --max-time 300 "$tavelo_base/api/search?q=warm" -H "Authorization: Bearer $token"
  done
  echo "searches folded the index in $(seconds_since "$started") s:" \
       "$(value "$url" "SELECT COUNT(*) FROM search_documents") documents"
  [[ $url == sqlite:* ]] || echo "VACUUM ANALYZE" | run_sql "$url"

  local paths=(/api/health /api/notifications/unread-count /api/search/suggestions)
  for q in "${queries[@]}"; do
    paths+=("/api/search?q=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$q")")
  done
  echo "latency over one keep-alive connection, $samples requests each (goals: search <= 10 ms p50," \
       "unread count <= 1 ms p50)"
  python3 "$root/bench/events/latency.py" "$tavelo_base" "$token" "$samples" "${paths[@]}"
  for q in "zo" "zoë martin" "midnight jazz"; do
    printf '%-24s %s\n' "\"$q\" finds:" "$(curl -fsS -G "$tavelo_base/api/search" --data-urlencode "q=$q" \
      -H "Authorization: Bearer $token" | python3 -c 'import json, sys
r = json.load(sys.stdin)["results"]
print(len(r), "results, first:", ", ".join(x.get("name") or (x.get("firstName", "") + " " + (x.get("lastName") or "")) for x in r[:3]))')"
  done
  stop_tavelo
  echo
}

measure "sqlite:$work/bench.db"
measure "$TAVELO_TEST_PG"
