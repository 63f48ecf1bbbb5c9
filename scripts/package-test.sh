#!/usr/bin/env bash
# The Debian packages, end to end, on this machine (CI runs it as root on a clean Debian machine,
# after the test command): builds them (scripts/package.sh), checks them with lintian, installs
# them with apt-get, checks every installed piece as a user and the desktop meet it, runs the
# thumbnailer in the sandbox that GNOME's file manager uses, opens a picture through each
# plug-in as the frameworks' programs do, removes the packages again and checks that none of
# their files is left.
#
# What it changes while it runs: the package orvale is installed (with whatever packages
# apt-get pulls in for it: normally none, since the build needs the same libraries), and dpkg's
# triggers update the system's MIME database, the desktop entries' MIME cache, the hicolor icon
# cache and man-db's index, and with the plug-ins (which need liborvale-pi0's package) gdk-pixbuf's
# loaders cache. On every way out it purges our packages and the packages they pulled in, and
# the triggers rebuild those caches without our entries; the test then checks that the MIME
# type, the loaders cache's entry and the files are gone. Its own files live in a temporary
# folder that is removed. It refuses to run when orvale or a plug-in is installed already, so as
# not to take away a user's copy.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
. tests/support/png_info.sh
. tests/support/sandbox.sh

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# Qt 6's plug-in comes from a build machine with Qt 6's development files.
plugin_packages=(orvale-pixbuf-loader orvale-qt5-imageformat orvale-qt6-imageformat orvale-imlib2-loader)
for package in orvale "${plugin_packages[@]}"; do
  if installed "$package"; then
    echo "package-test: $package is installed on this machine already; remove it first (apt-get remove $package)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }

cleanup() {
  if [ -f "$work/packages-before" ] && installed orvale; then
    step "cleaning up: purging orvale and what it pulled in"
    "${as_root[@]}" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort >"$work/packages-now"
    mapfile -t added < <(comm -13 "$work/packages-before" "$work/packages-now")
    timeout 300 "${as_root[@]}" apt-get purge -y -qq "${added[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step "building the packages"
mapfile -t debs < <(timeout 1200 scripts/package.sh | grep '\.deb$')
printf '%s\n' "${debs[@]}"
made() { printf '%s\n' "${debs[@]}" | grep "/$1_[^/]*\.deb\$" || true; }
deb=$(made orvale)
[ -f "$deb" ] || { echo "package-test: scripts/package.sh made no package" >&2; exit 1; }
# The plug-ins are installed when the library's package is there for them to depend on.
library_deb=$(made liborvale-pi0)
plugin_debs=()
for package in "${plugin_packages[@]}"; do
  plugin_deb=$(made "$package")
  if [ ! -f "$plugin_deb" ]; then
    if [ "$package" = orvale-qt6-imageformat ]; then
      echo "SKIP: no $package (a build without Qt 6's development files)"
    else
      fail "scripts/package.sh made no package $package"
    fi
    continue
  fi
  dpkg-deb -f "$plugin_deb" Depends | grep -q "liborvale-pi0 (= $(dpkg-deb -f "$deb" Version))" ||
    fail "$package does not depend on liborvale-pi0 of its version"
  # gdk-pixbuf and KDE choose a reader by the MIME type, which orvale's package holds.
  case $package in
    orvale-imlib2-loader) ;;
    *) dpkg-deb -f "$plugin_deb" Depends | grep -q "orvale (= $(dpkg-deb -f "$deb" Version))" ||
         fail "$package does not depend on orvale (its MIME type) of its version" ;;
  esac
  plugin_debs+=("$plugin_deb")
done
install_debs=("$deb")
if [ -f "$library_deb" ]; then
  install_debs+=("$library_deb" "${plugin_debs[@]}")
else
  echo "SKIP: no liborvale-pi0 package yet: the plug-ins' packages are checked by lintian but not installed"
