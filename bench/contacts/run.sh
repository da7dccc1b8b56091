#!/usr/bin/env bash
# The contact list at scale, on SQLite and on PostgreSQL: seeds BENCH_CONTACTS contacts from events
# (default 100,000) into a freshly migrated database, prints p50/p99 of the contacts page without a
# search and with searches of several selectivities (goal: <= 20 ms p50), then imports
# BENCH_IMPORT contacts (default 50,000) through the import endpoint and prints the time and the
# server's peak memory.
# Usage: bench/contacts/run.sh [BUILD_DIR]   (default build/release; SAMPLES=N requests per path)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
for tool in sqlite3 psql python3 curl; do command -v $tool >/dev/null || { echo "bench: $tool is not installed"; exit 1; }; done

if [[ -z ${TAVELO_TEST_PG:-} ]]; then
  exec "$root/scripts/with-postgres.sh" "$0" "$build"
fi

contacts=${BENCH_CONTACTS:-100000}
imported=${BENCH_IMPORT:-50000}
samples=${SAMPLES:-200}
phone="+15550100100"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-bench-contacts.XXXXXX")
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

measure() { # URL
  local url=$1 kind=${1%%:*}
  echo "== ${kind}: $contacts contacts from events, then $imported imported"
  : >"$work/outbox.jsonl"
  start_tavelo migrate --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/migrate.err"; exit 1; }
  stop_tavelo
  local started
  started=$(date +%s.%N)
  sed -e "s/@CONTACTS@/$contacts/g" -e "s/@ORGANISER@/$phone/g" -e "s/@NOW@/$(date +%s)000/g" \
      "$root/bench/contacts/seed.sql" | run_sql "$url"
  [[ $url == sqlite:* ]] || echo "VACUUM ANALYZE" | run_sql "$url"
  echo "seeded in $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b - a}') s:" \
       "$(value "$url" "SELECT COUNT(*) FROM owner_contacts") contacts ($(nproc) cores)"

  start_tavelo "$kind" --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/$kind.err"; exit 1; }
  local token
  token=$(sign_in "$tavelo_base" "$work/outbox.jsonl" "$phone")
  token=${token%% *}
  [[ -n $token ]] || { echo "bench: sign-in failed"; exit 1; }
  echo "latency over one keep-alive connection, $samples requests each (goal: a search <= 20 ms p50)"
  python3 "$root/bench/events/latency.py" "$tavelo_base" "$token" "$samples" \
    "/api/owner-contacts?page=1&limit=20" \
    "/api/owner-contacts?page=200&limit=20" \
    "/api/owner-contacts?page=1&limit=20&search=lastname42" \
    "/api/owner-contacts?page=1&limit=20&search=5561012345" \
    "/api/owner-contacts?page=1&limit=20&search=guest9999" \
    "/api/owner-contacts?page=1&limit=20&search=frances" \
    "/api/owner-contacts?page=40&limit=20&search=frances" \
    "/api/owner-contacts?page=1&limit=20&search=a"
  python3 "$root/bench/contacts/import_contacts.py" "$tavelo_base" "$token" "$imported" "${server_pids[-1]}"
  echo "after the import:"
  python3 "$root/bench/events/latency.py" "$tavelo_base" "$token" "$samples" \
    "/api/owner-contacts?page=1&limit=20&search=person4242" \
    "/api/owner-contacts?page=7000&limit=20"
  stop_tavelo
  echo
}

measure "sqlite:$work/bench.db"
measure "$TAVELO_TEST_PG"
