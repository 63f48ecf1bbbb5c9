#!/usr/bin/env bash
# A real file manager on a folder of Pi pictures, with the package installed: Thunar, whose
# thumbnails tumbler makes through the installed thumbnailer entry, on a virtual X display.
#   scripts/file-manager-shot.sh [OUT.png]      (default build/file-manager-shot.png)
# The folder holds the samples, one of them copied under a name without an extension (known by
# its content), and a damaged picture, which gets no thumbnail and shows the type's icon.
#
# What passes or fails is what tumbler makes of the folder when it is asked once, as a file
# manager asks, for every file with its type: a thumbnail in the cache for each good picture,
# holding its URI, none for the damaged one, and no temporary file left. Thunar is then opened
# on the folder for the screenshot, which is not checked: Thunar 4.18 asks tumbler for the same
# files several times at once, tumbler 4.18 runs those jobs side by side, and it names their
# temporary files by the URI and the second (`<md5>-<seconds>.png`): the jobs write one file,
# all renames but one fail, the error deletes the thumbnail just made, and temporaries are left
# that are never renamed. A first visit then lacks a thumbnail now and then, whatever the
# thumbnailer: ours writes each of those outputs whole, in place, with status 0 (strace shows it).
#
# It skips, saying so, when Thunar, tumbler, Xvfb or D-Bus is not installed (Debian: thunar
# tumbler xvfb x11-apps x11-utils dbus; scripts/setup.sh package-test installs them). It
# changes nothing on the machine: tumbler, Thunar and xfconf run in a session of their own
# (dbus-run-session) with a temporary home, which is removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/build/file-manager-shot.png}")
tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -n 1 || true)
for need in thunar Xvfb xwd xwininfo dbus-run-session dbus-monitor gdbus gio python3; do
  command -v "$need" >/dev/null || { echo "SKIP: $need is not installed (Debian: thunar tumbler xvfb x11-apps x11-utils dbus)"; exit 0; }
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
# Inside the D-Bus session: tumbler asked once for every file of the folder, the wait for its
# answer, the cache as it is then kept aside; then Thunar on the folder, and the shot.
set -euo pipefail
folder=$1 dump=$2
# The thumbnail service's signals, from before the request on (dbus-monitor says NameAcquired
# once it listens).
dbus-monitor --session "type='signal',interface='org.freedesktop.thumbnails.Thumbnailer1'" >"$HOME/signals" 2>&1 &
monitor=$!
for _ in $(seq 1 100); do grep -q 'member=NameAcquired' "$HOME/signals" && break; sleep 0.1; done
uris=() types=()
for file in "$folder"/*; do
  uris+=("'$(gio info -a standard::uri "$file" | sed -n 's/^uri: //p')'")
  types+=("'$(gio info -a standard::content-type "$file" | sed -n 's/.*standard::content-type: //p')'")
done
joined() { local IFS=,; echo "[$*]"; }
reply=$(gdbus call --session --timeout 30 --dest org.freedesktop.thumbnails.Thumbnailer1 \
  --object-path /org/freedesktop/thumbnails/Thumbnailer1 --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
  "$(joined "${uris[@]}")" "$(joined "${types[@]}")" large default 0)
handle=$(sed -n 's/^(uint32 \([0-9]*\),)$/\1/p' <<<"$reply")
[ -n "$handle" ] || { echo "file-manager-shot: tumbler's Queue answered '$reply'" >&2; exit 1; }
finished=0
for _ in $(seq 1 600); do
  if grep -A1 'member=Finished' "$HOME/signals" | grep -qx "   uint32 $handle"; then finished=1; break; fi
  sleep 0.1
done
kill "$monitor" 2>/dev/null || true
wait "$monitor" 2>/dev/null || true
echo "$finished" >"$HOME/finished"
(cd "$XDG_CACHE_HOME/thumbnails/large" 2>/dev/null && find . -type f -printf 'large/%P\n' | sort) >"$HOME/cache-files" || true
mkdir -p "$HOME/cache-large"
cp -p "$XDG_CACHE_HOME/thumbnails/large/"*.png "$HOME/cache-large/" 2>/dev/null || true
# The shot: Thunar on the folder, once its window is up and has had a moment to draw.
thunar "$folder" >>"$HOME/thunar.log" 2>&1 &
thunar_pid=$!
for _ in $(seq 1 100); do xwininfo -root -tree 2>/dev/null | grep -q '"Pictures' && break; sleep 0.1; done
sleep 3
xwd -root -silent -out "$dump"
kill "$thunar_pid" 2>/dev/null || true
wait "$thunar_pid" 2>/dev/null || true
EOF
chmod +x "$work/session.sh"
# D-Bus, xfconf and tumbler talk on standard error; it is shown only when the session fails.
timeout 120 dbus-run-session -- "$work/session.sh" "$folder" "$work/screen.xwd" 2>"$work/session.log" ||
  { cat "$work/session.log" "$work/home/thunar.log" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
python3 "$here/scripts/xwd2png.py" "$work/screen.xwd" "$out"

# What tumbler made: a thumbnail for each good picture, named by the MD5 of its URI as the
# freedesktop cache names them and holding that URI; nothing else among the large thumbnails
# (no temporary file, nothing for the damaged picture).
problems=()
[ "$(cat "$HOME/finished")" = 1 ] || problems+=("tumbler did not finish the request within a minute")
python3 "$here/scripts/thumbnail_uris.py" "$HOME/cache-large" >"$work/made"
expected=()
for file in "$folder"/*; do
  [ "$(basename "$file")" = damaged.pi ] && continue
  uri=$(gio info -a standard::uri "$file" | sed -n 's/^uri: //p')
  name="$(printf '%s' "$uri" | md5sum | cut -d' ' -f1).png"
  expected+=("large/$name")
  [ "$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' "$work/made")" = "$uri" ] ||
    problems+=("no thumbnail $name holding the URI $uri")
done
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) "$HOME/cache-files")
[ -z "$unexpected" ] || problems+=("files among the large thumbnails besides those: $(echo $unexpected)")
echo "file manager: Thunar $(thunar --version | sed -n '1s/^thunar \([^ ]*\).*/\1/p') with tumbler;" \
     "$(ls "$folder" | wc -l) files, $good pictures: $(grep -c . "$work/made" || true) thumbnails made at one request;" \
     "the shot of Thunar's visit, not checked: $out"
if [ ${#problems[@]} -gt 0 ]; then
  printf 'file-manager-shot: %s\n' "${problems[@]}" >&2
  echo "the cache (file, Thumb::URI, Thumb::MTime):" >&2
  cat "$work/made" >&2
  exit 1
fi
