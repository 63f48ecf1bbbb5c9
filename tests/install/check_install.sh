#!/usr/bin/env bash
# What `cmake --install` puts into a prefix, checked as the desktop and a user see it:
#   check_install.sh BUILD_DIR SOURCE_DIR
# the list of files; the manual pages (mandoc's lint); the desktop entry
# (desktop-file-validate) and the thumbnailer entry; bash's completion; the MIME type, compiled with
# update-mime-database in the prefix and asked for pictures named x.pi, X.PI and noext; the
# icons; and the installed programs run in a sandbox that sees the prefix and the system but no
# build tree.
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
. "$source_dir/tests/support/png_info.sh"
. "$source_dir/tests/support/sandbox.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null
has_pi2png=0
[ -e "$prefix/bin/pi2png" ] && has_pi2png=1

# The files, and nothing else.
expected=(
  bin/orv bin/pi-write
  share/applications/orvale.desktop
  share/bash-completion/completions/orv share/bash-completion/completions/pi-write
  share/doc/orvale/README.md share/doc/orvale/copyright
  share/icons/hicolor/128x128/apps/orvale.png share/icons/hicolor/48x48/apps/orvale.png
  share/icons/hicolor/scalable/apps/orvale.svg
  share/man/man1/orv.1 share/man/man1/pi-write.1
  share/mime/packages/orvale.xml
)
[ $has_pi2png = 1 ] && expected+=(bin/pi2png share/man/man1/pi2png.1 share/thumbnailers/orvale.thumbnailer
                                   share/bash-completion/completions/pi2png)
