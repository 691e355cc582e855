#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ and prints their figures. Ratios are
# taken side by side within this one run; absolute times move with the machine's load.
#   BENCH_RUNS=n     start-up runs per program (default 15)
#   IDLE_SECONDS=n   how long the idle panel is watched for wake-ups (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-bench
runs=${BENCH_RUNS:-15}

cmake -S . -B "$build" -DVESSIK_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

tmp=$(mktemp -d)
xvfb_pid=""
# XDG_RUNTIME_DIR in memory, as a desktop session's /run/user/UID is: the one-panel lock lives there.
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d -p "$tmp")
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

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
programs=(bare_window "$tmp/bare" "$build/bench/bare_window" "bare + Qt Network" "$tmp/bare-network" "$build/bench/bare_window_network")
mkdir "$tmp/bare" "$tmp/bare-network"
for n in 0 1000 10000 100000; do
  mkdir "$tmp/list-$n"
  cp resources/1.ico "$tmp/list-$n/"
  "$build/bench/bench_list" --write "$n" "$tmp/list-$n/default.xml"
  programs+=("vessik, $n entries" "$tmp/list-$n" "$build/vessik")
done
# What loading the translations costs: the same list started in English and in Chinese.
mkdir "$tmp/list-1000-en" "$tmp/list-1000-zh"
for lang in en zh; do cp "$tmp/list-1000/default.xml" "$tmp/list-1000/1.ico" "$tmp/list-1000-$lang/"; done
printf 'LANG=C.UTF-8\nLC_ALL=C.UTF-8\nLANGUAGE=\n' >"$tmp/list-1000-en/environment"
printf 'LANG=zh_CN.UTF-8\nLC_ALL=zh_CN.UTF-8\nLANGUAGE=\n' >"$tmp/list-1000-zh/environment"
programs+=("vessik, 1000, C.UTF-8" "$tmp/list-1000-en" "$build/vessik"
  "vessik, 1000, zh_CN.UTF-8" "$tmp/list-1000-zh" "$build/vessik")
# x first: against bare_window. VmHWM read 300 ms after the first paint.
env -u QT_QPA_PLATFORM "$build/bench/map_listener" "$runs" 300 "${programs[@]}"
echo

echo "== 6: wake-ups while idle: context switches of every thread, in ${IDLE_SECONDS:=30} s from 5 s after start-up"
# Any wake-up of any thread is a switch (voluntary when it slept, involuntary when preempted).
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { s += $2 } END { print s + 0 }'; }
idle=(bare_window "$tmp/bare" "$build/bench/bare_window" "vessik, 1000 entries" "$tmp/list-1000" "$build/vessik")
pids=()
for ((i = 0; i < ${#idle[@]}; i += 3)); do
  (cd "${idle[i+1]}" && exec env -u QT_QPA_PLATFORM "${idle[i+2]}" >idle.log 2>&1) &
  pids+=($!)
done
sleep 5
before=()
for pid in "${pids[@]}"; do before+=("$(switches "$pid")"); done
sleep "$IDLE_SECONDS"
for ((k = 0; k < ${#pids[@]}; ++k)); do
  woke=$(( $(switches "${pids[k]}") - before[k] ))
  goal=""
  [ "${idle[3*k]}" = bare_window ] || goal="  (goal: 0)"
  printf '%-24s %5d wake-ups in %d s%s\n' "${idle[3*k]}" "$woke" "$IDLE_SECONDS" "$goal"
  kill "${pids[k]}" 2>/dev/null || true
  wait "${pids[k]}" 2>/dev/null || true
done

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
echo

echo "== 7: one panel per folder at start-up: the check before the first paint, the server after it (fresh process and folder each, 11 runs)"
for i in $(seq 11); do
  mkdir "$tmp/one-$i"
  (cd "$tmp/one-$i" && QT_QPA_PLATFORM=offscreen "$build/bench/bench_drop" one_panel)
done >"$tmp/one-panel"
median() { sort -n | awk '{ v[NR] = $1 } END { printf "median %.2f ms (%.2f to %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
echo "the check, its lock file in ${TMPDIR:-/tmp} flushed to disk: $(cut -d' ' -f1 "$tmp/one-panel" | median)"
echo "the server for later starts:                $(cut -d' ' -f2 "$tmp/one-panel" | median)"
