#!/usr/bin/env bash
# Sets up the machine, builds everything, and runs every test (unit, widget,
# D-Bus, end-to-end). Tests that need X or D-Bus start their own Xvfb and bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --timeout 300 -j2 "$@"

# The database tests again against SQLCipher 4, and files moving between 3.4 and 4.
"$root/scripts/test-sqlcipher4.sh" "$build"

# The unit and widget tests again under AddressSanitizer and UndefinedBehavior-
# Sanitizer, then each fuzz target for a short run (FUZZ_SECONDS, default 30).
"$root/scripts/test-sanitized.sh"
"$root/fuzz/run.sh" "${FUZZ_SECONDS:-30}"