fi
version=$(dpkg-deb -f "$deb" Version)
project_version=$(sed -n 's/^project(orvale VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "${version%-*}" = "$project_version" ] || fail "the package's version $version is not the build's $project_version"
[ "$(dpkg-parsechangelog -l dist/changelog -S Version)" = "$version" ] ||
  fail "dist/changelog's latest entry is not version $version"
[ "$(basename "$deb")" = "orvale_${version}_amd64.deb" ] || fail "the package is named $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2.0-0' || fail "the dependencies do not name SDL2's library"

step "lintian"
# Errors and warnings fail the test; a tag that cannot be fixed is overridden, with the reason,
# in dist/lintian-overrides, and lintian shows it as O:.
for checked in "$deb" "${plugin_debs[@]}"; do
  timeout 600 lintian --info --show-overrides "$checked" 2>&1 | grep -v -e '^N:' -e 'running with root privileges' || true
  status=0
  timeout 600 lintian --fail-on error,warning "$checked" >/dev/null 2>&1 || status=$?
  [ $status -eq 0 ] || fail "lintian reports errors or warnings for $(basename "$checked") (status $status)"
done

step "installing with apt-get"
dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort >"$work/packages-before"
pixbuf_cache=$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)
cp "$pixbuf_cache" "$work/loaders-cache-before"
cp "${install_debs[@]}" "$work/"
install_paths=()
for installing in "${install_debs[@]}"; do install_paths+=("$work/$(basename "$installing")"); done
timeout 600 "${as_root[@]}" apt-get install -y -qq "${install_paths[@]}" >"$work/apt-install" 2>&1 ||
  { cat "$work/apt-install" >&2; exit 1; }
installed orvale || { echo "package-test: orvale is not installed after apt-get" >&2; exit 1; }
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/package-files"
for installing in "${install_debs[@]:1}"; do
  dpkg-deb --fsys-tarfile "$installing" | tar -t | sed 's|^\./|/|' | grep -v '/$'
done | sort >"$work/other-package-files"

