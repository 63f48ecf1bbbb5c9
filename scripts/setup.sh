#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, when it is missing.
#   scripts/setup.sh            the native build and its tests
#   scripts/setup.sh web        also the web build (emscripten)
#   scripts/setup.sh web-test   also the page's browser test (chromium, node and npm)
#   scripts/setup.sh package-test  also the package test's file manager (Thunar and tumbler)
set -euo pipefail
packages=(cmake g++ make pkg-config libpng-dev libdeflate-dev libsdl2-dev libgtest-dev libgmock-dev
          libbenchmark-dev unifont xvfb x11-apps xfonts-base clang libclang-rt-14-dev pngcheck
          libchafa-dev libsixel-dev tmux xterm
          libarchive-dev jlha-utils p7zip-full gcab)
# The installed tree's and the Debian package's checks (tests/install, scripts/package*.sh).
packages+=(mandoc man-db desktop-file-utils shared-mime-info libglib2.0-bin xdg-utils bubblewrap
           dpkg-dev file lintian bash-completion)
# The plug-ins, built against their programs and tested in them (plugins/, tests/plugins).
packages+=(libgimp2.0-dev gimp libmagickcore-6.q16-dev imagemagick python3-pil)
# The plug-ins for other programs and their tests through each framework (tests/plugins), and the
# package test's look through Debian's Python bindings and feh.
packages+=(libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin qtbase5-dev qt6-base-dev libimlib2-dev
           python3-gi gir1.2-gdkpixbuf-2.0 python3-pyqt5 feh)
for group in "$@"; do
  case "$group" in
    web) packages+=(emscripten node-acorn python3) ;;
    web-test)
      packages+=(emscripten node-acorn python3 chromium)
      # Any node and npm will do (a node from elsewhere may bring its own npm).
      command -v node >/dev/null || packages+=(nodejs)
      command -v npm >/dev/null || packages+=(npm) ;;
    package-test) packages+=(thunar tumbler dbus x11-utils python3) ;;
    *) echo "setup.sh: unknown group '$group' (web, web-test, package-test)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing from Debian: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=1200 update -qq || true
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}" >&2
