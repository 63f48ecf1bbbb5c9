#!/usr/bin/env bash
# A real file manager on a folder of Pi pictures, with the package installed: Thunar, whose
# thumbnails tumbler makes through the installed thumbnailer entry, on a virtual X display.
#   scripts/file-manager-shot.sh [OUT.png]      (default build/file-manager-shot.png)
# The folder holds the samples, one of them copied under a name without an extension (known by
# its content), and a damaged picture, which gets no thumbnail and shows the type's icon. The
# script waits for tumbler's thumbnails, takes a screenshot and says what the thumbnail cache
# holds. It skips, saying so, when Thunar, tumbler, Xvfb or D-Bus is not installed; it fails
# when a picture that should have a thumbnail has none.
# It changes nothing on the machine: Thunar, tumbler and xfconf run in a session of their own
# (dbus-run-session) with a temporary home, which is removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/build/file-manager-shot.png}")
tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -n 1 || true)
for need in thunar Xvfb xwd dbus-run-session python3; do
  command -v "$need" >/dev/null || { echo "SKIP: $need is not installed (Debian: thunar tumbler xvfb x11-apps dbus)"; exit 0; }
done
[ -n "$tumblerd" ] || { echo "SKIP: tumbler is not installed"; exit 0; }
[ -x /usr/bin/orv ] && [ -f /usr/share/mime/packages/orvale.xml ] ||
  { echo "file-manager-shot: the orvale package is not installed (scripts/package.sh, then apt-get install ./build/orvale_*.deb)" >&2; exit 1; }
[ -f /usr/share/thumbnailers/orvale.thumbnailer ] ||
  { echo "SKIP: the installed package has no thumbnailer (a build without pi2png's thumbnail mode)"; exit 0; }

. "$here/tests/support/background_work.sh"
begin_background_work

folder=$work/Pictures
mkdir -p "$folder" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
good=0
for sample in "$here"/samples/*.pi; do
  cp "$sample" "$folder/"
  good=$((good + 1))
done
cp "$here/samples/seigaiha.pi" "$folder/seigaiha-no-extension"
good=$((good + 1))
# Cut inside its header, so that no reader makes anything of it: with the gdk-pixbuf loader
# installed, tumbler's own gdk-pixbuf thumbnailer (which it prefers to the thumbnailer entry)
# makes the Pi thumbnails, and it shows what a file cut in its pixels still holds.
head -c 40 "$here/samples/aurora.pi" >"$folder/damaged.pi"
# Files of an archive, not ones being written: Thunar takes a file modified a moment ago for one
# that may still change, and asks again.
touch -d '2024-04-01 12:00' "$folder"/*

# Thunar's settings: the icon view, large icons (so that tumbler makes 256-pixel thumbnails),
# thumbnails always, a window that fills the screen.
settings=$work/home/.config/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$settings"
cat >"$settings/thunar.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="thunar" version="1.0">
  <property name="last-view" type="string" value="ThunarIconView"/>
  <property name="last-icon-view-zoom-level" type="string" value="THUNAR_ZOOM_LEVEL_200_PERCENT"/>
  <property name="misc-thumbnail-mode" type="string" value="THUNAR_THUMBNAIL_MODE_ALWAYS"/>
  <property name="last-window-maximized" type="bool" value="true"/>
  <property name="last-window-width" type="int" value="1280"/>
  <property name="last-window-height" type="int" value="800"/>
  <property name="last-show-hidden" type="bool" value="false"/>
  <property name="last-separator-position" type="int" value="0"/>
  <property name="last-side-pane" type="string" value="void"/>
</channel>
EOF

exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r display <&3
export DISPLAY=":$display" HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime LANG=C.UTF-8 NO_AT_BRIDGE=1
unset XDG_CURRENT_DESKTOP

cat >"$work/session.sh" <<'EOF'
#!/usr/bin/env bash
# Inside the D-Bus session: Thunar on the folder until tumbler has made the thumbnails, then
# Thunar once more on the same folder, as a user who comes back to it sees it, and the shot.
# Thunar 4.18 with tumbler loses a thumbnail now and then on the first visit when it comes from
# a thumbnailer program (not when tumbler makes it itself, as for PNG files): Thunar asks for
# one file twice at once and deletes its thumbnail meanwhile, and tumbler's two jobs write one
# temporary name, so that one rename fails (strace shows it). Thunar then shows the type's icon
# for that picture until the folder is opened again, when tumbler makes it anew. So the folder
# is visited up to six times until every thumbnail is in the cache; the script says how many.
set -euo pipefail
folder=$1 good=$2 dump=$3
count() { find "$XDG_CACHE_HOME/thumbnails/large" -regextype egrep -regex ".*/[0-9a-f]{32}\.png" 2>/dev/null | wc -l || true; }
visit() {
  thunar "$folder" >>"$HOME/thunar.log" 2>&1 &
  thunar_pid=$!
}
leave() {
  kill "$thunar_pid" 2>/dev/null || true
  wait "$thunar_pid" 2>/dev/null || true
}
for visits in 1 2 3 4 5 6; do
  visit
  for _ in $(seq 1 20); do
    [ "$(count)" -ge "$good" ] && break
    sleep 0.5
  done
  sleep 2  # the damaged picture's attempt, which leaves nothing in the cache
  leave
  [ "$(count)" -ge "$good" ] && break
done
echo "$visits" >"$HOME/visits"
visit
sleep 5
xwd -root -silent -out "$dump"
leave
EOF
chmod +x "$work/session.sh"
# D-Bus, xfconf and tumbler talk on standard error; it is shown only when the session fails.
timeout 120 dbus-run-session -- "$work/session.sh" "$folder" "$good" "$work/screen.xwd" 2>"$work/session.log" ||
  { cat "$work/session.log" "$work/home/thunar.log" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
python3 "$here/scripts/xwd2png.py" "$work/screen.xwd" "$out"

# What tumbler made: a thumbnail for each good picture (named by the MD5 of its URI, as the
# freedesktop cache names them; tumbler's files still being written have a suffix), none for
# the damaged one.
thumbnails=$(find "$XDG_CACHE_HOME/thumbnails/large" -regextype egrep -regex ".*/[0-9a-f]{32}\.png" 2>/dev/null | wc -l || true)
failed=$(find "$XDG_CACHE_HOME/thumbnails/fail" -name "*.png" 2>/dev/null | wc -l || true)
echo "file manager: Thunar $(thunar --version | sed -n '1s/^thunar \([^ ]*\).*/\1/p') with tumbler;" \
     "$(ls "$folder" | wc -l) files, $good pictures: $thumbnails thumbnails made in $(cat "$HOME/visits")" \
     "visit(s), $failed failures recorded; the shot at the next visit: $out"
if [ "$thumbnails" -ne "$good" ]; then
  echo "file-manager-shot: $good thumbnails expected, $thumbnails made:" >&2
  find "$XDG_CACHE_HOME/thumbnails" -name "*.png" -exec sh -c 'echo "$1: $(grep -ao "file://[^[:cntrl:]]*" "$1" | head -n 1)"' sh {} \; >&2
  exit 1
fi
