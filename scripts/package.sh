#!/usr/bin/env bash
# Builds the Debian packages into build/: orvale_<version>_amd64.deb and the plug-ins' packages
# beside it, the programs built afresh in build/package with Debian's compiler and hardening
# flags (dpkg-buildflags), no tests and no benchmarks, then packed by CPack's DEB generator
# (dist/package.cmake). Prints the packages' paths, one a line, orvale's last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=build/package

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's.
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_WERROR=ON -DORV_TESTS=OFF -DORV_BENCH=OFF \
  -DORV_FUZZ=OFF -DORV_SANITIZE=OFF -DCMAKE_STRIP="$PWD/dist/debian-strip" >/dev/null
# The build speaks on standard error: standard output is the packages' list.
cmake --build "$dir" -j"${ORV_JOBS:-$(nproc)}" >&2
rm -f "$dir"/*.deb build/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
programs=("$dir"/orvale_*_amd64.deb)
[ ${#programs[@]} -eq 1 ] && [ -f "${programs[0]}" ] || { echo "package.sh: CPack made no package orvale" >&2; exit 1; }
for package in "$dir"/*.deb; do
  [ "$package" = "${programs[0]}" ] && continue
  cp "$package" build/
  echo "build/$(basename "$package")"
done
cp "${programs[0]}" build/
echo "build/$(basename "${programs[0]}")"
