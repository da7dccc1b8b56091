#!/usr/bin/env bash
# A text blast to BENCH_RECIPIENTS contacts (default 10,000) on SQLite and on PostgreSQL, delivered
# to a local fake provider (fake_provider.py): prints how long the send request takes to answer,
# the delivery throughput, and p50/p99 of other requests before and while the blast is delivered.
# Sending rates are raised past any real provider's so that the server's own throughput shows.
# Usage: bench/blasts/run.sh [BUILD_DIR]   (default build/release; SAMPLES=N requests per path)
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

recipients=${BENCH_RECIPIENTS:-10000}
samples=${SAMPLES:-200}
workers=${BLAST_WORKERS:-8}
phone="+15550100100"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-bench-blasts.XXXXXX")
source "$root/bench/lib/server.sh"
source "$root/bench/lib/sign-in.sh"
provider_pid=
cleanup() { stop_tavelo; [[ -n $provider_pid ]] && kill "$provider_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

run_sql() { # URL: runs SQL from standard input
  if [[ $1 == sqlite:* ]]; then sqlite3 -bail "${1#sqlite:}" >/dev/null; else psql -q -v ON_ERROR_STOP=1 "$1" >/dev/null; fi
}
value() { # URL QUERY: prints the single value it answers
  if [[ $1 == sqlite:* ]]; then sqlite3 "${1#sqlite:}" "$2"; else psql -qtA "$1" -c "$2"; fi
}
now() { date +%s.%N; }
elapsed_ms() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.0f", (b - a) * 1000}'; }

measure() { # URL
  local url=$1 kind=${1%%:*}
  echo "== ${kind}: a blast to $recipients contacts, $workers delivery threads, $(nproc) cores"
  : >"$work/inbox.jsonl"
  rm -f "$work/port"
  python3 "$root/bench/blasts/fake_provider.py" "$work/port" "$work/inbox.jsonl" &
  provider_pid=$!
  for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.05; done
  local provider="http://127.0.0.1:$(cat "$work/port")"

  start_tavelo "$kind" --db "$url" --sms-outbox "$work/inbox.jsonl" --sms-provider-url "$provider/messages" \
    --blast-workers "$workers" --sms-rate 10000 --sms-rate-per-organiser 10000 --blast-daily-cap 1000000
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/$kind.err"; exit 1; }
  local token owner
  token=$(sign_in "$tavelo_base" "$work/inbox.jsonl" "$phone")
  token=${token%% *}
  [[ -n $token ]] || { echo "bench: sign-in failed"; exit 1; }
  owner=$(value "$url" "SELECT id FROM users WHERE phone_number = '$phone'")
  sed -e "s/@OWNER@/$owner/g" -e "s/@RECIPIENTS@/$recipients/g" -e "s/@NOW@/$(date +%s)000/g" \
    "$root/bench/blasts/seed.sql" | run_sql "$url"

  local others=("/api/text-blasts/recipient-count" "/api/events?myEvents=true&limit=20")
  echo "other requests, idle server ($samples each):"
  python3 "$root/bench/events/latency.py" "$tavelo_base" "$token" "$samples" "${others[@]}"

  local started answered
  started=$(now)
  curl -fsS -o "$work/sent.json" -X POST "$tavelo_base/api/text-blasts" -H "Authorization: Bearer $token" \
    -H 'Content-Type: application/json' -d '{"message":"Hi {first_name}, doors open at 8 for {event_name}."}'
  answered=$(now)
  echo "send accepted in $(elapsed_ms "$started" "$answered") ms: $(cat "$work/sent.json")" | cut -c1-200
  echo "other requests while the blast is delivered:"
  python3 "$root/bench/events/latency.py" "$tavelo_base" "$token" "$samples" "${others[@]}"
  local delivered=0
  for _ in $(seq 1200); do
    delivered=$(curl -fsS "$provider/stats" | python3 -c 'import json,sys; print(json.load(sys.stdin)["deliveries"])')
    [[ $delivered -ge $recipients ]] && break
    sleep 0.5
  done
  curl -fsS "$provider/stats" | python3 -c "
import json, sys
s = json.load(sys.stdin)
span = (s['last'] - s['first']) if s['first'] else 0
rate = s['deliveries'] / span if span > 0 else 0
print(f\"delivered {s['deliveries']} of $recipients ({s['posts']} posts) in {span:.1f} s: {rate:.0f} messages/s\")"
  sleep 1  # the last batches' outcomes are recorded after their sends
  echo "blast counters: $(value "$url" "SELECT delivered_count || ' delivered, ' || failed_count || ' failed' FROM text_blasts ORDER BY id DESC LIMIT 1")"
  grep -m3 'warning' "$work/$kind.err" || true
  stop_tavelo
  kill "$provider_pid" 2>/dev/null || true
  provider_pid=
  echo
}

measure "sqlite:$work/bench.db"
measure "$TAVELO_TEST_PG"
