#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ and prints their figures. Ratios are
# taken side by side within this one run; absolute times move with the machine's load.
#   BENCH_RUNS=n  start-up runs per program (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-bench
runs=${BENCH_RUNS:-15}

cmake -S . -B "$build" -DVESSIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "Vessik benchmarks, $(date)"
echo "$(nproc) CPUs, Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo 6), build type Release"
echo

echo "== 1 and 4: start-up to the window's first paint, and peak memory (Xvfb, no window manager, $runs runs each, taking turns)"
# One X server for the whole bench; -displayfd picks a free display.
Xvfb -displayfd 3 -screen 0 2600x1200x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "Xvfb did not start:"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$tmp/display")
programs=(bare_window "$tmp/bare" "$build/bench/bare_window")
mkdir "$tmp/bare"
for n in 0 1000 10000 100000; do
  mkdir "$tmp/list-$n"
  cp resources/1.ico "$tmp/list-$n/"
  "$build/bench/bench_list" --write "$n" "$tmp/list-$n/default.xml"
  programs+=("vessik, $n entries" "$tmp/list-$n" "$build/vessik")
done
# x first: against bare_window. VmHWM read 300 ms after the first paint.
env -u QT_QPA_PLATFORM "$build/bench/map_listener" "$runs" 300 "${programs[@]}"
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
echo

echo "== 2: the list file (median of rounds taking one of each)"
"$build/bench/bench_list"
echo

echo "== 3: a drop of 100 paths against one addition, and how soon another program's change shows, offscreen"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_drop"
echo "-- the same with every flush 10 ms longer, as on a laptop's disk"
QT_QPA_PLATFORM=offscreen LD_PRELOAD="$build/bench/libslow_flush.so" "$build/bench/bench_drop"
echo

echo "== 5: heap of a start-up, and hover, leave and middle press on short and long lists, offscreen"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_panel"
