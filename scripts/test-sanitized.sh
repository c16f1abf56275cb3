#!/usr/bin/env bash
# Builds the checked tree (scripts/build-sanitized.sh) unless given --no-build,
# and runs the unit and widget tests there, one process per test binary. The
# test command builds and runs them here only, once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
if [ "${1:-}" = --no-build ]; then
  shift
else
  "$root/scripts/build-sanitized.sh"
fi
# Leaks inside the system libraries we load (fonts, D-Bus) are theirs, not ours.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure --timeout 900 -j2 "$@"
