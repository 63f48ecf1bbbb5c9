#!/usr/bin/env bash
# Builds the page into build-web/site (or $ORV_WEB_BUILD_DIR/site): the program as WebAssembly
# with emscripten, and the page's own files. The build-time generators (console font, CP932
# tables) run natively, from build/ (or $ORV_BUILD_DIR). Build output goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${ORV_BUILD_DIR:-build}
web=${ORV_WEB_BUILD_DIR:-build-web}
# Debian's emscripten runs its JavaScript tools with the node on PATH, which may not look in
# Debian's own module folder (where acorn is).
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
{
  [ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=${ORV_BUILD_TYPE:-RelWithDebInfo} ${ORV_CMAKE_ARGS:-} >/dev/null
  cmake --build "$native" -j"$(nproc)" --target make_font make_cp932
  [ -f "$web/CMakeCache.txt" ] ||
    emcmake cmake -S . -B "$web" -DCMAKE_BUILD_TYPE=Release -DORV_NATIVE_BUILD="$PWD/$native" >/dev/null
  cmake --build "$web" -j"$(nproc)"
} >&2
