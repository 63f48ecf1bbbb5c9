#!/usr/bin/env bash
# Sets up, builds and shows the bundled sample pictures: in a window when there is a display,
# drawn in the terminal when there is none (over SSH, say), otherwise headless, writing a
# snapshot of every wait.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${ORV_BUILD_DIR:-build}
# Only the program: a newcomer should not wait for the test suites.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${ORV_BUILD_TYPE:-RelWithDebInfo}" ${ORV_CMAKE_ARGS:-} >/dev/null
cmake --build "$dir" -j"$(nproc)" --target orv
# The pattern is quoted: the viewer runs its own directory search over it.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { [ -t 0 ] && [ -t 1 ]; }; then
  exec "$dir/orv" /k 'samples/*'
fi
out=${ORV_SNAPSHOTS:-out/snapshots}
mkdir -p "$out"
"$dir/orv" --headless --snapshots="$out" --keys="$(printf ' %.0s' {1..8})" /k 'samples/*'
echo "No display: wrote snapshots of the samples to $out/"
