#!/usr/bin/env bash
# The Debian packages, end to end, on this machine (CI runs it as root on a clean Debian machine,
# after the test command): builds them (scripts/package.sh: orvale, liborvale-pi0,
# liborvale-pi-dev and the plug-ins' packages), checks each with lintian, installs them with
# apt-get, checks every installed piece as a user, a programmer and the desktop meet it, runs the
# thumbnailer in the sandbox that GNOME's file manager uses, opens a picture through each
# plug-in as the frameworks' programs do, removes the packages again and checks that none of
# their files is left.
#
# What it changes while it runs: the package orvale is installed (with whatever packages
# apt-get pulls in for it: normally none, since the build needs the same libraries), and dpkg's
# triggers update the system's MIME database, the desktop entries' MIME cache, the hicolor icon
# cache, man-db's index and gdk-pixbuf's loaders cache. On every way out it purges orvale and
# the packages it pulled in, and the triggers rebuild those caches without our entries; the test
# then checks that the MIME type, the loaders cache's entry and the files are gone. Its own files live in a temporary folder that is removed.
# It refuses to run when one of them is installed already, so as not to take away a user's copy.
# The editors' plug-ins' packages are installed after them, checked once each from the installed
# files (tests/support/plugin_packages.sh) and removed again.
# Before it starts, what the build and the file manager's step need is installed from Debian when
# missing (scripts/setup.sh package-test: Thunar and tumbler among them), and stays.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
. tests/support/png_info.sh
. tests/support/sandbox.sh
. tests/support/plugin_packages.sh

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
names=(orvale liborvale-pi0 liborvale-pi-dev orvale-pixbuf-loader orvale-qt5-imageformat orvale-imlib2-loader)
# Qt 6's plug-in comes from a build machine with Qt 6's development files.
qt6_plugin=orvale-qt6-imageformat
for name in "${names[@]}" "$qt6_plugin" "${plugin_package_names[@]}"; do
  if installed "$name"; then
    echo "package-test: $name is installed on this machine already; remove it first (apt-get remove $name)" >&2
    exit 1
  fi
done

scripts/setup.sh package-test ||
  echo "package-test: what the file manager's step needs could not be installed; that step will say so" >&2

work=$(mktemp -d)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }

