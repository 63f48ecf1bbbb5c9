#!/usr/bin/env bash
# Builds the Debian packages build/orvale_<version>_amd64.deb and those of the plug-ins
# (build/orvale-pixbuf-loader_..., orvale-qt5-imageformat_..., orvale-imlib2-loader_...): the
# programs built afresh in build/package with Debian's compiler and hardening flags
# (dpkg-buildflags), no tests and no benchmarks, then packed by CPack's DEB generator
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
  -DORV_FUZZ=OFF -DORV_SANITIZE=OFF -DORV_LIBRARY_BESIDE=OFF -DCMAKE_STRIP="$PWD/dist/debian-strip" >/dev/null
cmake --build "$dir" -j"${ORV_JOBS:-$(nproc)}"
rm -f "$dir"/*.deb build/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
packages=("$dir"/orvale_*_amd64.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || { echo "package.sh: CPack made no package" >&2; exit 1; }
for deb in "$dir"/*.deb; do
  cp "$deb" build/
  [ "$deb" = "${packages[0]}" ] || echo "build/$(basename "$deb")"
done
echo "build/$(basename "${packages[0]}")"