# liborvale-pi: the library under its full name (the links to it are no files), its header and
# its pkg-config file.
library=$(basename "$(readlink -f "$build/lib/liborvale-pi.so")")
expected+=(include/orvale/pi.h "lib/$library" lib/pkgconfig/orvale-pi.pc share/man/man3/orvale-pi.3)
# The plug-ins for other programs, where their frameworks look, in a build that makes them.
[ -f "$build/plugins/installed-files" ] && mapfile -t -O ${#expected[@]} expected <"$build/plugins/installed-files"
# The window and the terminal as modules of their own, in a build that makes them.
modules=()
for module in window terminal; do
  [ -e "$build/lib/orvale/hosts/$module.so" ] && modules+=("lib/orvale/hosts/$module.so")
done
expected+=("${modules[@]}")
actual=$(cd "$prefix" && find . -type f -printf '%P\n' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "installed files differ from the list:"$'\n'"$(diff <(echo "$wanted") <(echo "$actual"))"
for program in orv pi-write pi2png; do
  [ -e "$prefix/bin/$program" ] && { [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"; }
done

# The program exports nothing and each module its entry alone: they meet through the display
# interface's tables, not through each other's symbols. A headless run's program needs none of the
# displays' libraries, nor libarchive, which it loads at the first archive it opens.
# Code only, and none of a sanitizer's hooks: its runtime has the program hold copies of some of
# its data, and looks for its hooks there, so the dynamic table must name them.
exported_code() { nm -D --defined-only "$1" | awk '$2 ~ /^[TWi]$/ && $3 !~ /^__(lsan|asan|ubsan)_/ {print $3}'; }
exported=$(exported_code "$prefix/bin/orv")
[ -z "$exported" ] || fail "bin/orv exports symbols:"$'\n'"$exported"
for module in "${modules[@]}"; do
  exported=$(exported_code "$prefix/$module")
  [ "$exported" = orv_display_module ] || fail "$module exports more than orv_display_module:"$'\n'"$exported"
done
needed=$(readelf -d "$prefix/bin/orv" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in SDL2 chafa sixel glib archive; do
  grep -q "^lib$library" <<<"$needed" && fail "bin/orv needs lib$library:"$'\n'"$needed"
done

# Manual pages: mandoc finds nothing to warn about, and each page names its program's options.
for page in "$prefix"/share/man/man1/*.1; do
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || true
  [ -z "$lint" ] || fail "mandoc -T lint -W warning $(basename "$page"):"$'\n'"$lint"
done
orv_page=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$prefix/share/man/man1/orv.1" 2>/dev/null)
for option in /k /v /c /d /lc /lv --headless --terminal --keys= --type-ahead= --snapshots= --snapshot= \
              --memory= --console= --scale= --fullscreen --line-rate= --delay= --dos-keys --exact-names --browse --help \
              --version 'Ctrl+\' 'EXIT STATUS' '.doc' 'ファイル名[.pi]' './-x.pi'; do
  grep -qF -- "$option" <<<"$orv_page" || fail "orv.1 does not mention $option"
done
# Every host option that orv --help lists is in the page.
while read -r option; do
  grep -qF -- "$option" <<<"$orv_page" || fail "orv.1 does not describe $option, which orv --help lists"
done < <("$prefix/bin/orv" --help | grep -oE '^  --[a-z-]+' | sed 's/^ *//')
write_page=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$prefix/share/man/man1/pi-write.1" 2>/dev/null)
while read -r option; do
  grep -qF -- "$option" <<<"$write_page" || fail "pi-write.1 does not describe $option"
done < <("$prefix/bin/pi-write" --help | grep -oE -- '--[a-z-]+' | sort -u)
if [ $has_pi2png = 1 ]; then
  pi2png_page=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$prefix/share/man/man1/pi2png.1" 2>/dev/null)
  while read -r option; do
    grep -qF -- "$option" <<<"$pi2png_page" || fail "pi2png.1 does not describe $option, which pi2png --help lists"
  done < <("$prefix/bin/pi2png" --help 2>&1 | grep -oE -- '(^|[ [])-(-[a-z-]+|[a-z])\b' | sed 's/^[ [(]*//' | sort -u)
fi

# The desktop entry.
desktop=$prefix/share/applications/orvale.desktop
validation=$(desktop-file-validate "$desktop" 2>&1) || true
[ -z "$validation" ] || fail "desktop-file-validate: $validation"
for line in 'Name=Orvale' 'GenericName=Pi image viewer' 'Exec=orv --exact-names --browse /k -- %F' 'MimeType=image/x-pi;' \
            'Categories=Graphics;Viewer;' 'Terminal=false' 'Icon=orvale' 'Type=Application'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry has no line $line"
done

# Tab in bash, with the installed completions and programs.
"$source_dir/tests/install/check_completion.sh" "$prefix/bin" "$prefix/share/bash-completion/completions" >/dev/null ||
  fail "bash completion (check_completion.sh)"

# The thumbnailer entry.
if [ $has_pi2png = 1 ]; then
  thumbnailer=$prefix/share/thumbnailers/orvale.thumbnailer
  for line in '[Thumbnailer Entry]' 'TryExec=pi2png' 'Exec=pi2png --thumbnail=%s -- %i %o' 'MimeType=image/x-pi;'; do
    grep -qxF "$line" "$thumbnailer" || fail "the thumbnailer entry has no line $line"
  done
fi

# The MIME type: by name in any case, and by content for a name without an extension; a file
# that starts with "Pi" but has no comment end in its first 1,024 bytes is not taken for one.
XDG_DATA_DIRS="$prefix/share:/usr/share" update-mime-database "$prefix/share/mime"
files=$work/files
mkdir -p "$files"
cp "$source_dir/samples/sakura.pi" "$files/x.pi"
cp "$files/x.pi" "$files/X.PI"
cp "$files/x.pi" "$files/noext"
{ printf 'Pi'; head -c 2000 /dev/zero | tr '\0' 'a'; printf '\x1a'; } >"$files/pi-without-end"
printf 'Pictures\n' >"$files/text"
mime_of() {
  XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$work/no-data-home" "$@" 2>/dev/null
}
for name in x.pi X.PI noext; do
  by_gio=$(mime_of gio info -a standard::content-type "$files/$name" | sed -n 's/.*standard::content-type: //p')
  by_xdg=$(XDG_CURRENT_DESKTOP=GNOME mime_of xdg-mime query filetype "$files/$name")
  [ "$by_gio" = image/x-pi ] || fail "gio info: $name is '$by_gio', not image/x-pi"
  [ "$by_xdg" = image/x-pi ] || fail "xdg-mime query filetype: $name is '$by_xdg', not image/x-pi"
done
for name in pi-without-end text; do
  by_gio=$(mime_of gio info -a standard::content-type "$files/$name" | sed -n 's/.*standard::content-type: //p')
  [ "$by_gio" != image/x-pi ] || fail "gio info takes $name for image/x-pi"
done
# The names that file managers show for the type, as the compiled database holds them.
for comment in '<comment>Pi image</comment>' '<comment xml:lang="ja">Pi 画像</comment>'; do
  grep -qF "$comment" "$prefix/share/mime/image/x-pi.xml" || fail "the compiled type has no $comment"
done

# The icons: PNGs of their sizes with an alpha channel, and an SVG.
for size in 48 128; do
  info=$(png_info "$prefix/share/icons/hicolor/${size}x${size}/apps/orvale.png")
  [ "$info" = "$size $size 8 6" ] || fail "icon ${size}x${size}: '$info', not an 8-bit RGBA PNG of that size"
done
svg=$prefix/share/icons/hicolor/scalable/apps/orvale.svg
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || fail "orvale.svg is not an SVG picture"
[ "$(grep -c '<rect ' "$svg")" -gt 100 ] || fail "orvale.svg does not hold the drawing"

# The installed programs run with nothing of the build or source tree in sight: a sandbox that
# shows the system, the prefix and a folder with a picture.
mapfile -t sandbox < <(sandbox_arguments)
mkdir -p "$work/run"
cp "$source_dir/samples/sakura.pi" "$work/run/"
in_sandbox() {
  bwrap "${sandbox[@]}" --tmpfs /tmp --ro-bind "$prefix" /opt/orvale --bind "$work/run" /run/pictures \
        --chdir /run/pictures "$@"
}
version=$(in_sandbox /opt/orvale/bin/orv --version)
project_version=$(sed -n 's/^project(orvale VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$version" = "orv (Orvale) $project_version" ] || fail "orv --version says '$version'"
in_sandbox /opt/orvale/bin/orv --headless --console=off --snapshot=shot.png sakura ||
  fail "the installed orv did not show sakura.pi (status $?)"
[ "$(png_info "$work/run/shot.png")" = "640 480 8 2" ] || fail "the installed orv wrote no 640x480 snapshot"
(cd "$work/run" && "$build/orv" --headless --console=off --snapshot=built.png sakura)
cmp -s "$work/run/shot.png" "$work/run/built.png" || fail "the installed orv shows sakura.pi otherwise than the built one"
in_sandbox /opt/orvale/bin/pi-write --help >/dev/null || fail "the installed pi-write does not run"
if [ $has_pi2png = 1 ]; then
  in_sandbox /opt/orvale/bin/pi2png -q -o sakura.png sakura.pi || fail "the installed pi2png did not convert sakura.pi"
  [ "$(png_info "$work/run/sakura.png")" = "192 144 4 3" ] || fail "the installed pi2png wrote '$(png_info "$work/run/sakura.png")'"
  in_sandbox /opt/orvale/bin/pi2png --thumbnail=128 sakura.pi thumbnail.png || fail "the installed pi2png made no thumbnail"
  [ "$(png_info "$work/run/thumbnail.png")" = "128 96 8 2" ] || fail "the installed pi2png's thumbnail is '$(png_info "$work/run/thumbnail.png")'"
fi

[ $failures -eq 0 ] || exit 1
echo "installed tree: all checks passed$([ $has_pi2png = 1 ] || echo ' (no pi2png in this build)')"
