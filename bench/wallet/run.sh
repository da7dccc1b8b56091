#!/usr/bin/env bash
# The wallet at scale, on SQLite and on PostgreSQL: seeds an organiser whose ledger holds
# BENCH_ENTRIES entries (default 1,000,000) with bulk statements (seed.sql), signs in as them and
# prints p50/p99 of the balance, the first page of earnings (with its totals), a deep page and the
# payouts page, over one keep-alive connection.
# Usage: bench/wallet/run.sh [BUILD_DIR]   (default build/release; SAMPLES=N requests per path)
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

entries=${BENCH_ENTRIES:-1000000}
# A sale writes three entries and its release two more; half of the sales are released.
earnings=$(( entries * 2 / 8 ))
samples=${SAMPLES:-300}
phone="+15550100100"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-bench-wallet.XXXXXX")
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
  : >"$work/outbox.jsonl"
  start_tavelo migrate --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/migrate.err"; exit 1; }
  stop_tavelo
  local started
  started=$(date +%s.%N)
  sed -e "s/@EARNINGS@/$earnings/g" -e "s/@NOW@/$(date +%s)000/g" "$root/bench/wallet/seed.sql" | run_sql "$url"
  [[ $url == sqlite:* ]] || echo "VACUUM ANALYZE" | run_sql "$url"
  echo "== ${kind}: $(value "$url" "SELECT COUNT(*) FROM ledger_entries") ledger entries," \
       "$(value "$url" "SELECT COUNT(*) FROM wallet_earnings") earnings of one organiser," \
       "seeded in $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b - a}') s"

  start_tavelo "$kind" --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/$kind.err"; exit 1; }
  local token
  token=$(sign_in "$tavelo_base" "$work/outbox.jsonl" "$phone")
  token=${token%% *}
  [[ -n $token ]] || { echo "bench: sign-in failed"; exit 1; }
  echo "latency over one keep-alive connection, $samples requests each (goal: <= 5 ms p50)"
  python3 "$root/bench/events/latency.py" "$tavelo_base" "$token" "$samples" \
    "/api/stripe-connect/payouts/balance" \
    "/api/stripe-connect/earnings?page=1&limit=20" \
    "/api/stripe-connect/earnings?page=500&limit=20" \
    "/api/stripe-connect/payouts?page=1&limit=20"
  stop_tavelo
  echo
}

measure "sqlite:$work/bench.db"
measure "$TAVELO_TEST_PG"
