#!/usr/bin/env bash
# Starts the real shell (an automation build) under a virtual display and its own D-Bus session
# with an unlocked gnome-keyring and the real backend, drives it with WebKitWebDriver over HTTP,
# and checks what the user and the interface see, where the window may go, and what the shell
# keeps in the keyring.
# Usage: shell_webdriver_test.sh path/to/tavelo path/to/tavelo-server BACKEND_URL
set -euo pipefail

binary=$(realpath "${1:?usage: $0 path/to/tavelo path/to/tavelo-server BACKEND_URL}")
server=$(realpath "${2:?missing the server binary}")
backend_url=${3:?missing the backend URL}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/stack.sh"

# Starting and closing is repeated, idle and with token commands under way: a process outliving its
# window, or a driver error on closing it, shows only in some runs.
readonly close_runs=20
# A sanitizer build's leak check at exit takes a few seconds on a busy machine; the app's web and
# network processes end within moments of the app, as they notice its end at once.
readonly exit_limit_tenths=300
readonly leftover_limit_tenths=100

# Re-run inside a private bus, display and network, so parallel runs never share any.
if [[ -z ${TAVELO_WEBDRIVER_INNER:-} ]]; then
  export TAVELO_WEBDRIVER_INNER=1
  run_isolated "$0" "$@"
fi

for tool in curl jq WebKitWebDriver gnome-keyring-daemon secret-tool dbus-daemon xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
driver_pid=""
session=""
app_run=""
app_runs=0
bare_bus_pid=""
backend_pid=""
keyring_pid=""
cleanup() {
  [[ -n $keyring_pid ]] && kill -CONT "$keyring_pid" 2>/dev/null || true
  [[ -n $session ]] && curl -s -X DELETE "$base/session/$session" >/dev/null 2>&1 || true
  [[ -n $driver_pid ]] && kill "$driver_pid" 2>/dev/null && wait "$driver_pid" 2>/dev/null || true
  # A shell that did not exit by itself is stopped here, so no run leaves one behind.
  if [[ -n $app_run ]]; then stop_leftovers "$(app_processes)"; fi
  [[ -n $bare_bus_pid ]] && kill "$bare_bus_pid" 2>/dev/null || true
  [[ -n $backend_pid ]] && kill "$backend_pid" 2>/dev/null && wait "$backend_pid" 2>/dev/null || true
  # The keyring daemon ends with the private bus when dbus-run-session returns.
  rm -rf "$work"
}
trap cleanup EXIT

# The keyring's files and sockets, the shell's data directory and the desktop's link handlers
# live in this run's own folder.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
# The POSIX locale of servers and containers, which names no language (checked below).
export LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE=
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
printf pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The keyring daemon of this run's bus, stopped and continued below to keep calls under way.
for _ in $(seq 50); do
  keyring_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk '/uint32/ {print $2}' || true)
  [[ -n $keyring_pid ]] && break
  sleep 0.1
done
[[ -n $keyring_pid ]] || { echo "the keyring daemon did not take its bus name"; exit 1; }
start_backend "$server" "$backend_url" "$work"

# The desktop's handler for web, mail and phone links: a recorder of what it was asked to open.
cat >"$work/record-link" <<RECORDER
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened-links"
RECORDER
chmod +x "$work/record-link"
cat >"$XDG_DATA_HOME/applications/tavelo-test-links.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Link recorder
Exec=$work/record-link %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;
NoDisplay=true
ENTRY
{
  echo "[Default Applications]"
  for scheme in http https mailto tel; do echo "x-scheme-handler/$scheme=tavelo-test-links.desktop"; done
} >"$XDG_CONFIG_HOME/mimeapps.list"
opened_links() { cat "$work/opened-links" 2>/dev/null | paste -sd' ' || true; }

failures=0
pass() { printf 'ok    %s\n' "$1"; }
fail() { printf 'FAIL  %s\n' "$1"; failures=$((failures + 1)); }
check_eq() { # name expected actual
  if [[ $2 == "$3" ]]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi
}

