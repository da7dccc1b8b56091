#!/usr/bin/env bash
# Runs the shell as a newcomer does (no arguments, its own D-Bus session, a display), signed in to
# the real backend, for a while, then closes its window with the close button: the process must
# end by itself with status 0. In a sanitizer build this is also the check that neither the
# engine's own code (UBSan) nor its process-lifetime caches (LeakSanitizer) fail a clean run.
# Usage: shell_run_test.sh path/to/tavelo path/to/tavelo-server BACKEND_URL
set -euo pipefail

binary=$(realpath "${1:?usage: $0 path/to/tavelo path/to/tavelo-server BACKEND_URL}")
server=$(realpath "${2:?missing the server binary}")
backend_url=${3:?missing the backend URL}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/stack.sh"

# Long enough for the interface's background work after start-up (queries, the engine's first
# garbage collections) to run, where a failing check in the engine once ended the process.
readonly run_seconds=30
# Closing ends the process within seconds; a sanitizer build's leak check at exit adds a few.
readonly exit_limit_tenths=300

if [[ -z ${TAVELO_RUN_INNER:-} ]]; then
  export TAVELO_RUN_INNER=1
  run_isolated "$0" "$@"
fi

for tool in curl jq xdotool gnome-keyring-daemon secret-tool; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
backend_pid=""
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $backend_pid ]] && kill "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

start_backend "$server" "$backend_url" "$work"
printf pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null
tokens=$(sign_in "$backend_url" "$work")
for key in accessToken refreshToken; do
  jq -j --arg k "$key" '.[$k]' <<<"$tokens" | secret-tool store --label="$key" service com.orvane.tavelo account "$key"
done

# No sanitizer options: the build's own defaults are what a newcomer gets.
started=$(date +%s)
"$binary" >"$work/app.log" 2>&1 &
app_pid=$!

failed() {
  echo "FAIL  $1"
  echo "--- app output ---"; tail -n 60 "$work/app.log"
  exit 1
}
while (($(date +%s) - started < run_seconds)); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    status=0
    wait "$app_pid" || status=$?
    failed "the app ended by itself after $(($(date +%s) - started)) s with status $status"
  fi
  sleep 1
done
echo "ok    the app ran for $run_seconds s"
grep -q 'GET /api/auth/me 200' "$work/backend.log" || failed "the signed-in interface never reached the backend"
echo "ok    the signed-in interface talked to the backend"

read -r x y width height < <(controls_area "$work/app.log") || failed "the shell did not report its window buttons"
# The close button is the last one; aim inside the row's margin.
click_at $((x + width - 16)) $((y + height / 2)) || failed "cannot click the close button: no visible window"
for _ in $(seq "$exit_limit_tenths"); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && failed "the app still runs $((exit_limit_tenths / 10)) s after its window was closed"
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status == 0 ]] || failed "the app ended with status $status after its window was closed"
echo "ok    closing the window ends the app with status 0"
