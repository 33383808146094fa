#!/usr/bin/env bash
# Developer tool: renders the package icon's PNG sizes from its SVG (needs librsvg2-bin).
# The PNGs are committed, so building the package needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/../resources/package"
mkdir -p icons
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" tallyvane.svg -o "icons/tallyvane-$size.png"
done