# The driver starts the shell through this wrapper, which records the shell's exit status. The
# recording runs in a child of the wrapper: when the session ends the driver may kill the process
# it started (the wrapper) without waiting, and the shell's own exit must still be seen.
# Sanitizer builds check for leaks at exit with the shell's built-in suppressions of the engine's
# caches, so a leak of the shell's own fails the exit status checked below.
# Each start may change the shell's environment through $work/app.env (a bus without a keyring).
# Each start has a folder of its own for its pid and status, and marks its environment with that
# folder: the shell's web and network processes inherit the mark, so the processes of one start
# are found wherever they were moved (a sandbox, a new parent).
cat >"$work/tavelo-under-test" <<WRAPPER
#!/usr/bin/env bash
if [[ -f "$work/app.env" ]]; then source "$work/app.env"; fi
run=\$(cat "$work/current-run")
export TAVELO_TEST_APP_RUN="\$run"
(
  "$binary" "\$@" 2>>"$work/shell.log" &
  echo \$! >"\$run/pid"
  wait \$!
  echo \$? >"\$run/status"
) &
wait
WRAPPER
chmod +x "$work/tavelo-under-test"

port=$(free_port)
base="http://127.0.0.1:$port"
WebKitWebDriver --port="$port" >"$work/driver.log" 2>&1 &
driver_pid=$!
for _ in $(seq 100); do
  curl -sf "$base/status" >/dev/null 2>&1 && break
  sleep 0.1
done

# request METHOD PATH [JSON]: prints the "value" of the answer.
request() {
  local answer
  answer=$(curl -s -X "$1" "$base$2" -H 'Content-Type: application/json' ${3:+--data "$3"})
  jq -c '.value' <<<"$answer"
}
run_script() { # sync script body returning a value
  request POST "/session/$session/execute/sync" "$(jq -nc --arg s "$1" '{script: $s, args: []}')"
}
wait_for() { # script until it returns true, within ~20 s
  for _ in $(seq 200); do
    [[ $(run_script "$1") == true ]] && return 0
    sleep 0.1
  done
  return 1
}
navigate() {
  request POST "/session/$session/url" "$(jq -nc --arg u "$1" '{url: $u}')" >/dev/null
  wait_for 'return document.readyState === "complete";' || true
}

start_app() { # a new WebDriver session, which starts a new shell process
  app_runs=$((app_runs + 1))
  app_run="$work/run-$app_runs"
  mkdir "$app_run" && echo "$app_run" >"$work/current-run"
  local caps
  caps=$(jq -nc --arg bin "$work/tavelo-under-test" \
    '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: ["--automation"]}}}}')
  session=$(request POST /session "$caps" | jq -r '.sessionId // empty')
  if [[ -z $session ]]; then
    echo "no WebDriver session"; cat "$work/driver.log" "$work/shell.log" 2>/dev/null; exit 1
  fi
}
# The processes of the current start still running, as "pid:name" (WebKitNetworkProcess shows as
# WebKitNetworkPr, the kernel's 15 characters), the wrapper's own shell included.
app_processes() {
  local environ
  for environ in $(grep -lzx "TAVELO_TEST_APP_RUN=$app_run" /proc/[0-9]*/environ 2>/dev/null || true); do
    echo "$(basename "$(dirname "$environ")"):$(cat "$(dirname "$environ")/comm" 2>/dev/null)"
  done | paste -sd' '
}
stop_leftovers() { # "pid:name ..."
  local process
  for process in $1; do kill -9 "${process%%:*}" 2>/dev/null || true; done
}
# Ends the session and prints the shell's exit status, or "still running"; then what went wrong on
# the way: the driver's error for the session's end, and every process of the start (the shell,
# its web and network processes) still running once the shell's status is in. Whatever is left is
# stopped, so no start leaves anything behind for the next.
stop_app() {
  local answer status left
  answer=$(curl -s -X DELETE "$base/session/$session")
  session=""
  for _ in $(seq "$exit_limit_tenths"); do
    [[ -s $app_run/status ]] && break
    sleep 0.1
  done
  status=$(cat "$app_run/status" 2>/dev/null || echo "still running")
  if [[ $status != "still running" ]]; then
    for _ in $(seq "$leftover_limit_tenths"); do
      left=$(app_processes)
      [[ -z $left ]] && break
      sleep 0.1
    done
  fi
  left=$(app_processes)
  stop_leftovers "$left"
  printf '%s' "$status"
  if [[ -z $answer ]]; then
    printf ', the session end got no answer'
  else
    jq -r '.value.error // empty | ", the session end answered: " + .' <<<"$answer" 2>/dev/null ||
      printf ', the session end answered: %s' "$answer"
  fi
  [[ -z $left ]] || printf ', still running: %s' "$left"
  echo
}
interface_shown() {
  wait_for 'return document.querySelector(".boot-placeholder") === null && document.getElementById("root").childElementCount > 0;'
}

