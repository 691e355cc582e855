#!/usr/bin/env bash
# Runs the test suite N times (default 3) with two CPU hogs beside it, the way
# a busy CI machine runs it, and prints each test's passes and failures: a test
# that reads the desktop or the program before it settled fails here first.
#   scripts/load-check.sh [N] [CTEST_REGEX]
# CTEST_REGEX picks tests as ctest -R does. Uses the build in build/ (or
# $BUILD_DIR), as scripts/build.sh made it; needs stress-ng
# ("bash scripts/install-deps.sh load"). Logs go to $BUILD_DIR/load-check/.
# Exits 1 if any run of any test failed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
filter=${2:-}
build=${BUILD_DIR:-build}
hogs=${LOAD_HOGS:-2}
# Bounds the hogs should this script be killed without its trap running.
hog_limit=${LOAD_HOG_SECONDS:-3600}

[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [N] [CTEST_REGEX]" >&2; exit 2; }
command -v stress-ng >/dev/null || { echo "stress-ng is missing: bash scripts/install-deps.sh load" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "no test build in $build: bash scripts/build.sh" >&2; exit 2; }

logs=$build/load-check
mkdir -p "$logs"
rm -f "$logs"/run-*.log
hog=""
stop_hogs() {
  if [ -n "$hog" ]; then
    kill "$hog" 2>/dev/null || true
    wait "$hog" 2>/dev/null || true
    hog=""
  fi
}
trap stop_hogs EXIT
trap 'exit 130' INT TERM

args=(--test-dir "$build" --output-on-failure)
[ -z "$filter" ] || args+=(-R "$filter")
for ((run = 1; run <= runs; run++)); do
  stress-ng --cpu "$hogs" --timeout "${hog_limit}s" >"$logs/stress-$run.log" 2>&1 &
  hog=$!
  start=$SECONDS
  status=0
  ctest "${args[@]}" >"$logs/run-$run.log" 2>&1 || status=$?
  stop_hogs
  echo "run $run of $runs: ctest exit $status in $((SECONDS - start)) s ($logs/run-$run.log)"
done

# ctest's result lines: "  3/25 Test  #3: name ......***Failed   12.3 sec".
awk '
  /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
    line = $0
    sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", line)
    name = line; sub(/ .*/, "", name)
    if (!(name in seen)) { seen[name] = 1; order[++n] = name }
    if (line ~ /[ .]Passed/) pass[name]++
    else if (line ~ /Skipped|Not Run|Disabled/) skip[name]++
    else fail[name]++
  }
  END {
    printf "%-32s %6s %6s %6s\n", "test", "passed", "failed", "skipped"
    for (i = 1; i <= n; i++) {
      t = order[i]
      printf "%-32s %6d %6d %6d\n", t, pass[t], fail[t], skip[t]
      bad += fail[t]
    }
    exit bad > 0
  }' "$logs"/run-*.log
