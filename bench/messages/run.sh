#!/usr/bin/env bash
# The inbox at scale, on SQLite and on PostgreSQL: seeds BENCH_MESSAGES messages (default
# 1,000,000) over BENCH_CONVERSATIONS conversations (default 10,000) with bulk statements
# (seed.sql), signs in as a reader who is a member of READER_CONVERSATIONS of them (default 200),
# prints p50/p99 of the conversation list, the newest page of 50 messages and an older page, and
# wrk throughput of the list poll (plain, and as the interface polls: with the ETag of its last
# answer) and of the newest page polled the same way, against the health answer in the same run.
# Usage: bench/messages/run.sh [BUILD_DIR]   (default build/release; SAMPLES=N requests per path)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
for tool in wrk sqlite3 psql python3 curl; do command -v $tool >/dev/null || { echo "bench: $tool is not installed"; exit 1; }; done

# A throwaway PostgreSQL for the run; the script runs again inside it.
if [[ -z ${TAVELO_TEST_PG:-} ]]; then
  exec "$root/scripts/with-postgres.sh" "$0" "$build"
fi

users=${BENCH_USERS:-20000}
conversations=${BENCH_CONVERSATIONS:-10000}
messages=${BENCH_MESSAGES:-1000000}
reader_conversations=${READER_CONVERSATIONS:-200}
samples=${SAMPLES:-300}
threads=${WRK_THREADS:-2}
connections=${WRK_CONNECTIONS:-64}
duration=${WRK_DURATION:-10s}
phone="+15550100100"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-bench-messages.XXXXXX")
source "$root/bench/lib/server.sh"
source "$root/bench/lib/sign-in.sh"
cleanup() { stop_tavelo; rm -rf "$work"; }
trap cleanup EXIT
cp "$root/bench/lib/wrk-report.lua" "$work/report.lua"
cat "$root/bench/lib/wrk-report.lua" "$root/bench/messages/revalidate.lua" >"$work/revalidate.lua"

run_sql() { # URL: runs SQL from standard input
  if [[ $1 == sqlite:* ]]; then sqlite3 -bail "${1#sqlite:}" >/dev/null; else psql -q -v ON_ERROR_STOP=1 "$1" >/dev/null; fi
}
value() { # URL QUERY: prints the single value it answers
  if [[ $1 == sqlite:* ]]; then sqlite3 "${1#sqlite:}" "$2"; else psql -qtA "$1" -c "$2"; fi
}
wrk_result() { # PATH [wrk options]: RESULT requests seconds p50 p99 errors
  local path=$1; shift
  wrk -t"$threads" -c"$connections" -d"$duration" -s "$work/report.lua" "$@" "$tavelo_base$path" | grep '^RESULT'
}
poll_result() { # PATH TAG [wrk options]: RESULT requests seconds p50 p99 errors full-answers
  local path=$1 tag=$2; shift 2
  wrk -t"$threads" -c"$connections" -d"$duration" -s "$work/revalidate.lua" -H "If-None-Match: $tag" "$@" \
      "$tavelo_base$path" | awk '/^RESULT/ { r = $0 } /^FULL/ { f = $2 } END { print r, f }'
}
row() {
  awk -v name="$1" -v n="$2" -v s="$3" -v p50="$4" -v p99="$5" -v err="$6" 'BEGIN{
    printf "%-44s %9.0f req/s  p50 %7.3f ms  p99 %7.3f ms  errors %d\n", name, n/s, p50, p99, err }'
}