step "checking what is installed"
[ "$(command -v orv)" = /usr/bin/orv ] || fail "orv is not /usr/bin/orv but '$(command -v orv)'"
[ "$(orv --version)" = "orv (Orvale) $project_version" ] || fail "orv --version says '$(orv --version)'"
pi-write --help >/dev/null || fail "pi-write does not run"
has_pi2png=0
[ -x /usr/bin/pi2png ] && has_pi2png=1
pages=(orv pi-write)
[ $has_pi2png = 1 ] && pages+=(pi2png)
# A minimal system's dpkg may be told to leave manual pages and documentation out
# (path-exclude, as slim container images do); the package holds them all the same.
excluded() { grep -hqs "^path-exclude[= ]*$1" /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; }
for page in "${pages[@]}"; do
  grep -qxF "/usr/share/man/man1/$page.1.gz" "$work/package-files" || fail "the package has no manual page $page.1.gz"
  if excluded /usr/share/man; then
    echo "SKIP: man $page: this machine's dpkg leaves manual pages out"
    continue
  fi
  [ "$(man -w "$page" 2>/dev/null)" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page: '$(man -w "$page" 2>&1)'"
  MANPAGER=cat MANWIDTH=80 man "$page" 2>/dev/null | grep -q '^SYNOPSIS' || fail "man $page shows no page"
done
grep -qxF /usr/share/doc/orvale/changelog.Debian.gz "$work/package-files" || fail "the package has no changelog.Debian.gz"
excluded /usr/share/doc || gzip -t /usr/share/doc/orvale/changelog.Debian.gz || fail "no changelog.Debian.gz installed"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' /usr/share/doc/orvale/copyright ||
  fail "the copyright file is not machine-readable"

validation=$(desktop-file-validate /usr/share/applications/orvale.desktop 2>&1) || true
[ -z "$validation" ] || fail "desktop-file-validate: $validation"
grep -qxF 'Exec=orv --exact-names /k %F' /usr/share/applications/orvale.desktop || fail "the desktop entry's Exec line"
grep -q '^image/x-pi=.*orvale\.desktop' /usr/share/applications/mimeinfo.cache ||
  fail "the desktop's MIME cache does not name orvale.desktop for image/x-pi"
[ "$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query default image/x-pi)" = orvale.desktop ] ||
  fail "xdg-mime: the default application for image/x-pi is not orvale.desktop"

mkdir -p "$work/files"
cp samples/sakura.pi "$work/files/x.pi"
cp samples/sakura.pi "$work/files/X.PI"
cp samples/sakura.pi "$work/files/noext"
for name in x.pi X.PI noext; do
  type=$(gio info -a standard::content-type "$work/files/$name" | sed -n 's/.*standard::content-type: //p')
  [ "$type" = image/x-pi ] || fail "gio info: $name is '$type', not image/x-pi"
  type=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/files/$name")
  [ "$type" = image/x-pi ] || fail "xdg-mime query filetype: $name is '$type', not image/x-pi"
done
grep -qF '<comment xml:lang="ja">Pi 画像</comment>' /usr/share/mime/image/x-pi.xml ||
  fail "the system's MIME database has no Japanese comment for image/x-pi"

for size in 48 128; do
  [ "$(png_info "/usr/share/icons/hicolor/${size}x$size/apps/orvale.png")" = "$size $size 8 6" ] ||
    fail "no ${size}x$size icon"
done
grep -q '<svg ' /usr/share/icons/hicolor/scalable/apps/orvale.svg || fail "no scalable icon"
if [ -f /usr/share/icons/hicolor/icon-theme.cache ]; then
  grep -qa orvale /usr/share/icons/hicolor/icon-theme.cache || fail "the hicolor icon cache does not hold orvale"
fi

step "the thumbnailer in GNOME's sandbox"
if [ $has_pi2png = 0 ] || ! pi2png --help 2>&1 | grep -q -- '--thumbnail'; then
  echo "SKIP: this build's pi2png has no thumbnail mode yet: the thumbnailer is not checked"
  [ ! -e /usr/share/thumbnailers/orvale.thumbnailer ] || [ $has_pi2png = 1 ] ||
    fail "a thumbnailer entry is installed without pi2png"
else
  thumbnailer=/usr/share/thumbnailers/orvale.thumbnailer
  for line in '[Thumbnailer Entry]' 'TryExec=pi2png' 'Exec=pi2png --thumbnail=%s %i %o' 'MimeType=image/x-pi;'; do
    grep -qxF "$line" "$thumbnailer" || fail "the thumbnailer entry has no line $line"
  done
  mapfile -t sandbox < <(sandbox_arguments)
  # As GNOME does it: the input at a new name under a fresh /tmp, here with an extension that
  # says nothing, and the output at a fixed name there.
  thumbnail() {  # SIZE INPUT TMPDIR [PRECREATE]
    rm -rf "$3"
    mkdir -p "$3"
    [ "${4:-}" = precreate ] && : >"$3/gnome-desktop-thumbnailer.png"
    timeout 20 bwrap "${sandbox[@]}" --chdir / --bind "$3" /tmp \
      --ro-bind "$2" /tmp/gnome-desktop-file-to-thumbnail.bin \
      pi2png "--thumbnail=$1" /tmp/gnome-desktop-file-to-thumbnail.bin /tmp/gnome-desktop-thumbnailer.png
  }
  made=()
  for sample in samples/*.pi; do
    name=$(basename "$sample" .pi)
    pi2png -q --square -o "$work/$name-full.png" "$sample"
    read -r full_width full_height _ < <(png_info "$work/$name-full.png")
    for size in 128 256; do
      box=$work/box-$name-$size
      status=0
      thumbnail "$size" "$here/$sample" "$box" || status=$?
      out=$box/gnome-desktop-thumbnailer.png
      [ $status -eq 0 ] || { fail "thumbnail of $name at $size: status $status"; continue; }
      read -r width height depth colour < <(png_info "$out") || true
      longest=$((full_width > full_height ? full_width : full_height))
      want=$((longest < size ? longest : size))
      got=$((width > height ? width : height))
      [ "$depth $colour" = "8 2" ] || fail "thumbnail of $name at $size is not 8-bit RGB ($depth, $colour)"
      [ "$got" = "$want" ] || fail "thumbnail of $name at $size is ${width}x$height; its longer side should be $want"
      # The sides keep the picture's shape, to a pixel.
      expected_other=$(((full_width > full_height ? full_height : full_width) * want / longest))
      other=$((width > height ? height : width))
      [ $((other - expected_other)) -le 1 ] && [ $((expected_other - other)) -le 1 ] ||
        fail "thumbnail of $name at $size is ${width}x$height, out of the picture's shape ${full_width}x$full_height"
      ! command -v pngcheck >/dev/null || pngcheck -q "$out" >/dev/null || fail "pngcheck refuses the thumbnail of $name"
      # The sandbox changes nothing: the same bytes as a run outside it.
      pi2png "--thumbnail=$size" "$here/$sample" "$work/outside.png"
      cmp -s "$out" "$work/outside.png" || fail "the thumbnail of $name at $size differs outside the sandbox"
      made+=("$name ${full_width}x$full_height at $size: ${width}x$height")
    done
  done
  printf 'thumbnail of %s\n' "${made[@]}"
  # A file manager that made the output file itself gets it written in place.
  box=$work/box-precreated
  thumbnail 128 "$here/samples/aurora.pi" "$box" precreate || fail "thumbnail into a file made beforehand: status $?"
  [ "$(png_info "$box/gnome-desktop-thumbnailer.png")" = "128 80 8 2" ] ||
    fail "the thumbnail written into a file made beforehand is '$(png_info "$box/gnome-desktop-thumbnailer.png")'"
  # A damaged picture: status 1 and no thumbnail, so that the file manager shows the type's icon.
  head -c 1200 samples/aurora.pi >"$work/damaged.pi"
  printf 'Pi\x1a\x00not a picture' >"$work/not-a-picture.pi"
  for bad in damaged not-a-picture; do
    box=$work/box-$bad
    status=0
    thumbnail 128 "$work/$bad.pi" "$box" || status=$?
    [ $status -eq 1 ] || fail "thumbnail of the $bad file: status $status, not 1"
    [ ! -e "$box/gnome-desktop-thumbnailer.png" ] || fail "thumbnail of the $bad file left an output file"
    status=0
    thumbnail 128 "$work/$bad.pi" "$box" precreate || status=$?
    [ $status -eq 1 ] && [ ! -s "$box/gnome-desktop-thumbnailer.png" ] ||
      fail "thumbnail of the $bad file into a file made beforehand: status $status, $(stat -c %s "$box/gnome-desktop-thumbnailer.png" 2>/dev/null) bytes"
  done
  echo "sandbox: bwrap ${sandbox[*]} --chdir / --bind TMPDIR /tmp --ro-bind INPUT /tmp/gnome-desktop-file-to-thumbnail.bin"
fi

step "the file manager"
timeout 180 scripts/file-manager-shot.sh "${ORV_FILE_MANAGER_SHOT:-build/file-manager-shot.png}" ||
  fail "scripts/file-manager-shot.sh failed"

step "the plug-ins"
if [ ${#install_debs[@]} -eq 1 ]; then
  echo "SKIP: the plug-ins are not installed (no liborvale-pi0 package)"
else
  # Registered by gdk-pixbuf's own trigger: the cache lists the loader, and the query tool
  # (not on the PATH in Debian) finds it.
  grep -q '"image/x-pi"' "$pixbuf_cache" || fail "gdk-pixbuf's loaders cache $pixbuf_cache does not list image/x-pi"
  query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
  "$query" 2>/dev/null | grep -q 'libpixbufloader-pi\.so' || fail "$query does not find the Pi loader"
  # Debian's gdk-pixbuf thumbnailer entry names its types itself: ours stays the one for Pi.
  entries=$(grep -l 'MimeType=.*image/x-pi;' /usr/share/thumbnailers/*.thumbnailer | tr '\n' ' ')
  [ "$entries" = "/usr/share/thumbnailers/orvale.thumbnailer " ] || fail "the thumbnailer entries for image/x-pi are: $entries"
  # Through Debian's Python (a python3 earlier on the PATH may have neither binding).
  opened=$(/usr/bin/python3 -c 'import sys, gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
p = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
print(p.get_width(), p.get_height(), p.get_has_alpha(), p.get_option("comment"))' samples/aisatsu.pi 2>&1) || true
  [ "$opened" = "640 480 False ようこそ / Welcome to Orvale" ] || fail "gi opens aisatsu.pi as: $opened"
  opened=$(/usr/bin/python3 -c 'import sys
from PyQt5.QtCore import QCoreApplication
from PyQt5.QtGui import QImage, QImageReader
app = QCoreApplication([])
image = QImageReader(sys.argv[1]).read()
print(image.width(), image.height(), image.format() == QImage.Format_Indexed8, image.colorCount(), image.text("Comment"))' samples/aisatsu.pi 2>&1) || true
  [ "$opened" = "640 480 True 16 ようこそ / Welcome to Orvale" ] || fail "PyQt5 opens aisatsu.pi as: $opened"
  # feh lists a picture through Imlib2 without a display.
  opened=$(feh --list samples/aisatsu.pi 2>&1 | awk 'NR == 2 { print $2, $3, $4 }') || true
  [ "$opened" = "pi 640 480" ] || fail "feh --list shows aisatsu.pi as: $opened"
fi

step "removing the packages"
remove=()
for package in orvale liborvale-pi0 "${plugin_packages[@]}"; do
  if installed "$package"; then remove+=("$package"); fi
done
timeout 300 "${as_root[@]}" apt-get remove -y -qq "${remove[@]}" >/dev/null
while read -r file; do
  [ ! -e "$file" ] && [ ! -L "$file" ] || fail "$file is left after apt-get remove ${remove[*]}"
done < <(cat "$work/package-files" "$work/other-package-files")
cmp -s "$pixbuf_cache" "$work/loaders-cache-before" || fail "gdk-pixbuf's loaders cache is not as it was before"
[ ! -d /usr/share/doc/orvale ] || fail "/usr/share/doc/orvale is left"
type=$(gio info -a standard::content-type "$work/files/x.pi" | sed -n 's/.*standard::content-type: //p')
[ "$type" != image/x-pi ] || fail "the MIME type image/x-pi is still known after the removal"
! grep -q 'orvale\.desktop' /usr/share/applications/mimeinfo.cache || fail "the desktop's MIME cache still names orvale.desktop"
command -v orv >/dev/null && fail "orv is still on the PATH: $(command -v orv)"
cleanup_status=0
"${as_root[@]}" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort >"$work/packages-now"
mapfile -t added < <(comm -13 "$work/packages-before" "$work/packages-now")
# orvale has no configuration files, so the removal leaves dpkg nothing to purge of it.
[ ${#added[@]} -eq 0 ] || timeout 300 "${as_root[@]}" apt-get purge -y -qq "${added[@]}" >/dev/null || cleanup_status=$?
[ $cleanup_status -eq 0 ] || fail "apt-get purge: status $cleanup_status"
left=$(dpkg-query -W -f='${Status}' orvale 2>/dev/null || true)
case "$left" in "" | *not-installed) ;; *) fail "dpkg still has orvale: $left" ;; esac

[ $failures -eq 0 ] || { echo "package-test: $failures checks failed" >&2; exit 1; }
echo "package-test: all checks passed"
