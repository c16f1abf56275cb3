#!/usr/bin/env bash
# Sets up the machine, builds everything, and runs every test (unit, widget,
# D-Bus, end-to-end). Tests that need X or D-Bus start their own Xvfb and bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

# Runs one stage and says how long it took, so a slow run shows where.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

stage setup "$root/scripts/setup.sh"
stage build "$root/scripts/build.sh"
stage ctest ctest --test-dir "$build" --output-on-failure --timeout 300 -j2 "$@"

# The database tests again against SQLCipher 4, and files moving between 3.4 and 4.
stage sqlcipher4 "$root/scripts/test-sqlcipher4.sh" "$build"

# The unit and widget tests again under AddressSanitizer and UndefinedBehavior-
# Sanitizer, then each fuzz target for a short run (FUZZ_SECONDS, default 30).
stage sanitized "$root/scripts/test-sanitized.sh"
stage fuzz "$root/fuzz/run.sh" "${FUZZ_SECONDS:-30}"