# Visible content of the interface (text, controls, images) that lies under the shell's window
# buttons, as "what [x,y wxh]" lines; empty when there is none. Content hidden behind something
# else or clipped by a scrolled container is not seen by the user and does not count.
content_under_controls() {
  local area script
  area=$(controls_area "$work/shell.log" | jq -Rc 'split(" ") | map(tonumber)')
  [[ $area == '[]' || -z $area ]] && { echo "no controls reported"; return; }
  script='const [x, y, w, h] = arguments;
    const hits = [];
    const seen = (element, rect) => {
      const left = Math.max(rect.left, x), right = Math.min(rect.right, x + w);
      const top = Math.max(rect.top, y), bottom = Math.min(rect.bottom, y + h);
      if (right <= left || bottom <= top) return false;
      const shown = document.elementsFromPoint((left + right) / 2, (top + bottom) / 2);
      return shown.includes(element);
    };
    const label = (element) => element.tagName.toLowerCase() + " " + JSON.stringify(
      (element.getAttribute("aria-label") || element.textContent || "").trim().slice(0, 30));
    const box = (r) => `[${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)}]`;
    for (const element of document.querySelectorAll("button, a, input, select, textarea, img, svg, canvas, video, [role=button]")) {
      for (const rect of element.getClientRects()) if (seen(element, rect)) { hits.push(label(element) + " " + box(rect)); break; }
    }
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.textContent.trim() === "") continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const rect of range.getClientRects()) if (seen(node.parentElement, rect)) { hits.push("text " + JSON.stringify(node.textContent.trim().slice(0, 30)) + " " + box(rect)); break; }
    }
    return hits;'
  request POST "/session/$session/execute/sync" "$(jq -nc --arg s "$script" --argjson a "$area" '{script: $s, args: $a}')" |
    jq -r '.[]?'
}
check_controls_clear() { # name
  local under
  under=$(content_under_controls)
  if [[ -z $under ]]; then pass "$1"; else fail "$1: under the window buttons ($(controls_area "$work/shell.log")): $under"; fi
}

# add_link ID URL [TARGET]: a link at a free spot of the page, for real clicks.
add_link() {
  run_script "const a = document.createElement('a'); a.id = '$1'; a.href = '$2'; a.textContent = 'link $1';
    ${3:+a.target = '$3';} a.style.cssText = 'position:fixed;left:300px;top:300px;z-index:2147483647;padding:12px;background:#fff';
    document.body.appendChild(a); return true;" >/dev/null
}
# click_element ID: a real pointer click (a user gesture, unlike a script's click()) in its middle.
click_element() {
  local middle
  middle=$(run_script "const r = document.getElementById('$1').getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];")
  click_at "$(jq '.[0]' <<<"$middle")" "$(jq '.[1]' <<<"$middle")"
  sleep 0.5
  run_script "document.getElementById('$1')?.remove(); return true;" >/dev/null
}
# post_directly FRAME-EXPRESSION: what a message posted straight to the channel (without the
# bridge script) from that window gets back.
post_directly() {
  local script="const done = arguments[0];
    ($1).webkit.messageHandlers.tavelo.postMessage(JSON.stringify({ command: 'process_exit', args: { code: 3 } }))
      .then((text) => done(JSON.parse(text).error || 'accepted'), (error) => done('rejected: ' + error));"
  request POST "/session/$session/execute/async" "$(jq -nc --arg s "$script" '{script: $s, args: []}')"
}

