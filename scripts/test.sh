#!/usr/bin/env bash
# Sets up the machine, builds everything, and runs every test (unit, widget,
# D-Bus, end-to-end, SQLCipher 4, fuzz). Tests that need X or D-Bus start their
# own Xvfb and bus.
#
# Each test is compiled and run once, in one of two trees:
# - build/ (BUILD_DIR), g++: the program, vornix-sign, the benchmarks (built,
#   not run) and the end-to-end, packaging, command-line and calendar checks,
#   which need the real program at full speed;
# - build-asan/ (ASAN_BUILD_DIR), clang with AddressSanitizer and
#   UndefinedBehaviorSanitizer: the unit and widget tests, the database tests
#   linked again against SQLCipher 4, and the fuzz targets, all from the same
#   objects. One ctest entry per test binary there: a process per test case
#   cost more to start than most cases take.
# ccache (installed by setup.sh) turns a second run on the same machine into
# cache hits; the test binaries share precompiled GoogleTest and Qt headers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export ASAN_BUILD_DIR=${ASAN_BUILD_DIR:-$root/build-asan}
# ccache keys on paths relative to the clone, so another clone of the same
# tree (CI's, a second work tree) reuses what this machine compiled before.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Runs one stage and says how long it took, so a slow run shows where.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

stage setup "$root/scripts/setup.sh"
stage build env VORNIX_UNIT_TESTS=OFF "$root/scripts/build.sh"
stage ctest ctest --test-dir "$build" --output-on-failure --timeout 300 -j2 "$@"

sanitized_build() {
  SQLCIPHER4_SOURCE=$("$root/scripts/test-sqlcipher4.sh" fetch) "$root/scripts/build-sanitized.sh"
}
stage sanitized-build sanitized_build
stage sanitized-tests "$root/scripts/test-sanitized.sh" --no-build

# The database tests against SQLCipher 4, and files moving between 3.4 and 4.
stage sqlcipher4 "$root/scripts/test-sqlcipher4.sh" "$ASAN_BUILD_DIR"

# Each fuzz target for a short run (FUZZ_SECONDS, default 30), built above.
stage fuzz env FUZZ_BUILD_DIR="$ASAN_BUILD_DIR" "$root/fuzz/run.sh" "${FUZZ_SECONDS:-30}"
