#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, running and testing Tavelo.
# Idempotent: when everything is present it only checks and exits.
# Package lists live in scripts/packages/*.txt (one Debian package per line, '#' comments).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
say() { printf 'bootstrap: %s\n' "$*"; }

wanted=()
for list in "$root"/scripts/packages/*.txt; do
  while read -r line; do
    line=${line%%#*}
    for pkg in $line; do wanted+=("$pkg"); done
  done <"$list"
done

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { say "need root (or sudo) to install: ${missing[*]}"; exit 1; }
    sudo="sudo"
  fi
  say "installing ${#missing[@]} Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || { say "apt-get update failed"; exit 1; }
  # One transaction first (fast); if it fails, go one by one to name the culprit.
  if ! $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/tavelo-bootstrap-apt.log 2>&1; then
    failed=()
    for pkg in "${missing[@]}"; do
      $sudo apt-get install -y -qq --no-install-recommends "$pkg" >>/tmp/tavelo-bootstrap-apt.log 2>&1 || failed+=("$pkg")
    done
    if ((${#failed[@]})); then
      say "could not install: ${failed[*]} (log: /tmp/tavelo-bootstrap-apt.log)"
      exit 1
    fi
  fi
fi

# libboost1.81-all-dev and the 1.74 headers cannot live side by side.
if dpkg-query -W -f='${Status}' libboost1.74-dev 2>/dev/null | grep -q "install ok installed"; then
  say "libboost1.74-dev is installed and conflicts with libboost1.81-all-dev; remove it (apt-get remove libboost1.74-dev)"
  exit 1
fi

command -v npm >/dev/null || { say "npm is missing (Node.js 20 with npm is expected)"; exit 1; }

# npm ci only when node_modules is older than the lock file.
for dir in ui e2e; do
  lock="$root/$dir/package-lock.json"
  [[ -f $lock ]] || continue
  stamp="$root/$dir/node_modules/.package-lock.json"
  if [[ ! -f $stamp || $lock -nt $stamp ]]; then
    say "npm ci in $dir/"
    (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error) || { say "npm ci failed in $dir/"; exit 1; }
  fi
done
