#!/usr/bin/env bash
# The analytics series and attendee pages on SQLite and on PostgreSQL, one after the other in the
# same run, at the same --demo-scale. Usage: bench/storage/events-both.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/release}
printf '\n##### SQLite #####\n'
"$root/bench/events/run.sh" "$build"
printf '\n##### PostgreSQL #####\n'
"$root/scripts/with-postgres.sh" bash -c 'BENCH_DB=$TAVELO_TEST_PG exec "$0" "$1"' "$root/bench/events/run.sh" "$build"
