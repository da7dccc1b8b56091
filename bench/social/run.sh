#!/usr/bin/env bash
# Both feed tabs at scale, on SQLite and on PostgreSQL: seeds BENCH_POSTS posts (default 1,000,000)
# by BENCH_USERS people (default 100,000) with bulk statements (seed.sql) into a freshly migrated
# database, signs in as a reader who follows READER_FOLLOWS of them (default 1,000), and prints
# p50/p99 of the "following" and "foryou" pages, a deeper page of each, and a profile's posts.
# Usage: bench/social/run.sh [BUILD_DIR]   (default build/release; SAMPLES=N requests per path)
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
posts=${BENCH_POSTS:-1000000}
reader_follows=${READER_FOLLOWS:-1000}
samples=${SAMPLES:-200}
phone="+15550100100"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-bench-social.XXXXXX")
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
  echo "== ${kind}: $users people, $posts posts, a reader following $reader_follows of them"
  : >"$work/outbox.jsonl"
  # The service migrates the empty database; the data set then goes in without it running.
  start_tavelo migrate --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/migrate.err"; exit 1; }
  stop_tavelo
  local base started
  base=$(value "$url" "SELECT COALESCE(MAX(id), 0) FROM users")
  started=$(date +%s.%N)
  sed -e "s/@USERS@/$users/g" -e "s/@POSTS@/$posts/g" -e "s/@READER_FOLLOWS@/$reader_follows/g" \
      -e "s/@BASE@/$base/g" -e "s/@NOW@/$(date +%s)000/g" "$root/bench/social/seed.sql" | run_sql "$url"
  # What autovacuum does to tables that have settled: without it every index-only read of freshly
  # loaded rows also visits the table.
  [[ $url == sqlite:* ]] || echo "VACUUM ANALYZE" | run_sql "$url"
  echo "seeded in $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b - a}') s:" \
       "$(value "$url" "SELECT COUNT(*) FROM posts") posts, $(value "$url" "SELECT COUNT(*) FROM follows") follows"
  [[ $url == sqlite:* ]] && echo "database file: $(du -h "${url#sqlite:}" | cut -f1) ($(nproc) cores)"

  start_tavelo "$kind" --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/$kind.err"; exit 1; }
  local token author
  token=$(sign_in "$tavelo_base" "$work/outbox.jsonl" "$phone")
  token=${token%% *}
  [[ -n $token ]] || { echo "bench: sign-in failed"; exit 1; }
  author=$(value "$url" "SELECT followee_id FROM follows WHERE follower_id = $((base + 1)) ORDER BY followee_id LIMIT 1")
  echo "latency over one keep-alive connection, $samples requests each (goal: feed pages <= 10 ms p50)"
  python3 "$root/bench/events/latency.py" "$tavelo_base" "$token" "$samples" \
    "/api/feed?tab=following&page=1&limit=20" \
    "/api/feed?tab=following&page=5&limit=20" \
    "/api/feed?tab=foryou&page=1&limit=20" \
    "/api/feed?tab=foryou&page=5&limit=20" \
    "/api/users/$author/posts?page=1&limit=20" \
    "/api/users/$author/followers"
  stop_tavelo
  echo
}

measure "sqlite:$work/bench.db"
measure "$TAVELO_TEST_PG"