# An earlier version's plain token file, which the first command of the run moves into the keyring.
# Its keys are not the interface's own, so the interface's session check at start leaves them alone.
earlier_file="$XDG_DATA_HOME/com.orvane.tavelo/auth.json"
mkdir -p "$(dirname "$earlier_file")"
printf '{\n  "earlierKey": "from-the-file",\n  "count": 5\n}' >"$earlier_file"

start_app

# --- the entry page --------------------------------------------------------------------------------
navigate "tavelo://localhost/"
check_eq "entry page title" '"Tavelo Dashboard"' "$(request GET "/session/$session/title")"
check_eq "the page is the app's secure origin" '["tavelo://localhost",true]' \
  "$(run_script 'return [location.origin, window.isSecureContext];')"
if interface_shown; then
  pass "the interface root replaced the start-up placeholder"
else
  fail "the start-up placeholder is still shown: $(run_script 'return document.getElementById("root").innerHTML.slice(0, 300);')"
fi

# --- the window: the page fills it, and the window buttons cover nothing ------------------------------
check_eq "under the POSIX locale the page formats in English, not with a language tag it rejects" '["en-US","en-US","1,234.5"]' \
  "$(run_script 'try { return [navigator.language, new Intl.DateTimeFormat().resolvedOptions().locale, (1234.5).toLocaleString()]; } catch (e) { return String(e); }')"
check_eq "the page fills the 1440x900 window" '[1440,900]' "$(run_script 'return [window.innerWidth, window.innerHeight];')"
check_controls_clear "nothing of the sign-in screen lies under the window buttons"

# --- routes ------------------------------------------------------------------------------------------
navigate "tavelo://localhost/404"
check_eq "/404 answers the not-found page" '"404: This page could not be found."' "$(request GET "/session/$session/title")"
navigate "tavelo://localhost/some/client/route?tab=1"
check_eq "an unknown route answers the entry page" '"Tavelo Dashboard"' "$(request GET "/session/$session/title")"

# --- window size ---------------------------------------------------------------------------------------
check_eq "the window opens at 1440x900" '[1440,900]' "$(request GET "/session/$session/window/rect" | jq -c '[.width, .height]')"
request POST "/session/$session/window/rect" '{"width": 800, "height": 500}' >/dev/null
sleep 0.5
check_eq "the window does not shrink below 1024x680" '[1024,680]' \
  "$(request GET "/session/$session/window/rect" | jq -c '[.width, .height]')"

# --- the command bridge ----------------------------------------------------------------------------------
invoke() { # command args-json: prints {"ok":value} or {"error":message}
  local script='const [command, args, done] = arguments;
    window.__TAVELO__.invoke(command, args).then(
      (value) => done({ ok: value }),
      (error) => done({ error: error instanceof Error ? error.message : "not an Error: " + String(error) }));'
  request POST "/session/$session/execute/async" \
    "$(jq -nc --arg s "$script" --arg c "$1" --argjson a "$2" '{script: $s, args: [$c, $a]}')"
}
navigate "tavelo://localhost/"
check_eq "a granted command answers null" '{"ok":null}' "$(invoke window_toggle_maximize '{}')"
invoke window_toggle_maximize '{}' >/dev/null
check_eq "an unknown command is refused" '{"error":"unknown command `updater_frobnicate`"}' \
  "$(invoke updater_frobnicate '{}')"
check_eq "a missing argument is refused by name" \
  '{"error":"invalid arguments for command `process_exit`: missing required argument `code`"}' \
  "$(invoke process_exit '{}')"
check_eq "a mistyped argument is refused by name" \
  '{"error":"invalid arguments for command `process_exit`: argument `code` must be an integer, got string"}' \
  "$(invoke process_exit '{"code":"0"}')"
check_eq "the bridge cannot be replaced by the page" '"function"' \
  "$(run_script 'try { window.__TAVELO__ = {}; } catch (e) {} return typeof window.__TAVELO__.invoke;')"

