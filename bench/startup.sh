#!/bin/sh
# The start-up of a headless run of one small picture, as whole-process timings side by side in one
# hyperfine run: this build's orv, another build's (when given, to compare), a program that only
# links libpng and reads one PNG header (bench/startup/png_only.c), and /bin/true. RUNS (300) is
# the least number of runs of each.
#   [RUNS=N] bench/startup.sh BUILD [OTHER_BUILD] [-- HYPERFINE OPTIONS]
set -eu
build=$(realpath "${1:?usage: bench/startup.sh BUILD [OTHER_BUILD] [-- HYPERFINE OPTIONS]}")
shift
other=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  other=$(realpath "$1")
  shift
fi
[ "${1:-}" = "--" ] && shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
picture=$source_dir/samples/sakura.pi
png=$source_dir/samples/sakura.png
set -- --warmup 20 --min-runs "${RUNS:-300}" -N "$@" \
  -n "orv (this build)" "$build/orv --headless /k $picture"
[ -n "$other" ] && set -- "$@" -n "orv ($other)" "$other/orv --headless /k $picture"
exec hyperfine "$@" -n "libpng only" "$build/bench/bench_png_only $png" -n "/bin/true" "/bin/true"
