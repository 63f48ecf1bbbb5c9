#!/usr/bin/env bash
# A screenshot of the viewer's window on a virtual X display (Debian's xvfb and x11-apps):
#   scripts/window-shot.sh OUT.png [SECONDS] -- [orv arguments...]
# starts Xvfb, runs build/orv with the arguments in it, waits SECONDS (default 3), grabs the X
# screen with xwd and writes it as a PNG (python3 turns the dump into PNG).
set -euo pipefail
out=$1; shift
wait_seconds=3
if [ "${1:-}" != "--" ]; then wait_seconds=$1; shift; fi
[ "${1:-}" = "--" ] && shift
here=$(cd "$(dirname "$0")/.." && pwd)
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1400x1000x24 -nolisten tcp 2>/dev/null)
server=$!
read -r display <&3
export DISPLAY=":$display"
"$here/build/orv" "$@" >/dev/null &
viewer=$!
sleep "$wait_seconds"
dump=$(mktemp --suffix=.xwd)
xwd -root -silent -out "$dump"
python3 "$here/scripts/xwd2png.py" "$dump" "$out"
rm -f "$dump"
kill "$viewer" 2>/dev/null || true
kill "$server" 2>/dev/null || true
echo "wrote $out"