# --- the bridge: only the app's own top-level page -------------------------------------------------------
run_script 'const frame = document.createElement("iframe"); frame.id = "inner"; frame.srcdoc = "<p>inner</p>";
  document.body.appendChild(frame); return true;' >/dev/null
wait_for 'return document.getElementById("inner").contentDocument.readyState === "complete";' || true
check_eq "a frame inside the page gets no bridge" '"undefined"' \
  "$(run_script 'return typeof document.getElementById("inner").contentWindow.__TAVELO__;')"
unsigned='"native commands are available only through window.__TAVELO__ of the app'"'"'s own page"'
check_eq "a frame posting to the channel itself is refused" "$unsigned" \
  "$(post_directly 'document.getElementById("inner").contentWindow')"
check_eq "the page posting to the channel without the bridge is refused" "$unsigned" "$(post_directly 'window')"
run_script 'document.getElementById("inner").remove(); return true;' >/dev/null

# --- where the window may go ---------------------------------------------------------------------------------
run_script 'location.href = "https://example.com/scripted"; return true;' >/dev/null
sleep 1
check_eq "a script cannot send the window to another site" '"tavelo://localhost/"' "$(run_script 'return location.href;')"
request POST "/session/$session/timeouts" '{"pageLoad": 3000}' >/dev/null
request POST "/session/$session/url" '{"url": "https://example.com/driven"}' >/dev/null
check_eq "nor can a navigation from outside the page" '"tavelo://localhost/"' "$(run_script 'return location.href;')"
run_script 'const frame = document.createElement("iframe"); frame.id = "foreign"; frame.src = "https://example.com/framed";
  document.body.appendChild(frame); return true;' >/dev/null
sleep 1
check_eq "a frame from another site does not load" '"about:blank"' \
  "$(run_script 'try { return document.getElementById("foreign").contentWindow.location.href; } catch (e) { return "loaded: " + e; }')"
run_script 'document.getElementById("foreign").remove(); return true;' >/dev/null
check_eq "nothing was handed to the desktop without a click" "" "$(opened_links)"

add_link web "https://example.com/help?a=1"
click_element web
add_link mail "mailto:support@example.com?subject=Hello"
click_element mail
add_link phone "tel:+15550100100"
click_element phone
add_link blank "https://example.com/terms" _blank
click_element blank
check_eq "clicked web, mail, phone and new-window links open in the desktop's handlers" \
  "https://example.com/help?a=1 mailto:support@example.com?subject=Hello tel:+15550100100 https://example.com/terms" \
  "$(opened_links)"
check_eq "the window stays on the app" '"tavelo://localhost/"' "$(run_script 'return location.href;')"
check_eq "no second window opens" '1' "$(request GET "/session/$session/window/handles" | jq 'length')"
check_eq "open_url hands a page to the desktop" '{"ok":null}' "$(invoke open_url '{"url":"https://example.com/privacy"}')"
check_eq "open_url refuses anything but web, mail and phone links" \
  '{"error":"`open_url` opens only http, https, mailto and tel addresses, not file:///etc/passwd"}' \
  "$(invoke open_url '{"url":"file:///etc/passwd"}')"
sleep 0.5
check_eq "the desktop got the page open_url asked for" "https://example.com/privacy" "$(opened_links | awk '{print $NF}')"
add_link own "tavelo://localhost/404"
click_element own
wait_for 'return document.readyState === "complete";' || true
check_eq "a link to the app's own page loads in the window" '"404: This page could not be found."' \
  "$(request GET "/session/$session/title")"
navigate "tavelo://localhost/"

# --- token commands over the keyring ----------------------------------------------------------------------
check_eq "the earlier file's token is served" '{"ok":"from-the-file"}' "$(invoke get_token '{"key":"earlierKey"}')"
check_eq "a value that is not a string carried no token" '{"ok":null}' "$(invoke get_token '{"key":"count"}')"
check_eq "the earlier file is removed once moved" "gone" "$([[ -e $earlier_file ]] && echo kept || echo gone)"
check_eq "the moved token is a keyring item" "from-the-file" \
  "$(secret-tool lookup service com.orvane.tavelo account earlierKey 2>&1)"
