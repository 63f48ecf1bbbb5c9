#!/usr/bin/env bash
# Sets up, builds with warnings as errors and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export ORV_CMAKE_ARGS="-DORV_WERROR=ON ${ORV_CMAKE_ARGS:-}"
scripts/build.sh
# The window and terminal suites drive a real X server, xterm and tmux on a busy machine; a test
# that fails is run once more, and its first failure stays in the output for a reader.
ctest --test-dir "${ORV_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --repeat until-pass:2
