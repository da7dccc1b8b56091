# Helpers the shell's functional tests share (sourced, not run): a display and a bus of their
# own, a private network, the real backend at the address the packed interface was built for,
# and a signed-in token pair.

# 1600x1000 leaves room around the 1440x900 window.
readonly display_args=(-a -s "-screen 0 1600x1000x24")
# A sanitizer build on a busy two-core machine can take a while to seed and listen.
readonly backend_start_limit_tenths=300

# Re-runs the calling script ("$@") under a virtual display and a private D-Bus session, and,
# where the system allows it, in a network namespace of its own: there the backend can listen on
# the port the interface was built for, whatever else listens on it on this machine.
run_isolated() {
  local inner=(dbus-run-session -- xvfb-run "${display_args[@]}" "$@")
  local unshare_args
  for unshare_args in "-n" "-rn"; do
    if unshare "$unshare_args" true 2>/dev/null; then
      export TAVELO_PRIVATE_NETWORK=1
      exec unshare "$unshare_args" sh -c 'ip link set lo up && exec "$@"' sh "${inner[@]}"
    fi
  done
  exec "${inner[@]}"
}

free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
  return 1
}

# start_backend SERVER URL DIR: serves URL (plain http on a loopback host and port) with a fresh
# SQLite database and the demo data in DIR, SMS codes in DIR/sms.jsonl; sets backend_pid.
start_backend() {
  local server=$1 url=$2 dir=$3
  local listen=${url#http://}
  if [[ $url != http://* || $listen == */* || $listen != *:* ]]; then
    echo "the backend URL $url is not http://HOST:PORT, so no local backend can serve it"
    return 1
  fi
  if [[ -z ${TAVELO_PRIVATE_NETWORK:-} ]] && (exec 3<>"/dev/tcp/${listen%:*}/${listen##*:}") 2>/dev/null; then
    echo "something already listens on $listen and no private network is available here"
    return 1
  fi
  "$server" --listen "$listen" --db "sqlite:$dir/backend.db" --demo --sms-outbox "$dir/sms.jsonl" \
    >"$dir/backend.log" 2>&1 &
  backend_pid=$!
  for _ in $(seq "$backend_start_limit_tenths"); do
    curl -s -o /dev/null "$url/" && return 0
    kill -0 "$backend_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the backend did not start:"; cat "$dir/backend.log"
  return 1
}

# sign_in URL DIR: signs the demo organiser in; prints the answer with accessToken and refreshToken.
sign_in() {
  local url=$1 dir=$2 phone="+15550100100" code answer
  curl -sf -X POST "$url/api/auth/request-otp" -H 'Content-Type: application/json' \
    -d "{\"phoneNumber\":\"$phone\"}" >/dev/null || return 1
  for _ in $(seq 50); do
    code=$(jq -r --arg to "$phone" 'select(.to == $to) | .text' "$dir/sms.jsonl" 2>/dev/null | tail -n1 |
      grep -o '[0-9]\{6\}' || true)
    [[ -n $code ]] && break
    sleep 0.1
  done
  answer=$(curl -sf -X POST "$url/api/auth/verify-otp" -H 'Content-Type: application/json' \
    -d "{\"phoneNumber\":\"$phone\",\"code\":\"$code\"}") || return 1
  jq -c '{accessToken, refreshToken}' <<<"$answer"
}

# The visible top-level window of the app, for real pointer input (xdotool).
app_window() { { xdotool search --onlyvisible --class com.orvane.tavelo 2>/dev/null || true; } | head -n1; }

# click_at X Y: a real click at window coordinates X,Y of the app's window.
click_at() {
  local window X=0 Y=0
  window=$(app_window)
  [[ -n $window ]] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
}

# The last place the shell reported for its window buttons, "x y width height" in page pixels.
controls_area() { # log
  grep -o 'window controls at [0-9-]*,[0-9-]* [0-9]*x[0-9]*' "$1" | tail -n1 | sed -E 's/.* at ([0-9-]+),([0-9-]+) ([0-9]+)x([0-9]+)/\1 \2 \3 \4/'
}
