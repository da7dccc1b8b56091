# Sourced by the benchmarks. start_tavelo NAME ARGS...: starts "$server_bin" on a free loopback port
# with ARGS, its output in "$work/NAME.out" and "$work/NAME.err"; adds its pid to the array
# server_pids and sets tavelo_base to its base URL (empty when it did not start). Call it directly,
# not in $(...): a subshell would keep the pid to itself.
start_tavelo() {
  local name=$1; shift
  "$server_bin" --listen 127.0.0.1:0 "$@" >"$work/$name.out" 2>"$work/$name.err" &
  server_pids+=($!)
  for _ in $(seq 200); do
    grep -q 'listening on' "$work/$name.out" 2>/dev/null && break
    sleep 0.05
  done
  tavelo_base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/$name.out" | head -1)
}

# stop_tavelo: stops every server start_tavelo started.
stop_tavelo() {
  for p in "${server_pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  server_pids=()
}
server_pids=()
