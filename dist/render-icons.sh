#!/usr/bin/env bash
# Renders the launcher icon's PNG sizes from its SVG (needs rsvg-convert from
# librsvg2-bin). The PNGs are kept in the repository so a build needs no renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
id=com.example.vornix.time
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$here/icons/$size"
    rsvg-convert -w "$size" -h "$size" "$here/icons/$id.svg" -o "$here/icons/$size/$id.png"
done
