#!/usr/bin/env bash
# Cold start and memory of the desktop shell beside Debian's Chromium in app mode showing the same
# interface over loopback, in one virtual display. Prints medians and ratios; asserts nothing.
#   cold start: process start to the first finished load of the entry page
#   memory:     PSS (/proc/<pid>/smaps_rollup) summed over every process of the app, read after
#               the page has settled (median of three readings, with no other browser running)
# Usage: bench/shell/run.sh [build-dir]   (default build/release; TAVELO_BENCH_RUNS=N, default 7)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath -m "${1:-$root/build/release}")
runs=${TAVELO_BENCH_RUNS:-7}
settle_seconds=3       # animations and idle work finish; memory is read after this
start_limit_ms=30000   # a start that takes longer counts as failed
say() { printf 'bench/shell: %s\n' "$*"; }

# The marker line at the first finished load exists only in automation builds: use the given build
# when it is one, else an optimised automation build of the same sources beside it.
shell_binary() {
  if grep -q '^TAVELO_AUTOMATION:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "$build/shell/tavelo"
    return
  fi
  local bench_build="$build-shell-bench"
  local backend
  backend=$(sed -n 's/^TAVELO_BACKEND_URL:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  say "building an optimised automation build of the shell in $bench_build" >&2
  cmake -S "$root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELO_AUTOMATION=ON \
    ${backend:+-DTAVELO_BACKEND_URL="$backend"} -DTAVELO_UI_DIST="$root/ui/dist" >/dev/null
  cmake --build "$bench_build" --target tavelo -j2 >/dev/null
  echo "$bench_build/shell/tavelo"
}

if [[ -z ${TAVELO_BENCH_INNER:-} ]]; then
  [[ -f $root/ui/dist/index.html ]] || { say "ui/dist is missing: build the interface first (make release)"; exit 1; }
  TAVELO_BENCH_SHELL=${TAVELO_BENCH_SHELL:-$(shell_binary)}
  export TAVELO_BENCH_SHELL TAVELO_BENCH_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$build" 2> >(grep -v dbus-daemon >&2)
fi

work=$(mktemp -d)
# A keyring and data folder of the run's own: every start finds no session and shows the sign-in.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
# Unlocked before anything asks it for a secret: a locked one would prompt on no one's screen.
printf pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
nginx_pid=""
cleanup() {
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $((${EPOCHREALTIME//[!0-9]/} / 1000)); }

# A pause without starting a process (a read that times out on a pipe nobody writes), for loops
# that wait during a timed start.
mkfifo "$work/idle"
exec {idle_fd}<>"$work/idle"
nap() { read -r -t "$1" -u "$idle_fd" _ || true; }

descendants() { # pid: the pid and every process below it
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

pss_kib() { # pids...: summed PSS in KiB
  local total=0 pid value
  for pid in "$@"; do
    value=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || true)
    total=$((total + ${value:-0}))
  done
  echo "$total"
}

# PSS charges a page shared with another process only its share, and a second Chromium (or WebKit
# web process) on the machine shares the same library pages: with one other Chromium running, the
# reference's PSS drops from about 348 to 241 MiB. Other runs of these programs (a test suite, a
# stray window) are waited out before reading, and a reading taken beside them is counted and shown.
outsiders() { # pids...: running processes of the measured programs that are not among the pids
  local pid
  for pid in $(pgrep -x 'chromium|WebKitWebProces|WebKitNetworkP|tavelo' || true); do
    [[ " $* " == *" $pid "* ]] || echo "$pid"
  done
}

process_kind() { # pid: Chromium's process type, or the program's name
  local kind
  kind=$(tr '\0' ' ' </proc/"$1"/cmdline 2>/dev/null | grep -o -- '--utility-sub-type=[^ ]*\|--type=[^ ]*' | tail -1 || true)
  kind=${kind#--*=}
  echo "${kind:-$(cat /proc/"$1"/comm 2>/dev/null || echo gone)}"
}

app_memory() { # pids...: the median of three PSS readings a second apart; the last one's split by
  # process kind goes to $work/breakdown
  local others readings=() _ pid
  for _ in $(seq 60); do
    others=$(outsiders "$@")
    [[ -z $others ]] && break
    sleep 1
  done
  if [[ -n $others ]]; then
    say "memory read beside $(wc -w <<<"$others") other browser processes: the figure is low" >&2
    echo x >>"$work/shared-readings"
  fi
  for _ in 1 2 3; do
    readings+=("$(pss_kib "$@")")
    sleep 1
  done
  for pid in "$@"; do
    echo "$(process_kind "$pid") $(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)"
  done | awk '{kib[$1] += $2; n[$1]++} END {for (k in kib) printf "%s %d %d\n", k, kib[k], n[k]}' |
    sort -k2 -nr >"$work/breakdown"
  printf '%s\n' "${readings[@]}" | median
}

stop_tree() { # pids...
  kill -TERM "$@" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$@" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$@" 2>/dev/null || true
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "n/a"; else if (NR % 2) print a[(NR+1)/2]; else print int((a[NR/2]+a[NR/2+1])/2)}'; }

# One start of the shell with extra environment for the platform libraries; prints "ms kib".
# Its standard error is read as it comes, with a blocking read: a loop polling the log would take
# CPU time from the very start it times (two cores).
run_shell() {
  local log="$work/shell.log" fifo="$work/shell.fifo" start pid line found="" err
  : >"$log"
  rm -f "$fifo"
  mkfifo "$fifo"
  start=$(now_ms)
  env "$@" "$TAVELO_BENCH_SHELL" 2>"$fifo" >/dev/null </dev/null &
  pid=$!
  exec {err}<"$fifo"
  while IFS= read -r -t $((start_limit_ms / 1000)) -u "$err" line; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line == "tavelo: first load finished" ]]; then
      found=1
      break
    fi
  done
  local ms=$(($(now_ms) - start))
  cat <&"$err" >>"$log" &  # drains the pipe until the shell ends
  exec {err}<&-
  if [[ -z $found ]]; then
    say "the shell did not finish loading:" >&2; tail -5 "$log" >&2; stop_tree "$pid"; return 1
  fi
  sleep "$settle_seconds"
  # Where the start went: each mark of the run as milliseconds after the process was started.
  if [[ -n $marks_file ]]; then
    awk -v start="$start" '$2 != "mark" { next }
      $3 == "script-received" { if ($4 > last) last = $4; next }
      { printf "%s %.0f\n", $3, $4 - start }
      END { if (last) printf "scripts-received %.0f\n", last - start }' "$log" >>"$marks_file"
  fi
  local pids
  pids=$(descendants "$pid")
  echo "$ms $(app_memory $pids)"
  stop_tree $pids
  wait "$pid" 2>/dev/null || true
}

# The interface served by nginx; the entry page reports its load event back, which is the same
# moment WebKit calls the first finished load.
start_static_server() { # sets port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  mkdir -p "$work/nginx/logs"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
user root;
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  log_format marks '\$msec \$uri';
  server {
    listen 127.0.0.1:$port;
    root $root/ui/dist;
    location = /__loaded { access_log $work/nginx/logs/loaded.log marks; return 204; }
    location / {
      try_files \$uri \$uri.html /index.html;
      sub_filter '</head>' '<script>addEventListener("load",()=>fetch("/__loaded"))</script></head>';
      sub_filter_once on;
    }
  }
}
CONF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' >/dev/null 2>&1 &
  nginx_pid=$!
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
}

run_chromium() { # port: prints "ms kib"
  local port=$1 profile="$work/chromium-$RANDOM" marks="$work/nginx/logs/loaded.log" start pid
  : >"$marks"
  start=$(now_ms)
  chromium --app="http://127.0.0.1:$port/" --window-size=1440,900 --user-data-dir="$profile" \
    --no-sandbox --disable-gpu --disable-background-networking --disable-component-update --disable-sync \
    --no-first-run --no-default-browser-check --password-store=basic >/dev/null 2>&1 </dev/null &
  pid=$!
  until [[ -s $marks ]]; do
    if ! kill -0 "$pid" 2>/dev/null || ((${EPOCHREALTIME//[!0-9]/} / 1000 - start > start_limit_ms)); then
      say "chromium did not finish loading" >&2; stop_tree "$pid"; return 1
    fi
    nap 0.005
  done
  local loaded_ms
  loaded_ms=$(awk 'NR == 1 {printf "%.0f", $1 * 1000}' "$marks")
  sleep "$settle_seconds"
  local pids
  # Helpers started outside the tree (crash handler) are found by their profile directory.
  pids=$( (descendants "$pid"; pgrep -f -- "--user-data-dir=$profile" || true) | sort -u)
  echo "$((loaded_ms - start)) $(app_memory $pids)"
  stop_tree $pids
  wait "$pid" 2>/dev/null || true
  rm -rf "$profile"
}

print_breakdown() { # file: the memory of the last run by process kind
  [[ -s $1 ]] || return 0
  awk '{printf "      %-40s %7.1f MiB  (%d)\n", $1, $2 / 1024, $3}' "$1"
  rm -f "$1"
}

measure() { # label command...: runs it $runs times, prints the medians, remembers them
  local label=$1 starts=() mems=() line
  shift
  "$@" >/dev/null || true   # warm-up: the page cache holds the binaries for every variant alike
  for _ in $(seq "$runs"); do
    line=$("$@") || continue
    starts+=("${line% *}")
    mems+=("${line#* }")
  done
  local start_median mem_median
  start_median=$(printf '%s\n' "${starts[@]}" | median)
  mem_median=$(printf '%s\n' "${mems[@]}" | median)
  printf '%-44s start %6s ms   memory %7s MiB   (%d runs)\n' "$label" "$start_median" \
    "$(awk -v k="$mem_median" 'BEGIN {printf "%.1f", k / 1024}')" "${#starts[@]}"
  print_breakdown "$work/breakdown"
  results["$label"]="$start_median $mem_median"
}

declare -A results
marks_file=""
start_static_server
say "shell: $TAVELO_BENCH_SHELL; chromium: $(chromium --version 2>/dev/null | head -1); $runs runs each"

measure "chromium --app (reference)" run_chromium "$port"
marks_file="$work/marks"
measure "shell as shipped" run_shell
marks_file=""
# Each line changes one platform setting through the libraries' own variables, to show its effect.
measure "shell, GTK renderer gl (GTK's default)" run_shell GSK_RENDERER=gl
measure "shell, WebKit sandbox off (measurement only)" run_shell WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1

# Each mark's median over the shipped runs (the warm-up's included).
echo
echo "where the shipped shell's start goes (median ms after the process was started):"
sort -k1,1 -k2,2n "$work/marks" | awk '
  function flush() { if (n) printf "  %-26s %6d\n", name, v[int((n + 1) / 2)]; n = 0 }
  $1 != name { flush(); name = $1 } { v[++n] = $2 } END { flush() }' | sort -k2 -n
# --- signed in: the 100-event dashboard and the memory after every view ---------------------------
# Against a release backend with the benchmark data set (the demo organiser has 100 events), at the
# address the interface was built for; each window is driven by its browser's WebDriver server
# (tour.mjs), which signs in on the screen, times code entered to six tiles filled and opens every
# sidebar view once. Memory is read after the last view, as above.
server_bin="$build/server/tavelo-server"
backend=$(sed -n 's/^TAVELO_BACKEND_URL:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
backend=${backend:-http://127.0.0.1:8787}
tour_runs=${TAVELO_BENCH_TOUR_RUNS:-3}
declare -A tours

# The backend of one tour, on a fresh copy of the seeded database: sign-in codes are limited per
# number and hour, so every tour starts with none sent.
start_tour_server() {
  local suffix
  for suffix in "" -wal -shm; do
    rm -f "$work/tour.db$suffix"
    if [[ -f $work/seed.db$suffix ]]; then cp "$work/seed.db$suffix" "$work/tour.db$suffix"; fi
  done
  : >"$work/outbox.jsonl"
  "$server_bin" --listen "${backend#http://}" --db "sqlite:$work/tour.db" --ui "$root/ui/dist" \
    --sms-outbox "$work/outbox.jsonl" >"$work/server.out" 2>&1 &
  tour_server_pid=$!
  for _ in $(seq 300); do grep -q 'listening on' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
}

stop_tour_server() {
  stop_tree "$tour_server_pid"
  wait "$tour_server_pid" 2>/dev/null || true
}

tour() { # label driver-command capabilities-json process-pattern
  local label=$1 driver=$2 caps=$3 pattern=$4 port driver_pid line session pids
  start_tour_server
  port=$((20000 + RANDOM % 30000))
  $driver --port="$port" >"$work/driver.log" 2>&1 &
  driver_pid=$!
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/status" >/dev/null 2>&1 && break; sleep 0.1; done
  if line=$(node "$root/bench/shell/tour.mjs" "http://127.0.0.1:$port" "$caps" "$work/outbox.jsonl" 5550100100 \
    +15550100100 2>"$work/tour.err"); then
    session=$(jq -r .session <<<"$line")
    pids=$( (for p in $(pgrep -f -- "$pattern"); do descendants "$p"; done) | sort -u)
    tours["$label"]+="$(jq -r '"\(.dashboardMs) \(.dashboardRequests)"' <<<"$line") $(app_memory $pids) $(jq -r '"\(.views | length) \(.clickToTilesMs) \(.sidebarMs)"' <<<"$line")"$'\n'
    mv "$work/breakdown" "$work/breakdown-tour-${label//[^a-z]/_}"
    curl -s -X DELETE "http://127.0.0.1:$port/session/$session" >/dev/null || true
  else
    say "$label: the tour failed: $(grep -m1 "^Error" "$work/tour.err")" >&2
    grep -v '^\s*$' "$work/driver.log" | tail -5 | sed 's/^/    /' >&2
  fi
  stop_tree "$driver_pid"
  wait "$driver_pid" 2>/dev/null || true
  # A tour that failed leaves its window behind; it must not count in the next one's memory.
  pkill -f -- "$pattern" 2>/dev/null || true
  stop_tour_server
  # The shell kept the session in the keyring; the next tour signs in again.
  for key in accessToken refreshToken; do secret-tool clear service com.orvane.tavelo account "$key" 2>/dev/null || true; done
}

tour_column() { # label column: the median of that column over the label's tours
  printf '%s' "${tours[$1]:-}" | awk -v c="$2" '{print $c}' | median
}

if [[ -x $server_bin ]]; then
  # Seeded once; each tour runs on a copy.
  "$server_bin" --listen 127.0.0.1:0 --db "sqlite:$work/seed.db" --demo-scale 10 --sms-outbox "$work/outbox.jsonl" \
    >"$work/server.out" 2>&1 &
  tour_server_pid=$!
  for _ in $(seq 1200); do grep -q 'listening on' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
  stop_tour_server
  shell_caps=$(jq -nc --arg bin "$TAVELO_BENCH_SHELL" '{"webkitgtk:browserOptions": {binary: $bin, args: ["--automation"]}}')
  for i in $(seq "$tour_runs"); do
    profile="$work/chromium-tour-$i"
    chromium_caps=$(jq -nc --arg url "$backend/" --arg profile "$profile" '{"goog:chromeOptions": {binary: "/usr/bin/chromium",
      args: ["--app=" + $url, "--window-size=1440,900", "--user-data-dir=" + $profile, "--no-sandbox", "--disable-gpu",
        "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
        "--password-store=basic"]}}')
    tour "chromium --app" chromedriver "$chromium_caps" "--user-data-dir=$profile"
    tour "shell" WebKitWebDriver "$shell_caps" "^$TAVELO_BENCH_SHELL"
  done
  echo
  echo "signed in as the organiser of 100 events ($tour_runs runs each, medians):"
  for label in "chromium --app" "shell"; do
    [[ -n ${tours[$label]:-} ]] || continue
    printf '  %-16s code entered to six tiles %5s ms (to the sidebar %s ms, Dashboard click to tiles %s ms, %s requests)   memory after %s views %7s MiB\n' \
      "$label" "$(tour_column "$label" 1)" "$(tour_column "$label" 6)" "$(tour_column "$label" 5)" "$(tour_column "$label" 2)" "$(tour_column "$label" 4)" \
      "$(awk -v k="$(tour_column "$label" 3)" 'BEGIN {printf "%.1f", k / 1024}')"
  done
  echo "  the last tour's memory by process kind:"
  for label in "chromium --app" "shell"; do
    echo "    $label"
    print_breakdown "$work/breakdown-tour-${label//[^a-z]/_}"
  done
  tour_chromium=$(tour_column "chromium --app" 3)
  tour_shell=$(tour_column "shell" 3)
  if [[ $tour_chromium != n/a && $tour_shell != n/a ]]; then
    awk -v s="$tour_shell" -v c="$tour_chromium" 'BEGIN { printf "  shell / chromium memory after every view: %.2fx (goal <= 0.70x)\n", s / c }'
  fi
else
  say "no release server at $server_bin: the signed-in figures are skipped (make release)"
fi

if [[ -s $work/shared-readings ]]; then
  say "$(wc -l <"$work/shared-readings") memory readings were taken beside other browser processes: those figures are low"
fi
read -r chromium_start chromium_mem <<<"${results["chromium --app (reference)"]}"
read -r shell_start shell_mem <<<"${results["shell as shipped"]}"
echo
awk -v s="$shell_start" -v c="$chromium_start" -v sm="$shell_mem" -v cm="$chromium_mem" 'BEGIN {
  printf "shell / chromium: start %.2fx (goal <= 0.70x), memory on the sign-in page %.2fx (goal <= 0.70x)\n", s / c, sm / cm }'