cleanup() {
  if [ -f "$work/packages-before" ] && { installed orvale || installed liborvale-pi0 || installed liborvale-pi-dev; }; then
    step "cleaning up: purging the packages and what they pulled in"
    "${as_root[@]}" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort >"$work/packages-now"
    mapfile -t added < <(comm -13 "$work/packages-before" "$work/packages-now")
    timeout 300 "${as_root[@]}" apt-get purge -y -qq "${added[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step "building the packages"
mapfile -t debs < <(timeout 1200 scripts/package.sh | grep '\.deb$')
made() { printf '%s\n' "${debs[@]}" | grep "/$1_[^/]*\.deb\$" || true; }
lib_deb=$(made liborvale-pi0) dev_deb=$(made liborvale-pi-dev) deb=$(made orvale)
[ -f "$lib_deb" ] && [ -f "$dev_deb" ] && [ -f "$deb" ] ||
  { echo "package-test: scripts/package.sh did not make the library's and orvale's packages" >&2; exit 1; }
if [ -f "$(made "$qt6_plugin")" ]; then
  names+=("$qt6_plugin")
else
  echo "SKIP: no $qt6_plugin (a build without Qt 6's development files)"
fi
printf '%s\n' "${debs[@]}"
plugin_debs=()
for name in "${plugin_package_names[@]}"; do
  package=$(made "$name")
  [ -f "$package" ] && plugin_debs+=("$package") || fail "scripts/package.sh made no package $name"
done
version=$(dpkg-deb -f "$deb" Version)
project_version=$(sed -n 's/^project(orvale VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "${version%-*}" = "$project_version" ] || fail "the package's version $version is not the build's $project_version"
[ "$(dpkg-parsechangelog -l dist/changelog -S Version)" = "$version" ] ||
  fail "dist/changelog's latest entry is not version $version"
for name in "${names[@]}"; do
  package=$(printf '%s\n' "${debs[@]}" | grep "/${name}_")
  [ "$(basename "$package")" = "${name}_${version}_amd64.deb" ] || fail "the package of $name is named $(basename "$package")"
  [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "$name's version is not $version"
done
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2.0-0' || fail "the dependencies do not name SDL2's library"
dpkg-deb -f "$deb" Depends | grep -qF "liborvale-pi0 (= $version)" || fail "orvale does not depend on liborvale-pi0 $version"
dpkg-deb -f "$dev_deb" Depends | grep -qF "liborvale-pi0 (= $version)" || fail "liborvale-pi-dev does not depend on liborvale-pi0 $version"
dpkg-deb -f "$lib_deb" Depends | grep -q 'libstdc++6' || fail "liborvale-pi0's dependencies do not name the C++ library"
# The plug-ins: the library of their version, and orvale's MIME type for gdk-pixbuf and KDE,
# which choose a reader by it.
for name in "${names[@]:3}"; do
  plugin_deb=$(made "$name")
  dpkg-deb -f "$plugin_deb" Depends | grep -qF "liborvale-pi0 (= $version)" || fail "$name does not depend on liborvale-pi0 $version"
  [ "$name" = orvale-imlib2-loader ] || dpkg-deb -f "$plugin_deb" Depends | grep -qF "orvale (= $version)" ||
    fail "$name does not depend on orvale (its MIME type) $version"
done
for package in "${plugin_debs[@]}"; do
  [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "$(basename "$package")'s version is not $version"
  dpkg-deb -f "$package" Depends | grep -qF "liborvale-pi0 (= $version)" ||
    fail "$(basename "$package") does not depend on liborvale-pi0 $version"
done
# The library's control files: its symbols under ORVALE_PI_0, its shlibs, the ldconfig trigger
# and no maintainer script.
dpkg-deb --ctrl-tarfile "$lib_deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort >"$work/lib-control"
[ "$(cat "$work/lib-control")" = "$(printf '%s\n' control md5sums shlibs symbols triggers)" ] ||
  fail "liborvale-pi0's control files are: $(tr '\n' ' ' <"$work/lib-control")"

step "lintian"
# Errors and warnings fail the test; a tag that cannot be fixed is overridden, with the reason,
# in dist/lintian-overrides, and lintian shows it as O:.
for package in "${debs[@]}"; do
  timeout 600 lintian --info --show-overrides "$package" 2>&1 | grep -v -e '^N:' -e 'running with root privileges' || true
  status=0
  timeout 600 lintian --fail-on error,warning "$package" >/dev/null 2>&1 || status=$?
  [ $status -eq 0 ] || fail "lintian reports errors or warnings for $(basename "$package") (status $status)"
done

step "installing with apt-get"
dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort >"$work/packages-before"
pixbuf_cache=$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)
cp "$pixbuf_cache" "$work/loaders-cache-before"
cp "${debs[@]}" "$work/"
installing=()
for name in "${names[@]}"; do installing+=("$work/$(basename "$(made "$name")")"); done
timeout 600 "${as_root[@]}" apt-get install -y -qq "${installing[@]}" >"$work/apt-install" 2>&1 ||
  { cat "$work/apt-install" >&2; exit 1; }
for name in "${names[@]}"; do
  installed "$name" || { echo "package-test: $name is not installed after apt-get" >&2; exit 1; }
done
for package in "${debs[@]}"; do dpkg-deb --fsys-tarfile "$package" | tar -t | sed 's|^\./|/|' | grep -v '/$'; done |
  sort >"$work/package-files"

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
  MANPAGER=cat MANWIDTH=80 man "$page" 2>/dev/null | grep '^SYNOPSIS' >/dev/null || fail "man $page shows no page"
done
grep -qxF /usr/share/doc/orvale/changelog.Debian.gz "$work/package-files" || fail "the package has no changelog.Debian.gz"
excluded /usr/share/doc || gzip -t /usr/share/doc/orvale/changelog.Debian.gz || fail "no changelog.Debian.gz installed"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' /usr/share/doc/orvale/copyright ||
  fail "the copyright file is not machine-readable"

# bash-completion finds each program's completion where it looks, the first time it is needed.
for program in "${pages[@]}"; do
  loaded=$(bash -c '. /usr/share/bash-completion/bash_completion; __load_completion "$1" && complete -p "$1"' - "$program" 2>&1)
  [[ $loaded == "complete -F "*" $program" ]] || fail "bash-completion does not load a completion for $program: '$loaded'"
done
tests/install/check_completion.sh /usr/bin /usr/share/bash-completion/completions >/dev/null ||
  fail "bash completion of the installed programs (check_completion.sh)"

validation=$(desktop-file-validate /usr/share/applications/orvale.desktop 2>&1) || true
[ -z "$validation" ] || fail "desktop-file-validate: $validation"
grep -qxF 'Exec=orv --exact-names --browse /k -- %F' /usr/share/applications/orvale.desktop || fail "the desktop entry's Exec line"
# The command lines that the desktop entry and the mailcap entry that update-mime makes from it
# run for a file a program hands over by a relative name: a name that looks like an option is a
# picture shown, and the file it names is left alone.
mkdir -p "$work/opened"
cp samples/sakura.pi "$work/opened/--snapshot=victim.txt"
printf 'the user'"'"'s notes\n' >"$work/opened/victim.txt"
victim=$(sha256sum <"$work/opened/victim.txt")
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/orvale.desktop)
mailcap_line=$(grep -h '^image/x-pi;' /etc/mailcap 2>/dev/null | head -n 1 | cut -d';' -f2 | sed 's/^ *//')
[ -n "$mailcap_line" ] || fail "update-mime made no mailcap entry for image/x-pi"
for opened in "desktop:${exec_line//%F/--snapshot=victim.txt}" "mailcap:${mailcap_line//%s/\'--snapshot=victim.txt\'}"; do
  status=0
  (cd "$work/opened" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 sh -c "${opened#*:}" </dev/null >"$work/opened.out" 2>&1) ||
    status=$?
  [ $status -eq 0 ] && grep -qF -- '--snapshot=victim.txt' "$work/opened.out" ||
    fail "the ${opened%%:*} entry's command (${opened#*:}) did not show the picture named --snapshot=victim.txt: status $status, $(head -c 300 "$work/opened.out")"
  [ "$(sha256sum <"$work/opened/victim.txt")" = "$victim" ] || fail "the ${opened%%:*} entry's command changed victim.txt"
  [ "$(ls "$work/opened")" = "$(printf '%s\n' --snapshot=victim.txt victim.txt)" ] ||
    fail "the ${opened%%:*} entry's command left files: $(ls "$work/opened")"
done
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

step "the library as a programmer meets it"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
library=/usr/lib/$multiarch/liborvale-pi.so.0
[ -f "$library" ] || fail "no $library"
# On a merged /usr the loader may name /lib/… for /usr/lib/…: the same file, compared as one.
same_library() { [ -n "$1" ] && [ "$(realpath -e "$1" 2>/dev/null)" = "$(realpath -e "$library")" ]; }
same_library "$(ldconfig -p | awk '$1 == "liborvale-pi.so.0" {print $NF; exit}')" || fail "ldconfig does not know $library"
for program in pi2png pi-write; do
  same_library "$(ldd /usr/bin/$program | awk '$1 == "liborvale-pi.so.0" {print $3; exit}')" ||
    fail "$program does not use $library"
done
strays=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -Ev '^(ORVALE_PI_0|pi_[a-z0-9_]+@@ORVALE_PI_0)$' || true)
[ -z "$strays" ] || fail "the library exports more than pi_*@@ORVALE_PI_0: $strays"
[ "$(pkg-config --modversion orvale-pi)" = "$project_version" ] || fail "pkg-config --modversion orvale-pi: '$(pkg-config --modversion orvale-pi 2>&1)'"
[ "$(man -w 3 orvale-pi 2>/dev/null)" = /usr/share/man/man3/orvale-pi.3.gz ] || excluded /usr/share/man ||
  fail "man -w 3 orvale-pi: '$(man -w 3 orvale-pi 2>&1)'"
# The manual page's example, built as the page says and run on a third-party picture.
zcat /usr/share/man/man3/orvale-pi.3.gz 2>/dev/null | sed -n '/^\.SH EXAMPLES/,/^\.SH SEE ALSO/p' |
  awk '/^\.EX/ { n++; next } /^\.EE/ { if (n == 1) exit } n == 1' |
  sed -e 's/\\e/\\/g' -e 's/\\-/-/g' -e 's/^\\&//' >"$work/pi2pgm.c"
if excluded /usr/share/man; then
  echo "SKIP: the manual page's example: this machine's dpkg leaves manual pages out"
elif cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/pi2pgm" "$work/pi2pgm.c" $(pkg-config --cflags --libs orvale-pi); then
  fixture=tests/fixtures/third_party/storm_320x200_fs
  "$work/pi2pgm" "$fixture.pi" "$work/storm.pgm" && cmp -s "$work/storm.pgm" "$fixture.pgm" ||
    fail "the manual page's example did not write the fixture's PGM"
else
  fail "the manual page's example does not build against the installed library"
fi

step "the thumbnailer in GNOME's sandbox"
if [ $has_pi2png = 0 ] || ! pi2png --help 2>&1 | grep -q -- '--thumbnail'; then
  echo "SKIP: this build's pi2png has no thumbnail mode yet: the thumbnailer is not checked"
  [ ! -e /usr/share/thumbnailers/orvale.thumbnailer ] || [ $has_pi2png = 1 ] ||
    fail "a thumbnailer entry is installed without pi2png"
else
  thumbnailer=/usr/share/thumbnailers/orvale.thumbnailer
  for line in '[Thumbnailer Entry]' 'TryExec=pi2png' 'Exec=pi2png --thumbnail=%s -- %i %o' 'MimeType=image/x-pi;'; do
    grep -qxF "$line" "$thumbnailer" || fail "the thumbnailer entry has no line $line"
  done
  mapfile -t sandbox < <(sandbox_arguments)
  read -r -a thumbnailer_exec < <(sed -n 's/^Exec=//p' "$thumbnailer")
  # As GNOME does it: the entry's command line, with the input at a new name under a fresh /tmp
  # (here with an extension that says nothing) and the output at a fixed name there.
  thumbnail() {  # SIZE INPUT TMPDIR [PRECREATE]
    rm -rf "$3"
    mkdir -p "$3"
    [ "${4:-}" = precreate ] && : >"$3/gnome-desktop-thumbnailer.png"
    local command=() word
    for word in "${thumbnailer_exec[@]}"; do
      word=${word//%s/$1}
      word=${word//%i//tmp/gnome-desktop-file-to-thumbnail.bin}
      command+=("${word//%o//tmp/gnome-desktop-thumbnailer.png}")
    done
    timeout 20 bwrap "${sandbox[@]}" --chdir / --bind "$3" /tmp \
      --ro-bind "$2" /tmp/gnome-desktop-file-to-thumbnail.bin "${command[@]}"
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
# Registered by gdk-pixbuf's own trigger: the cache lists the loader, and the query tool
# (not on the PATH in Debian) finds it.
grep -q '"image/x-pi"' "$pixbuf_cache" || fail "gdk-pixbuf's loaders cache $pixbuf_cache does not list image/x-pi"
query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
"$query" 2>/dev/null | grep 'libpixbufloader-pi\.so' >/dev/null || fail "$query does not find the Pi loader"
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

step "the editors' plug-ins' packages"
copies=()
for package in "${plugin_debs[@]}"; do
  cp "$package" "$work/"
  copies+=("$work/$(basename "$package")")
done
timeout 600 "${as_root[@]}" apt-get install -y -qq "${copies[@]}" >"$work/apt-install-plugins" 2>&1 ||
  fail "apt-get install of the plug-ins' packages: $(tail -n 3 "$work/apt-install-plugins")"
for package in "${plugin_debs[@]}"; do dpkg-deb --fsys-tarfile "$package" | tar -t | sed 's|^\./|/|' | grep -v '/$'; done |
  sort >"$work/plugin-files"
mkdir -p "$work/plugins"
check_installed_gimp_plugin "$here/samples/sakura.pi" "$work/plugins"
check_installed_magick_coder "$here/samples/sakura.pi" "$work/plugins"
check_installed_python_module "$here/samples/sakura.pi" "$work/plugins"
timeout 300 "${as_root[@]}" apt-get remove -y -qq "${plugin_package_names[@]}" >/dev/null ||
  fail "apt-get remove ${plugin_package_names[*]}: status $?"
while read -r file; do
  [ ! -e "$file" ] && [ ! -L "$file" ] || fail "$file is left after apt-get remove ${plugin_package_names[*]}"
done <"$work/plugin-files"
for name in "${plugin_package_names[@]}"; do [ ! -d "/usr/share/doc/$name" ] || fail "/usr/share/doc/$name is left"; done
! env -u MAGICK_CODER_MODULE_PATH identify "$here/samples/sakura.pi" >/dev/null 2>&1 ||
  fail "ImageMagick still reads Pi pictures after the removal"

step "removing the packages"
timeout 300 "${as_root[@]}" apt-get remove -y -qq "${names[@]}" >/dev/null
while read -r file; do
  [ ! -e "$file" ] && [ ! -L "$file" ] || fail "$file is left after apt-get remove ${names[*]}"
done <"$work/package-files"
for name in "${names[@]}"; do [ ! -d "/usr/share/doc/$name" ] || fail "/usr/share/doc/$name is left"; done
cmp -s "$pixbuf_cache" "$work/loaders-cache-before" || fail "gdk-pixbuf's loaders cache is not as it was before"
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
for name in "${names[@]}"; do
  left=$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true)
  case "$left" in "" | *not-installed) ;; *) fail "dpkg still has $name: $left" ;; esac
done

[ $failures -eq 0 ] || { echo "package-test: $failures checks failed" >&2; exit 1; }
echo "package-test: all checks passed"
