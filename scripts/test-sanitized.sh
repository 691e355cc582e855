#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole test suite there (extra arguments go to ctest).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build-asan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESSIK_SANITIZE=ON
cmake --build "$build" -j"$(nproc)"

# Leak checking stays on; the one suppression (scripts/lsan.supp) is libdbus's
# own buffer, so any other report is worth reading. strict_string_checks stays
# off: it flags a bounded strndup inside libxkbcommon-x11 (the e2e start-up).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:check_initialization_order=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure "$@"
