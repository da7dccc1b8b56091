#!/usr/bin/env bash
# The guest list as CSV at scale, and what team access costs an attendee page. Seeds --demo-scale
# (default 100: 100,000 attendees on one event) into a fresh database, restarts the server on it
# (so the seeding's memory is not counted), then prints:
#  - the export of the whole list: time to the first byte and to the last, rows, size, and the
#    server's resident memory sampled during it (heap apart from the database's mapped pages);
#  - p50/p99 of an attendee page read by the owner and by a team member (a Manager), whose access
#    takes the team check; the difference is what the check adds.
# Usage: bench/events/export.sh [BUILD_DIR]   (default build/release; DEMO_SCALE=N for another size;
#        BENCH_DB=postgresql://... runs the same on that PostgreSQL database instead)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin="$build/server/tavelo-server"
[[ -x $server_bin ]] || { echo "bench: $server_bin not built (cmake --build --preset release)"; exit 1; }
for tool in sqlite3 psql python3 curl; do command -v $tool >/dev/null || { echo "bench: $tool is not installed"; exit 1; }; done

scale=${DEMO_SCALE:-100}
samples=${SAMPLES:-300}
owner_phone="+15550100100"
member_phone="+15550100999"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-bench-export.XXXXXX")
server_pid=""
stop_server() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  server_pid=""
}
cleanup() {
  stop_server || true
  rm -rf "$work"
}
trap cleanup EXIT

db_url=${BENCH_DB:-sqlite:$work/bench.db}
sql() { # query: prints the single value it answers
  if [[ $db_url == sqlite:* ]]; then sqlite3 "$work/bench.db" "$1"; else psql -qtA "$db_url" -c "$1"; fi
}
start_server() { # extra arguments
  : >"$work/server.out"
  "$server_bin" --listen 127.0.0.1:0 --db "$db_url" --sms-outbox "$work/outbox.jsonl" "$@" \
    >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  # Seeding the full set takes minutes on two cores.
  for _ in $(seq 36000); do
    grep -q 'listening on' "$work/server.out" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || { echo "bench: server exited"; cat "$work/server.err"; exit 1; }
    sleep 0.1
  done
  base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/server.out" | head -1)
  [[ -n $base ]] || { echo "bench: server did not start"; cat "$work/server.err"; exit 1; }
}
status_kib() { sed -n "s/^$1:[[:space:]]*\\([0-9]*\\) kB/\\1/p" "/proc/$server_pid/status"; }
# Samples the server's resident memory every 2 ms until told to stop, keeping the largest figures:
# anonymous memory (the heap: what the export itself holds) apart from file pages (SQLite reads
# the database through a memory map, whose pages count as resident while they are cached).
sample_peaks() { # output file
  python3 - "$server_pid" "$1" <<'PY'
import os, sys, time
pid, out = sys.argv[1], sys.argv[2]
peak = {"RssAnon": 0, "RssFile": 0}
while not os.path.exists(out + ".stop"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name = line.split(":")[0]
            if name in peak:
                peak[name] = max(peak[name], int(line.split()[1]))
    time.sleep(0.002)
with open(out, "w") as result:
    result.write(f"{peak['RssAnon']} {peak['RssFile']}\n")
PY
}

echo "database: ${db_url%%:*} ($(nproc) cores)"
start_server --demo-scale "$scale"
grep -E 'seeding|seeded' "$work/server.out" || true
stop_server
start_server

source "$root/bench/lib/sign-in.sh"
owner=$(sign_in "$base" "$work/outbox.jsonl" "$owner_phone")
owner=${owner%% *}
member=$(sign_in "$base" "$work/outbox.jsonl" "$member_phone")
member=${member%% *}
[[ -n $owner && -n $member ]] || { echo "bench: sign-in failed"; exit 1; }
big=$(sql "SELECT id FROM events ORDER BY attendee_count DESC LIMIT 1")
echo "event $big: $(sql "SELECT attendee_count FROM events WHERE id = $big") attendees"

# The member joins the event's team as a Manager, through the team's own requests.
api() { # method path token [body]
  curl -fsS -X "$1" "$base$2" -H "Authorization: Bearer $3" -H 'Content-Type: application/json' ${4:+-d "$4"}
}
json() { python3 -c "import json,sys; d=json.load(sys.stdin); print($1)"; }
member_id=$(api GET /api/auth/me "$member" | json 'd["id"] if "id" in d else d["user"]["id"]')
manager_role=$(api GET "/api/events/$big/team/roles" "$owner" | json '[r["id"] for r in d if r["name"] == "Manager"][0]')
invitation=$(api POST "/api/events/$big/team/invite-user" "$owner" "{\"userId\":$member_id,\"roleId\":$manager_role}" |
  json 'd["id"]')
api POST "/api/team/invitations/$invitation/accept" "$member" >/dev/null

echo
echo "CSV export of the whole list (goal: the server's peak memory stays flat)"
# Warm the statement caches and the page cache the way the list view would, then take the mark.
python3 "$root/bench/events/latency.py" "$base" "$owner" 20 "/api/events/$big/attendees?page=1&limit=30" >/dev/null
anon_before=$(status_kib RssAnon)
file_before=$(status_kib RssFile)
sample_peaks "$work/peaks" &
sampler=$!
address=$(api POST "/api/events/$big/attendees/export" "$owner" '{}')
url=$(echo "$address" | json 'd["url"]')
rows=$(echo "$address" | json 'd["rows"]')
timing=$(curl -fsS -o "$work/export.csv" -w '%{time_starttransfer} %{time_total} %{size_download}' "$url")
touch "$work/peaks.stop"
wait "$sampler"
read -r anon_peak file_peak <"$work/peaks"
read -r first_byte total bytes <<<"$timing"
lines=$(($(grep -c $'\r$' "$work/export.csv") - 1))
python3 -c 'import sys
rows, lines, size, first, total = sys.argv[1:]
print(f"rows {rows} (file holds {lines}), {size} bytes; first byte {float(first)*1000:.0f} ms, "
      f"whole file {float(total)*1000:.0f} ms ({int(lines)/float(total):,.0f} rows/s)")' "$rows" "$lines" "$bytes" "$first_byte" "$total"
echo "server memory during the export: heap (anonymous) $anon_before KiB before, peak $anon_peak KiB" \
  "(+$((anon_peak - anon_before)) KiB); database pages mapped $file_before KiB before, peak $file_peak KiB"
echo
echo "attendee page, $samples requests each: the owner, then a team member (the team check)"
python3 "$root/bench/events/latency.py" "$base" "$owner" "$samples" "/api/events/$big/attendees?page=1&limit=30" |
  sed 's/^/owner   /'
python3 "$root/bench/events/latency.py" "$base" "$member" "$samples" "/api/events/$big/attendees?page=1&limit=30" |
  sed 's/^/manager /'