check_eq "a key never stored reads null" '{"ok":null}' "$(invoke get_token '{"key":"neverStored"}')"
check_eq "an empty value is stored" '{"ok":null}' "$(invoke store_token '{"key":"emptyKey","value":""}')"
check_eq "an empty value reads back empty, not null" '{"ok":""}' "$(invoke get_token '{"key":"emptyKey"}')"
invoke store_token '{"key":"twice","value":"first"}' >/dev/null
invoke store_token '{"key":"twice","value":"second ✓"}' >/dev/null
check_eq "the second store wins" '{"ok":"second ✓"}' "$(invoke get_token '{"key":"twice"}')"
check_eq "a store without a value is refused by name" \
  '{"error":"invalid arguments for command `store_token`: missing required argument `value`"}' \
  "$(invoke store_token '{"key":"accessToken"}')"
check_eq "a read without a key is refused by name" \
  '{"error":"invalid arguments for command `get_token`: missing required argument `key`"}' \
  "$(invoke get_token '{}')"
check_eq "the access token is stored" '{"ok":null}' "$(invoke store_token '{"key":"accessToken","value":"access-1"}')"
check_eq "secret-tool reads the item the shell wrote" "access-1" \
  "$(secret-tool lookup service com.orvane.tavelo account accessToken 2>&1)"
printf other | secret-tool store --label="written by another tool" service com.orvane.tavelo account otherKey
check_eq "clear_tokens answers null" '{"ok":null}' "$(invoke clear_tokens '{}')"
check_eq "after clearing, every key reads null" '[{"ok":null},{"ok":null},{"ok":null}]' \
  "$(jq -sc . <<<"$(invoke get_token '{"key":"accessToken"}') $(invoke get_token '{"key":"twice"}') $(invoke get_token '{"key":"otherKey"}')")"
check_eq "no item of the service is left in the keyring" "" \
  "$(secret-tool search --all service com.orvane.tavelo 2>&1 | grep '^attribute.account' || true)"
invoke store_token '{"key":"kept","value":"across runs"}' >/dev/null

# --- signed in: the interface's top bar and the window buttons --------------------------------------------
tokens=$(sign_in "$backend_url" "$work")
invoke store_token "$(jq -c '{key: "accessToken", value: .accessToken}' <<<"$tokens")" >/dev/null
invoke store_token "$(jq -c '{key: "refreshToken", value: .refreshToken}' <<<"$tokens")" >/dev/null
navigate "tavelo://localhost/"
if wait_for 'return document.querySelector("nav[aria-label=Sidebar]") !== null && document.querySelector("header button") !== null;'; then
  pass "the stored session signs the interface in"
else
  fail "the interface did not sign in: $(run_script 'return document.body.innerText.slice(0, 200);')"
fi
check_controls_clear "signed in at the smallest size, nothing lies under the window buttons"
request POST "/session/$session/window/rect" '{"width": 1440, "height": 900}' >/dev/null
wait_for 'return window.innerWidth === 1440;' || true
sleep 0.5
check_controls_clear "signed in at 1440x900, nothing lies under the window buttons"

# --- ending the session closes the app with status 0 -----------------------------------------------
check_eq "the app exits with status 0 when the session ends" "0" "$(stop_app)"

