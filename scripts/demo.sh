#!/usr/bin/env bash
# Sets up, builds and shows the bundled sample pictures: in a window when there is a display,
# otherwise headless, writing a snapshot of every wait.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
orv=${ORV_BUILD_DIR:-build}/orv
# The pattern is quoted: the viewer runs its own directory search over it.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$orv" /k 'samples/*'
fi
out=${ORV_SNAPSHOTS:-out/snapshots}
mkdir -p "$out"
"$orv" --headless --snapshots="$out" --keys="$(printf ' %.0s' {1..8})" /k 'samples/*'
echo  # the viewer's last title line has no line end
echo "No display: wrote snapshots of the samples to $out/"
