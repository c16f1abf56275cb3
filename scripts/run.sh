#!/usr/bin/env bash
# Sets up the machine, builds, and starts the program (arguments are passed on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target vornix
exec "${BUILD_DIR:-$root/build}/Vornix时间" "$@"
