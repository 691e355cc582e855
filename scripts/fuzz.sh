#!/usr/bin/env bash
# Builds the libFuzzer targets into build-fuzz/ and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target, default 30]
# New inputs go to build-fuzz/corpus/<target>/ (fuzz/corpus/ holds the seeds only);
# crashing inputs to build-fuzz/crashes/. Fails if any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
build=build-fuzz

mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESSIK_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target fuzz_list fuzz_gbk

failed=0
summary=()
for target in list gbk; do
  corpus="$build/corpus/$target"
  crashes="$build/crashes"
  mkdir -p "$corpus" "$crashes"
  log="$build/fuzz_$target.log"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  echo "== fuzz_$target for ${seconds}s (log: $log)"
  status=0
  # -timeout: an input that takes this long is a finding, not a slow machine.
  "$build/fuzz/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/$target-" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1 ||
    status=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  size=$(find "$corpus" -type f | wc -l)
  found=$(find "$crashes" -type f -name "$target-*" | wc -l)
  if [ "$status" -ne 0 ]; then
    failed=1
    grep -E 'ERROR|invariant|SUMMARY|Test unit written' "$log" | head -20 || true
  fi
  summary+=("fuzz_$target: $execs executions, $rate/s, corpus $size inputs, $found crashing inputs, exit $status")
done
echo "== summary (${seconds}s per target)"
printf '%s\n' "${summary[@]}"
exit "$failed"
