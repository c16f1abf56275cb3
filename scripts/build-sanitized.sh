#!/usr/bin/env bash
# Configures and builds the checked tree, build-asan/ (ASAN_BUILD_DIR): clang
# with AddressSanitizer and UndefinedBehaviorSanitizer, the unit and widget
# tests and the libFuzzer targets in one build. The program's code is compiled
# once with fuzzer-no-link (coverage for the fuzzer), the test sources without
# it and unoptimised (tests/CMakeLists.txt); the test binaries link normally,
# only the fuzz targets link libFuzzer. Arguments go to
# `cmake --build` (e.g. --target fuzz_record). SQLCIPHER4_SOURCE names the
# SQLCipher 4 amalgamation's src/ folder for test_tasks_sqlcipher4.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}

# A tree configured earlier with g++ cannot switch compilers in place.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
sc4=()
[ -n "${SQLCIPHER4_SOURCE:-}" ] && sc4=(-DVORNIX_SQLCIPHER4_SOURCE="$SQLCIPHER4_SOURCE")
# -O1 with line tables only: what the sanitizers need for readable reports, at
# a fraction of the build time of a full optimised, fully debuggable tree.
# The end-to-end and packaging checks stay with the plain build.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1" \
  -DVORNIX_SANITIZE=ON -DVORNIX_FUZZ=ON -DBUILD_TESTING=ON -DVORNIX_UNIT_TESTS=ON \
  -DVORNIX_SYSTEM_TESTS=OFF -DVORNIX_BUILD_BENCH=OFF "${sc4[@]}" >/dev/null
cmake --build "$build" "$@"
