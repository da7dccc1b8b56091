#!/usr/bin/env bash
# What checking uploaded pictures and hashing passwords cost the server in memory and in latency.
# Pictures: for each large JPEG, PNG and WebP, one confirmation alone and eight at once (eight
# users), each on a fresh server: the rise of the server's resident high-water mark (VmHWM, reset
# through /proc/PID/clear_refs) over its resident size just before, the time until every answer
# came, what the server still held once they had, and the answers. Passwords: 16 connections
# looping on POST /api/auth/set-password for one user, with the health answer's latency beside
# them and the peak memory.
# Usage: bench/uploads/run.sh [BUILD_DIR]   (default build/release)
#   TAVELO_SERVER_BIN=PATH measures another server binary, such as an older build for comparison;
#   PARTS="pictures passwords" (the default) or either one alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
[[ $build = /* ]] || build="$root/$build"
server_bin=${TAVELO_SERVER_BIN:-$build/server/tavelo-server}
maker="$build/bench/uploads/tavelo-picture-maker"
for f in "$server_bin" "$maker"; do
  [[ -x $f ]] || { echo "bench: $f not built (cmake --build --preset release)"; exit 1; }
done
for tool in wrk curl jq; do command -v $tool >/dev/null || { echo "bench: $tool is not installed"; exit 1; }; done

parts=" ${PARTS:-pictures passwords} "
at_once=${AT_ONCE:-8}
storm_connections=${STORM_CONNECTIONS:-16}
duration=${WRK_DURATION:-10s}
# Past every picture made here, so that only the check decides.
upload_limit=$((25 * 1024 * 1024))

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-bench-uploads.XXXXXX")
source "$root/bench/lib/server.sh"
source "$root/bench/lib/sign-in.sh"
cleanup() { stop_tavelo; rm -rf "$work"; }
trap cleanup EXIT
cp "$root/bench/lib/wrk-report.lua" "$work/report.lua"

kib() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

# fresh_server: a new server on a new database; sets $pid
fresh_server() {
  stop_tavelo
  rm -rf "$work/db" "$work/uploads" && mkdir -p "$work/db"
  : >"$work/outbox.jsonl"
  start_tavelo server --db "sqlite:$work/db/bench.db" --sms-outbox "$work/outbox.jsonl" \
    --uploads-dir "$work/uploads" --max-upload-bytes "$upload_limit"
  [[ -n $tavelo_base ]] || { echo "bench: server did not start"; cat "$work/server.err"; exit 1; }
  pid=${server_pids[-1]}
}

token_for() { # N: the access token of the Nth bench user
  local pair
  pair=$(sign_in "$tavelo_base" "$work/outbox.jsonl" "+1555011$(printf %04d "$1")")
  echo "${pair%% *}"
}

upload() { # TOKEN FILE TYPE: sends the file to a fresh address; prints its file id
  local answer
  answer=$(curl -fsS -X POST "$tavelo_base/api/uploads/presigned-url" -H "Authorization: Bearer $1" \
    -H 'Content-Type: application/json' -d "{\"contentType\":\"$3\",\"fileName\":\"bench\"}")
  curl -fsS -X PUT "$(jq -r .presignedUrl <<<"$answer")" -H "Content-Type: $3" --data-binary "@$2" >/dev/null
  jq -r .fileId <<<"$answer"
}

confirmations() { # FILE TYPE COUNT: prints one row
  local file=$1 type=$2 count=$3 tokens=() ids=() curls=() i
  fresh_server
  for i in $(seq 1 "$count"); do
    tokens+=("$(token_for "$i")")
    ids+=("$(upload "${tokens[-1]}" "$file" "$type")")
  done
  local rss_before t0 t1
  rss_before=$(kib "$pid" VmRSS)
  echo 5 >"/proc/$pid/clear_refs"
  t0=$(date +%s.%N)
  for i in $(seq 0 $((count - 1))); do
    curl -sS -o "$work/answer-$i" -w '%{http_code}\n' -X POST "$tavelo_base/api/uploads/confirm" \
      -H "Authorization: Bearer ${tokens[$i]}" -H 'Content-Type: application/json' \
      -d "{\"fileId\":\"${ids[$i]}\"}" >"$work/status-$i" &
    curls+=($!)
  done
  wait "${curls[@]}"
  t1=$(date +%s.%N)
  local peak held answers refusal
  peak=$(kib "$pid" VmHWM)
  held=$(kib "$pid" VmRSS)
  answers=$(cat "$work"/status-* | sort | uniq -c | awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }')
  refusal=$(cat "$work"/answer-* | jq -r 'select(.message) | .message' 2>/dev/null | sort -u | head -2 | paste -sd'|')
  awk -v name="$(basename "$file")" -v n="$count" -v mib="$(((peak - rss_before) / 1024))" -v t0="$t0" -v t1="$t1" \
    -v kept="$(((held - rss_before) / 1024))" -v answers="$answers" 'BEGIN {
      printf "%-30s %d at once  peak +%5d MiB  held after +%5d MiB  %6.2f s  %s\n", name, n, mib, kept, t1 - t0, answers }'
  [[ -z $refusal ]] || echo "    refused: $refusal"
  rm -f "$work"/status-* "$work"/answer-*
}

echo "server: $server_bin; $(nproc) cores; peak = rise of VmHWM over VmRSS just before the requests measured"
if [[ $parts == *" pictures "* ]]; then
"$maker" "$work/pictures" | awk '{ printf "picture %-32s %9d bytes\n", $1, $2 }'
for picture in jpeg-7000x7000.jpg progressive-jpeg-4000x4000.jpg png-7000x7000.png png-4000x4000.png \
  webp-7000x7000.webp lossless-webp-4000x4000.webp; do
  case $picture in
    *.jpg) type=image/jpeg ;;
    *.png) type=image/png ;;
    *.webp) type=image/webp ;;
  esac
  confirmations "$work/pictures/$picture" "$type" 1
  confirmations "$work/pictures/$picture" "$type" "$at_once"
done
echo
fi

[[ $parts == *" passwords "* ]] || exit 0
echo "set-password: $storm_connections connections looping for $duration on one user, health measured beside them"
fresh_server
token=$(token_for 1)
health() { wrk -t1 -c1 -d"$duration" -s "$work/report.lua" "$tavelo_base/api/health" | grep '^RESULT'; }
read -r _ quiet_n _ quiet_p50 quiet_p99 _ <<<"$(health)"
rss_before=$(kib "$pid" VmRSS)
echo 5 >"/proc/$pid/clear_refs"
# A hash can take seconds under this load; wrk's default 2 s timeout would count it as lost.
wrk -t2 -c"$storm_connections" -d"$duration" --timeout 60s -s "$root/bench/uploads/password-storm.lua" \
  -H "Authorization: Bearer $token" "$tavelo_base/api/auth/set-password" | grep '^STATUS' >"$work/storm" &
storm=$!
read -r _ busy_n _ busy_p50 busy_p99 _ <<<"$(health)"
wait "$storm"
peak=$(kib "$pid" VmHWM)
read -r _ hashed limited busy other timeouts <<<"$(cat "$work/storm")"
printf 'health alone        %6d answers  p50 %8.3f ms  p99 %8.3f ms\n' "$quiet_n" "$quiet_p50" "$quiet_p99"
printf 'health beside storm %6d answers  p50 %8.3f ms  p99 %8.3f ms\n' "$busy_n" "$busy_p50" "$busy_p99"
printf 'set-password        %d hashed (200), %d limited (429), %d busy (503), %d other, %d timed out; peak +%d MiB\n' \
  "$hashed" "$limited" "$busy" "$other" "$timeouts" "$(((peak - rss_before) / 1024))"