# --- the process ends with its window, also with keyring calls or the token move under way ---------------
# Each run starts the app through the driver and ends the session: the shell must exit with status
# 0 and leave none of its processes. The earlier token file makes the first command of a run move
# tokens; a stopped keyring daemon keeps calls waiting for an answer until the window closes. A
# web process that dies ends the driver's session from inside the engine: the app must end too.
close_failures=()
unseen_processes=()
close_started=$(date +%s)
for run in $(seq "$close_runs"); do
  case $((run % 5)) in
    0) mode="idle" ;;
    1) mode="token commands under way" ;;
    2) mode="keyring calls waiting" ;;
    3) mode="token move waiting" ;;
    4) mode="web process died" ;;
  esac
  if [[ $mode == "token move waiting" ]]; then
    # The interface's own first read starts the move as soon as the page runs.
    printf '{"moved": "run %s"}' "$run" >"$earlier_file"
    kill -STOP "$keyring_pid"
    start_app
    wait_for 'return document.readyState === "complete";' || true
  else
    start_app
    interface_shown || true
  fi
  [[ $mode == "keyring calls waiting" ]] && kill -STOP "$keyring_pid"
  if [[ $mode == *token* || $mode == *keyring* ]]; then
    run_script 'for (let i = 0; i < 3; i++) {
        window.__TAVELO__.invoke("store_token", { key: "busy", value: String(i) }).catch(() => {});
        window.__TAVELO__.invoke("get_token", { key: "busy" }).catch(() => {});
      }
      return true;' >/dev/null
  fi
  # What must be gone after the close is there before it.
  processes=$(app_processes)
  [[ $processes == *:WebKitWebProces* && $processes == *:WebKitNetworkPr* ]] || unseen_processes+=("run $run: $processes")
  ended_alone=""
  if [[ $mode == "web process died" ]]; then
    for process in $processes; do
      if [[ $process == *:WebKitWebProces* ]]; then kill -9 "${process%%:*}" 2>/dev/null || true; fi
    done
    # Without anything from the driver: the session is over once the engine has ended it.
    for _ in $(seq "$exit_limit_tenths"); do
      [[ -s $app_run/status ]] && break
      sleep 0.1
    done
    [[ -s $app_run/status ]] || ended_alone=", the app did not end with its session"
  fi
  outcome=$(stop_app)$ended_alone
  kill -CONT "$keyring_pid"
  [[ $outcome == 0 ]] || close_failures+=("run $run ($mode): $outcome")
done
echo "info  $close_runs starts and closes took $(($(date +%s) - close_started)) s"
check_eq "the app's web and network processes are found while it runs" "" "${unseen_processes[*]}"
check_eq "closing the window ends the app with status 0 and leaves none of its processes, $close_runs runs in a row" "" \
  "${close_failures[*]}"
rm -f "$earlier_file"

# --- a new process finds the tokens -------------------------------------------------------------------------
start_app
check_eq "a new process reads the stored token" '{"ok":"across runs"}' "$(invoke get_token '{"key":"kept"}')"
# A locked keyring hands out no secrets and reports none found: that must not read as "no token".
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/aliases/default >/dev/null
check_eq "a locked keyring is an error, not a missing token" '{"error":"the keyring is locked"}' \
  "$(invoke get_token '{"key":"kept"}')"
stop_app >/dev/null

# --- no Secret Service: a session bus without the keyring and without service activation -----------------
cat >"$work/bare-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bare-bus.conf" --nofork --print-address=3 3>"$work/bare-bus.address" &
bare_bus_pid=$!
for _ in $(seq 50); do [[ -s $work/bare-bus.address ]] && break; sleep 0.1; done
echo "export DBUS_SESSION_BUS_ADDRESS='$(head -n1 "$work/bare-bus.address")'" >"$work/app.env"
start_app
navigate "tavelo://localhost/"
answer=$(invoke get_token '{"key":"kept"}')
check_eq "without a keyring a read is an error, not null" "error" "$(jq -r 'keys[0]' <<<"$answer")"
# The service's absence is reported at once, not discovered by waiting out the call's time limit.
check_eq "without a keyring the error names the cause, not a timeout" "no" \
  "$(jq -r '.error // ""' <<<"$answer" | grep -q 'did not answer within' && echo yes || echo no)"
check_eq "without a keyring a store is an error" "error" \
  "$(invoke store_token '{"key":"accessToken","value":"x"}' | jq -r 'keys[0]')"
if interface_shown; then pass "without a keyring the interface still shows"; else fail "without a keyring the interface did not show"; fi
check_eq "without a keyring other commands still answer" '{"ok":null}' "$(invoke window_toggle_maximize '{}')"
check_eq "the app exits with status 0 without a keyring too" "0" "$(stop_app)"

if ((failures)); then
  echo "--- shell stderr ---"; tail -n 40 "$work/shell.log" 2>/dev/null || true
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
