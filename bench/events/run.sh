#!/usr/bin/env bash
# The analytics series, marketing statistics and attendee pages at scale: seeds --demo-scale
# (default 100: 100 events, 100,000 attendees on one, 10,000,000 link views over a year) into a
# fresh SQLite file, prints p50/p99 per endpoint, wrk throughput of the attendee page (plain and
# with a rare and a common search) against the unauthenticated GET /api/health of the same server,
# and the sketches' error against exact counts.
# Usage: bench/events/run.sh [BUILD_DIR]   (default build/release; DEMO_SCALE=N for another size;
#        BENCH_DB=postgresql://... runs the same measurements on that PostgreSQL database instead)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
for tool in wrk sqlite3 psql python3 curl; do command -v $tool >/dev/null || { echo "bench: $tool is not installed"; exit 1; }; done

scale=${DEMO_SCALE:-100}
samples=${SAMPLES:-200}
threads=${WRK_THREADS:-2}
connections=${WRK_CONNECTIONS:-64}
duration=${WRK_DURATION:-10s}
phone="+15550100100"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-bench-events.XXXXXX")
server_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

db_url=${BENCH_DB:-sqlite:$work/bench.db}
sql() { # query: prints the single value it answers
  if [[ $db_url == sqlite:* ]]; then sqlite3 "$work/bench.db" "$1"; else psql -qtA "$db_url" -c "$1"; fi
}
echo "database: ${db_url%%:*}"
"$server_bin" --listen 127.0.0.1:0 --db "$db_url" --sms-outbox "$work/outbox.jsonl" \
  --demo-scale "$scale" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
# Seeding the full set takes minutes on two cores.
for _ in $(seq 36000); do
  grep -q 'listening on' "$work/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { echo "bench: server exited"; cat "$work/server.err"; exit 1; }
  sleep 0.1
done
base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/server.out" | head -1)
[[ -n $base ]] || { echo "bench: server did not start"; cat "$work/server.err"; exit 1; }
grep -E 'seeding|seeded' "$work/server.out"
[[ $db_url == sqlite:* ]] && echo "database file: $(du -h "$work/bench.db" | cut -f1) ($(nproc) cores)"

source "$root/bench/lib/sign-in.sh"
token=$(sign_in "$base" "$work/outbox.jsonl" "$phone")
token=${token%% *}
[[ -n $token ]] || { echo "bench: sign-in failed"; exit 1; }

big=$(sql "SELECT id FROM events ORDER BY attendee_count DESC LIMIT 1")
attendees=$(sql "SELECT attendee_count FROM events WHERE id = $big")
views=$(sql "SELECT COUNT(*) FROM link_views")
echo "event $big: $attendees attendees; $views link views in all"
echo
echo "latency over one keep-alive connection, $samples requests each (goals: series <= 20 ms p50, statistics <= 2 ms p50)"
python3 "$root/bench/events/latency.py" "$base" "$token" "$samples" \
  /api/analytics/dashboard/timeseries?range={1D,1W,1M,3M,6M,1Y} \
  /api/analytics/revenue/timeseries?range={1D,1M,1Y} \
  "/api/analytics/events/$big/timeseries?range="{1D,1M,1Y} \
  "/api/analytics/events/$big/marketing/stats" \
  "/api/events/$big/attendees?page=1&limit=30" \
  "/api/events/$big/attendees?page=1&limit=30&status=checked_in" \
  "/api/events/$big/attendees?page=1&limit=30&search=mia" \
  "/api/events/$big/attendees?page=1&limit=30&search=nguyen4" \
  "/api/owner-contacts?page=1&limit=20"

echo
echo "distinct visitors, served against exact counts from the raw rows"
[[ $db_url == sqlite:* ]] || echo "(measured on the SQLite run; the sketches are the same on both databases)"
for range in $([[ $db_url == sqlite:* ]] && echo 1W 1Y); do
  answer=$(curl -fsS "$base/api/analytics/dashboard/timeseries?range=$range" -H "Authorization: Bearer $token")
  python3 - "$work/bench.db" "$range" "$answer" <<'PY'
