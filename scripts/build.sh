#!/usr/bin/env bash
# Configures and builds into build/ (override with BUILD_DIR), tests and
# benchmarks included. VORNIX_UNIT_TESTS=OFF leaves out the unit and widget
# tests (the test command runs those in its sanitized build only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=ON -DVORNIX_BUILD_BENCH=ON -DVORNIX_UNIT_TESTS="${VORNIX_UNIT_TESTS:-ON}" >/dev/null
cmake --build "$build" "$@"
