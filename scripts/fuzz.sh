#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang and libFuzzer, AddressSanitizer and UBSan into
# build/fuzz, runs each for FUZZ_SECONDS (default 120) and prints what ran and what it found.
# FUZZ_TARGETS="request iso_date" narrows the list. The corpus grows in build/fuzz/corpus/<target>
# across runs; findings land in build/fuzz/findings/<target>/ with the line that reproduces each.
# Exits non-zero when any target found something.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-120}
read -r -a targets <<<"${FUZZ_TARGETS:-request query_string iso_date packed_path image update_manifest}"
build=build/fuzz
# Debian's clang 19 is the first whose <expected> support works with libstdc++ 12.
cc=clang-19
cxx=clang++-19
# A run that crashes is started again on the grown corpus until the time is up, so one finding
# does not end the search for others.
# Any llvm-symbolizer reads clang 19's debug information well enough for stack traces.
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || command -v llvm-symbolizer-19 || true)}

declare -A options=(
  [request]="-max_len=16384 -dict=fuzz/dict/request.dict"
  [query_string]="-max_len=1024"
  [iso_date]="-max_len=64 -dict=fuzz/dict/iso_date.dict"
  [packed_path]="-max_len=1024"
  [image]="-max_len=65536"
  [update_manifest]="-max_len=4096"
)

command -v "$cxx" >/dev/null || { echo "fuzz: $cxx is missing (scripts/bootstrap.sh installs it)"; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 -DTAVELO_SANITIZE=ON -DTAVELO_FUZZ=ON -DTAVELO_WERROR=OFF >/dev/null ||
  { echo "fuzz: configure failed"; exit 1; }
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" || { echo "fuzz: build failed"; exit 1; }

# What a finding is: our property message (or the sanitizer's summary), then what it was given
# and any access-log line of a failed answer. The first line groups findings of one kind.
describe() {
  local bin=$1 file=$2 out
  out=$(timeout 120 "$bin" "$file" 2>&1)
  { grep -m1 -E '^==fuzz== property broken' <<<"$out" ||
      grep -m1 -E '^SUMMARY: ' <<<"$out" ||
      echo "no crash on replay (timeout, out-of-memory or flaky)"; } | cut -c1-200
  grep -m1 -E '^==fuzz== [^p]' <<<"$out" | cut -c1-300
  grep -m1 -E '^access .* 5[0-9][0-9] ' <<<"$out" | cut -c1-300
}

report=$build/report.txt
found_any=0
printf '%-13s %7s %11s %8s %7s %6s %8s\n' target seconds executions exec/s corpus cov findings | tee "$report"
details=""
for name in "${targets[@]}"; do
  bin=$build/fuzz/fuzz_$name
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  log=$build/logs/$name.log
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  : >"$log"
  start=$(date +%s)
  deadline=$((start + seconds))
  broken=""
  while (( $(date +%s) < deadline )); do
    left=$((deadline - $(date +%s)))
    before=$(grep -c 'Test unit written to' "$log")
    # -close_fd_mask=3 drops the service's access log; libFuzzer and the sanitizers keep their output.
    # shellcheck disable=SC2086
    "$bin" "$corpus" "fuzz/corpus/$name" -max_total_time="$left" -print_final_stats=1 -close_fd_mask=3 \
      -artifact_prefix="$findings/" -timeout=10 -rss_limit_mb=4096 -use_value_profile=1 ${options[$name]} \
      >>"$log" 2>&1
    status=$?
    # A run that fails without writing an input out cannot be started again usefully.
    if ((status != 0)) && (($(grep -c 'Test unit written to' "$log") == before)); then
      broken="stopped with status $status and no finding; see $log"
      break
    fi
  done
  elapsed=$(($(date +%s) - start))
  execs=$(awk '/^stat::number_of_executed_units/ {n += $NF} END {print n + 0}' "$log")
  cov=$(grep -oE ' cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  corpus_size=$(find "$corpus" -type f | wc -l)
  mapfile -t artifacts < <(find "$findings" -type f | sort)
  printf '%-13s %7d %11d %8d %7d %6s %8d\n' "$name" "$elapsed" "$execs" $((execs / (elapsed > 0 ? elapsed : 1))) \
    "$corpus_size" "${cov:-?}" "${#artifacts[@]}" | tee -a "$report"
  if [[ -n $broken ]]; then
    found_any=1
    details+="$name: $broken"$'\n'
  fi
  # One entry per kind of finding, with how many inputs showed it and one that reproduces it.
  declare -A seen=()
  declare -A example=()
  for file in "${artifacts[@]}"; do
    found_any=1
    text=$(describe "$bin" "$file")
    kind=${text%%$'\n'*}
    seen[$kind]=$((${seen[$kind]:-0} + 1))
    [[ -n ${example[$kind]:-} ]] || example[$kind]="$text"$'\n'"  reproduce: $bin $file"
  done
  for kind in "${!seen[@]}"; do
    details+="$name (${seen[$kind]} inputs): ${example[$kind]}"$'\n'
  done
  unset seen example
done

printf '\nruns: %s fuzzing seconds per target; logs in %s/logs/\n' "$seconds" "$build" | tee -a "$report"
if [[ -n $details ]]; then
  printf '\nfindings:\n%s' "$details" | tee -a "$report"
else
  echo "findings: none" | tee -a "$report"
fi
exit $found_any