import json, sqlite3, sys
db, range_code, answer = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
from datetime import datetime
ms = lambda s: int(datetime.strptime(s, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=__import__("datetime").timezone.utc).timestamp() * 1000)
conn = sqlite3.connect(db)
starts = [ms(p["date"]) for p in answer["data"]]
exact_total = conn.execute("SELECT COUNT(DISTINCT visitor_id) FROM link_views WHERE viewed_at >= ?", (starts[0],)).fetchone()[0]
print(f"{range_code}: total {answer['totals']['uniqueVisitors']} served, {exact_total} exact")
worst = 0.0
for i, point in enumerate(answer["data"]):
    end = starts[i + 1] if i + 1 < len(starts) else 1 << 62
    exact = conn.execute("SELECT COUNT(DISTINCT visitor_id) FROM link_views WHERE viewed_at >= ? AND viewed_at < ?",
                         (starts[i], end)).fetchone()[0]
    if exact:
        worst = max(worst, abs(point["uniqueVisitors"] - exact) / exact)
print(f"{range_code}: largest per-bucket sketch error {worst * 100:.2f} % over {len(starts)} buckets")
PY
done

cp "$root/bench/lib/wrk-report.lua" "$work/report.lua"
measure() {
  local path=$1; shift
  wrk -t"$threads" -c"$connections" -d"$duration" -s "$work/report.lua" "$@" "$base$path" | grep '^RESULT'
}
echo
echo "wrk -t$threads -c$connections -d$duration (server and wrk on the same machine)"
read -r _ ref_n ref_s ref_p50 ref_p99 ref_err < <(measure /api/health)
read -r _ page_n page_s page_p50 page_p99 page_err < <(measure "/api/events/$big/attendees?page=1&limit=30" \
  -H "Authorization: Bearer $token")
# A common first name (about one guest in thirty) and a rare user-name prefix: the total of a
# search counts every match, so the common one is the costly one.
read -r _ rare_n rare_s rare_p50 rare_p99 rare_err < <(measure "/api/events/$big/attendees?page=1&limit=30&search=nguyen4" \
  -H "Authorization: Bearer $token")
read -r _ common_n common_s common_p50 common_p99 common_err < <(measure "/api/events/$big/attendees?page=1&limit=30&search=mia" \
  -H "Authorization: Bearer $token")
row() {
  awk -v name="$1" -v n="$2" -v s="$3" -v p50="$4" -v p99="$5" -v err="$6" 'BEGIN{
    printf "%-44s %9.0f req/s  p50 %7.3f ms  p99 %7.3f ms  errors %d\n", name, n/s, p50, p99, err }'
}
ratio() {
  awk -v name="$1" -v a="$2" -v as="$3" -v r="$ref_n" -v rs="$ref_s" 'BEGIN{
    printf "ratio %-38s %.2f (goal >= 0.50)\n", name "/reference:", (a/as) / (r/rs) }'
}
row "GET /api/health (reference)" "$ref_n" "$ref_s" "$ref_p50" "$ref_p99" "$ref_err"
row "GET attendees page of 30 (bearer)" "$page_n" "$page_s" "$page_p50" "$page_p99" "$page_err"
row "GET attendees page, search=nguyen4" "$rare_n" "$rare_s" "$rare_p50" "$rare_p99" "$rare_err"
row "GET attendees page, search=mia" "$common_n" "$common_s" "$common_p50" "$common_p99" "$common_err"
ratio "attendee page" "$page_n" "$page_s"
ratio "page with search=nguyen4" "$rare_n" "$rare_s"
ratio "page with search=mia" "$common_n" "$common_s"
echo "matches: nguyen4 $(curl -fsS "$base/api/events/$big/attendees?limit=1&search=nguyen4" -H "Authorization: Bearer $token" | python3 -c 'import json,sys; print(json.load(sys.stdin)["total"])'),"\
  "mia $(curl -fsS "$base/api/events/$big/attendees?limit=1&search=mia" -H "Authorization: Bearer $token" | python3 -c 'import json,sys; print(json.load(sys.stdin)["total"])')"
