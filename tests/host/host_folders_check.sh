#!/bin/sh
# The host's folders keep to their places: the core (src/host, its keys/ and its side of the
# display modules, module/) includes no host's folder, and a host's folder (window/, terminal/,
# web/, ...) includes no other host's. Every other subfolder of src/host is a host's. Prints each include that breaks this; fails on any.
set -eu
host="${1:?usage: host_folders_check.sh SRC/host}"
core_parts="keys module"
hosts=""
for d in "$host"/*/; do
  name=$(basename "$d")
  case " $core_parts " in *" $name "*) ;; *) hosts="$hosts $name" ;; esac
done
status=0
check() {  # FILE, the folder it belongs to ("" for the core)
  own="$2"
  grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"host/[^"/]+/' "$1" | while IFS= read -r line; do
    target=$(printf '%s\n' "$line" | sed -E 's#.*"host/([^"/]+)/.*#\1#')
    case " $hosts " in *" $target "*) ;; *) continue ;; esac
    [ "$target" = "$own" ] && continue
    printf '%s:%s\n' "$1" "$line"
  done
}
report=$(
  for f in "$host"/*.h "$host"/*.cpp; do check "$f" ""; done
  for part in $core_parts; do
    for f in "$host/$part"/*.h "$host/$part"/*.cpp; do [ -e "$f" ] && check "$f" ""; done
  done
  for h in $hosts; do
    for f in "$host/$h"/*.h "$host/$h"/*.cpp; do [ -e "$f" ] && check "$f" "$h"; done
  done
)
# The core stays small enough to read: what grows goes into a folder of its own.
core_files=$(find "$host" -maxdepth 1 -name '*.cpp' | wc -l)
if [ "$core_files" -gt 20 ]; then
  printf '%s has %s .cpp files at its top (at most 20)\n' "$host" "$core_files" >&2
  status=1
fi
if [ -n "$report" ]; then
  printf 'includes across the host folders:\n%s\n' "$report" >&2
  status=1
fi
exit $status