measure() { # URL
  local url=$1 kind=${1%%:*}
  echo "== ${kind}: $messages messages in $conversations conversations, a reader in $reader_conversations of them"
  : >"$work/outbox.jsonl"
  start_tavelo migrate --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/migrate.err"; exit 1; }
  stop_tavelo
  local base started
  base=$(value "$url" "SELECT COALESCE(MAX(id), 0) FROM users")
  started=$(date +%s.%N)
  sed -e "s/@USERS@/$users/g" -e "s/@CONVERSATIONS@/$conversations/g" -e "s/@MESSAGES@/$messages/g" \
      -e "s/@READER_CONVERSATIONS@/$reader_conversations/g" -e "s/@BASE@/$base/g" -e "s/@NOW@/$(date +%s)000/g" \
      "$root/bench/messages/seed.sql" | run_sql "$url"
  [[ $url == sqlite:* ]] || echo "VACUUM ANALYZE" | run_sql "$url"
  echo "seeded in $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b - a}') s:" \
       "$(value "$url" "SELECT COUNT(*) FROM messages") messages," \
       "$(value "$url" "SELECT COUNT(*) FROM conversation_members WHERE user_id = $((base + 1))") of them the reader's"

  start_tavelo "$kind" --db "$url" --sms-outbox "$work/outbox.jsonl"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/$kind.err"; exit 1; }
  local token chat cursor tag page_tag
  token=$(sign_in "$tavelo_base" "$work/outbox.jsonl" "$phone")
  token=${token%% *}
  [[ -n $token ]] || { echo "bench: sign-in failed"; exit 1; }
  chat=$(value "$url" "SELECT MIN(conversation_id) FROM conversation_members WHERE user_id = $((base + 1))")
  # The cursor after the newest ten: the older page then starts in the middle of the conversation.
  cursor=$(curl -fsS "$tavelo_base/api/conversations/$chat/messages?limit=10" -H "Authorization: Bearer $token" |
           python3 -c 'import json,sys; print(json.load(sys.stdin)["nextCursor"])')
  local listed
  listed=$(curl -fsS "$tavelo_base/api/conversations" -H "Authorization: Bearer $token" |
           python3 -c 'import json,sys; print(len(json.load(sys.stdin)["conversations"]))')
  echo "the list holds $listed conversations (the reader's and the concierge's)"
  echo "latency over one keep-alive connection, $samples requests each (goal: <= 5 ms p50)"
  python3 "$root/bench/events/latency.py" "$tavelo_base" "$token" "$samples" \
    "/api/conversations" \
    "/api/conversations/$chat/messages?limit=50" \
    "/api/conversations/$chat/messages?limit=50&cursor=$cursor"

  etag_of() { curl -fsS -D - -o /dev/null "$tavelo_base$1" -H "Authorization: Bearer $token" |
               tr -d '\r' | awk -F': ' 'tolower($1) == "etag" { print $2 }'; }
  echo "wrk -t$threads -c$connections -d$duration (server and wrk on the same machine)"
  local ref_n ref_s ref_p50 ref_p99 ref_err list_n list_s list_p50 list_p99 list_err
  local me_n me_s me_p50 me_p99 me_err
  local same_n same_s same_p50 same_p99 same_err same_full page_n page_s page_p50 page_p99 page_err page_full
  read -r _ ref_n ref_s ref_p50 ref_p99 ref_err < <(wrk_result /api/health)
  # Every signed-in request pays for its bearer check: the floor under any poll of the inbox.
  read -r _ me_n me_s me_p50 me_p99 me_err < <(wrk_result /api/auth/me -H "Authorization: Bearer $token")
  read -r _ list_n list_s list_p50 list_p99 list_err < <(wrk_result /api/conversations -H "Authorization: Bearer $token")
  # Tags turn over each minute: each run starts from a fresh one, as a poller would hold.
  tag=$(etag_of /api/conversations)
  read -r _ same_n same_s same_p50 same_p99 same_err same_full < <(poll_result /api/conversations "$tag" \
    -H "Authorization: Bearer $token")
  page_tag=$(etag_of "/api/conversations/$chat/messages?limit=50")
  read -r _ page_n page_s page_p50 page_p99 page_err page_full < <(poll_result \
    "/api/conversations/$chat/messages?limit=50" "$page_tag" -H "Authorization: Bearer $token")
  row "GET /api/health (reference)" "$ref_n" "$ref_s" "$ref_p50" "$ref_p99" "$ref_err"
  row "GET /api/auth/me (signed-in reference)" "$me_n" "$me_s" "$me_p50" "$me_p99" "$me_err"
  row "GET /api/conversations (200 with the list)" "$list_n" "$list_s" "$list_p50" "$list_p99" "$list_err"
  row "GET /api/conversations (304, nothing new)" "$same_n" "$same_s" "$same_p50" "$same_p99" "$same_err"
  row "GET newest 50 messages (304, nothing new)" "$page_n" "$page_s" "$page_p50" "$page_p99" "$page_err"
  echo "answers that were not a 304 (a tag turning over): list $same_full, page $page_full"
  awk -v a="$list_n" -v as="$list_s" -v b="$same_n" -v bs="$same_s" -v c="$page_n" -v cs="$page_s" \
      -v r="$ref_n" -v rs="$ref_s" -v m="$me_n" -v ms="$me_s" 'BEGIN{
    printf "ratio list poll/reference: %.2f, with If-None-Match: %.2f (goal >= 0.50); newest page with it: %.2f\n",
      (a/as)/(r/rs), (b/bs)/(r/rs), (c/cs)/(r/rs)
    printf "signed-in reference/reference: %.2f; list poll with If-None-Match/signed-in reference: %.2f\n",
      (m/ms)/(r/rs), (b/bs)/(m/ms) }'
  stop_tavelo
  echo
}

measure "sqlite:$work/bench.db"
measure "$TAVELO_TEST_PG"
