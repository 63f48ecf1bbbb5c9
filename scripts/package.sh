#!/usr/bin/env bash
# Builds the Debian packages build/liborvale-pi0_<version>_amd64.deb,
# build/liborvale-pi-dev_<version>_amd64.deb, build/orvale_<version>_amd64.deb and those of the
# plug-ins (orvale-pixbuf-loader, orvale-qt5-imageformat, orvale-qt6-imageformat where Qt 6's
# development files are installed, orvale-imlib2-loader, gimp-plugin-orvale-pi,
# imagemagick-6-coder-orvale-pi, python3-orvale-pi): the programs, the library and the plug-ins
# built afresh in build/package with Debian's compiler and hardening flags (dpkg-buildflags), no
# tests and no benchmarks, then packed by CPack's DEB generator (dist/package.cmake). Prints the
# packages' paths, one a line, orvale's last; the build speaks on standard error.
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
  -DORV_FUZZ=OFF -DORV_SANITIZE=OFF -DORV_LIBRARY_BESIDE=OFF -DCMAKE_INSTALL_LIBDIR="lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" -DCMAKE_STRIP="$PWD/dist/debian-strip" >/dev/null
cmake --build "$dir" -j"${ORV_JOBS:-$(nproc)}" >&2
names=(liborvale-pi0 liborvale-pi-dev orvale-pixbuf-loader orvale-qt5-imageformat orvale-imlib2-loader
       gimp-plugin-orvale-pi imagemagick-6-coder-orvale-pi python3-orvale-pi orvale)
# Qt 6's plug-in is made where Qt 6's development files are installed.
optional=(orvale-qt6-imageformat)
for name in "${names[@]}" "${optional[@]}"; do rm -f "$dir/${name}"_*.deb "build/${name}"_*.deb; done
(cd "$dir" && cpack -G DEB >/dev/null)

# CPack gives a package with a library in /usr/lib maintainer scripts that call ldconfig; the
# library's trigger (dist/liborvale-pi0/triggers) does that for dpkg, so the scripts go.
library_deb=$(ls "$dir"/liborvale-pi0_*_amd64.deb)
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -R "$library_deb" "$unpacked/root"
rm -f "$unpacked/root/DEBIAN/postinst" "$unpacked/root/DEBIAN/postrm"
dpkg-deb --root-owner-group -Zxz -b "$unpacked/root" "$library_deb" >/dev/null

for name in "${optional[@]}"; do
  for deb in "$dir/${name}"_*_amd64.deb; do
    [ -f "$deb" ] || continue
    cp "$deb" build/
    echo "build/$(basename "$deb")"
  done
done
for name in "${names[@]}"; do
  packages=("$dir/${name}"_*.deb)
  [ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || { echo "package.sh: CPack made no package $name" >&2; exit 1; }
  cp "${packages[0]}" build/
  echo "build/$(basename "${packages[0]}")"
done
