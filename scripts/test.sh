#!/usr/bin/env bash
# Sets up, builds with warnings as errors and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export ORV_CMAKE_ARGS="-DORV_WERROR=ON ${ORV_CMAKE_ARGS:-}"
scripts/build.sh
dir=${ORV_BUILD_DIR:-build}
# The suites that drive a real X server, xterm or tmux on a busy machine run on their own, and a
# test of theirs that fails runs once more (its first failure stays in the output for a reader);
# every other test has one chance.
interactive='^(WindowHost|WindowFallback|Scales/WindowScale|TerminalInTmux|Ways/TerminalInTmuxEnds|Moments/TerminalInTmuxGone|Sizes/TerminalInXterm)\.'
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -E "$interactive"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" -R "$interactive" --repeat until-pass:2
