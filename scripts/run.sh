#!/usr/bin/env bash
# Installs what the program needs, builds the program alone (no tests), and
# starts it (arguments are passed on).
# It builds in build/ (BUILD_DIR), the folder the test command's plain build
# uses: the test command later adds its targets there and reuses the
# program's objects. A folder already configured (by the test command) is
# kept as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" program
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target vornix
exec "$build/Vornix时间" "$@"
