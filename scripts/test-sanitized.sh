#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehavior-
# Sanitizer (g++) into build-asan/ and runs the unit and widget tests there,
# one process per test binary. The end-to-end and packaging scripts stay with
# the plain build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
# -O1 with line tables only: what the sanitizers need for readable reports, at
# a fraction of the build time of a full optimised, fully debuggable tree.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DVORNIX_SANITIZE=ON -DBUILD_TESTING=ON -DVORNIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
# Leaks inside the system libraries we load (fonts, D-Bus) are theirs, not ours.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j2 -R '^test_'
