#!/usr/bin/env bash
# Screenshots of the picture viewers people already use, each showing a Pi sample through the
# built plug-ins, on a virtual X display:
#   scripts/viewer-shots.sh [OUT-DIR] [SAMPLE]     (default build/viewer-shots, samples/aurora.pi)
# Eye of GNOME and Ristretto (or gThumb) through the gdk-pixbuf loader, Gwenview through the Qt
# plug-in, feh through the Imlib2 loader, and Thunar's Properties of the picture, whose size
# gdk-pixbuf tells it. Each shot is OUT-DIR/PROGRAM.png; a program that is not installed is
# skipped, saying so (Debian: eog ristretto gthumb gwenview feh thunar; xvfb x11-apps x11-utils
# dbus; xdotool turns Thunar's dialog to its Image page).
#
# The programs find the build's plug-ins (build/, or $ORV_BUILD_DIR) as the tests do, through
# their frameworks' variables (GDK_PIXBUF_MODULE_FILE, QT_PLUGIN_PATH, IMLIB2_LOADER_PATH), with
# the system's own loaders beside them and a MIME database that knows image/x-pi. Nothing on
# the machine changes: the programs run in a D-Bus session of their own with a temporary home,
# which is removed at the end with everything the script made.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${ORV_BUILD_DIR:-$here/build}")
out=$(realpath -m "${1:-$build/viewer-shots}")
sample=$(realpath "${2:-$here/samples/aurora.pi}")
name=$(basename "$sample")
for need in Xvfb xwd xwininfo dbus-run-session python3 pkg-config update-mime-database; do
  command -v "$need" >/dev/null || { echo "SKIP: $need is not installed (Debian: xvfb x11-apps x11-utils dbus pkg-config shared-mime-info)"; exit 0; }
done
pixbuf_loader=$build/plugins/gdk-pixbuf/libpixbufloader-pi.so
qt_plugins=$build/plugins/qt/qt5/plugins
imlib2_loader=$build/plugins/imlib2/loaders/pi.so
for built in "$pixbuf_loader" "$qt_plugins/imageformats/libqpi.so" "$imlib2_loader"; do
  [ -f "$built" ] || { echo "viewer-shots: $built is not built (scripts/build.sh)" >&2; exit 1; }
done

. "$here/tests/support/background_work.sh"
begin_background_work
mkdir -p "$out" "$work/home" "$work/runtime" "$work/share/mime/packages" "$work/imlib2"
chmod 700 "$work/runtime"

# The loaders: the system's and ours, listed by gdk-pixbuf's own query tool; Imlib2's folder
# of the system's loaders with ours among them.
query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
module_dir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
"$query" "$module_dir"/*.so "$pixbuf_loader" >"$work/loaders.cache" 2>/dev/null
for loader in "$(pkg-config --variable=libdir imlib2)"/imlib2/loaders/*.so "$imlib2_loader"; do
  ln -sf "$loader" "$work/imlib2/"
done
cp "$here/dist/orvale.xml" "$work/share/mime/packages/"
update-mime-database "$work/share/mime" >/dev/null 2>&1

exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r display <&3
export DISPLAY=":$display" HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime LANG=C.UTF-8 NO_AT_BRIDGE=1 \
  XDG_DATA_DIRS=$work/share:/usr/local/share:/usr/share GDK_PIXBUF_MODULE_FILE=$work/loaders.cache \
  QT_PLUGIN_PATH=$qt_plugins IMLIB2_LOADER_PATH=$work/imlib2 QT_QPA_PLATFORM=xcb
unset XDG_CURRENT_DESKTOP SESSION_MANAGER

cat >"$work/session.sh" <<'EOF'
#!/usr/bin/env bash
# Inside the D-Bus session: each program in turn, its window waited for by its title, then the
# shot, then the program ended.
set -uo pipefail
sample=$1 name=$2 out=$3 here=$4
shown() { xwininfo -root -tree 2>/dev/null | grep -qF -- "$1"; }
shot() {  # PROGRAM TITLE KEYS COMMAND...: KEYS typed into the window once it is up (xdotool)
  local program=$1 title=$2 keys=$3
  shift 3
  "$@" >>"$HOME/$program.log" 2>&1 &
  local pid=$!
  local waited=0
  while ! shown "$title" && [ $waited -lt 200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if shown "$title"; then
    if [ -n "$keys" ]; then
      # shellcheck disable=SC2086
      xdotool search --name "$title" windowfocus --sync key --delay 200 $keys
    fi
    # The window is up; the picture is drawn when the viewer has decoded it.
    sleep 3
    xwd -root -silent -out "$HOME/$program.xwd"
    python3 "$here/scripts/xwd2png.py" "$HOME/$program.xwd" "$out/$program.png"
    echo "$program: $out/$program.png"
  else
    echo "$program: no window titled '$title' came (its log follows)" >&2
    tail -n 20 "$HOME/$program.log" >&2
    failed=1
  fi
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  return 0
}
failed=0
skip() { echo "SKIP: $1 is not installed"; }
if command -v eog >/dev/null; then shot eog "$name" "" eog --new-instance "$sample"; else skip eog; fi
if command -v ristretto >/dev/null; then shot ristretto "$name" "" ristretto "$sample"; else skip ristretto; fi
if command -v gthumb >/dev/null; then shot gthumb "$name" "" gthumb "$sample"; else skip gthumb; fi
if command -v gwenview >/dev/null; then shot gwenview "$name" "" gwenview "$sample"; else skip gwenview; fi
if command -v feh >/dev/null; then shot feh "$name" "" feh --title "feh: $name [%wx%h]" "$sample"; else skip feh; fi
if command -v thunar >/dev/null && command -v dbus-send >/dev/null; then
  thunar --daemon >>"$HOME/thunar.log" 2>&1 &
  daemon=$!
  for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.xfce.FileManager 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
  done
  # The dialog's last page, Image, is the one that shows the picture's size.
  keys=
  command -v xdotool >/dev/null && keys="ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down"
  shot thunar-properties "$name" "$keys" dbus-send --session --print-reply --dest=org.xfce.FileManager /org/xfce/FileManager \
    org.xfce.FileManager.DisplayFileProperties "string:file://$sample" "string:$DISPLAY" string:
  kill $daemon 2>/dev/null
  wait $daemon 2>/dev/null
else
  skip "thunar (and dbus-send)"
fi
exit $failed
EOF
chmod +x "$work/session.sh"
timeout 300 dbus-run-session -- "$work/session.sh" "$sample" "$name" "$out" "$here" 2>"$work/session.log" ||
  { grep -v -e '^dbus-daemon' "$work/session.log" >&2; exit 1; }
