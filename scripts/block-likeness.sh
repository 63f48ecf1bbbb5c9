#!/usr/bin/env bash
# How much the screen drawn in block characters looks like the screen, side by side with timg's
# half blocks and chafa's block symbols: for each picture, the mean CIE76 ΔE between what a
# terminal (a tmux pane) shows and the screen, over 2 x 4 areas a cell and over whole cells
# (bench/block_likeness.cpp says how). Every drawing is 200 x 60 cells at most (the picture
# fits 160 x 60 keeping 4:3). Lower is closer.
#   scripts/block-likeness.sh [--256] [OUT_DIR] [PICTURES...]
# Defaults: a temporary folder, the samples and the third-party photographs. OUT_DIR keeps the
# snapshots (NAME.png) and the panes' captures (NAME.TOOL.txt). With --256, all three draw in the
# 256 colours of a terminal without 24-bit colour (timg --color8, chafa -c 240).
# Needs build/ (orv, bench/bench_block_likeness), tmux, timg and chafa (Debian's packages).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${ORV_BUILD_DIR:-build}
orv_colours="COLORTERM=truecolor" timg_colours="" chafa_colours="full"
if [ "${1:-}" = --256 ]; then
  orv_colours="-u COLORTERM" timg_colours="--color8" chafa_colours="240"
  shift
fi
out=${1:-}
[ $# -gt 0 ] && shift
pictures=("$@")
if [ ${#pictures[@]} -eq 0 ]; then
  pictures=(samples/*.pi)
  for f in ../shared/fixtures/*.pi /work/shared/fixtures/*.pi; do [ -f "$f" ] && pictures+=("$f"); done
fi
for tool in tmux timg chafa; do
  command -v "$tool" >/dev/null || { echo "block-likeness: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
keep=$out
[ -n "$out" ] || out=$(mktemp -d)
mkdir -p "$out"
socket="orv-likeness-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; [ -n "$keep" ] || rm -rf "$out"' EXIT
# One row more than the drawing for a status line (ours) or a shell's last line (theirs).
tmux_ new-session -d -x 200 -y 61 "sleep 3600"
tmux_ set-option -g remain-on-exit on

# Runs a command in the pane and waits until the pane shows `marker`; then captures it.
capture() {
  local file=$1 marker=$2; shift 2
  tmux_ respawn-pane -k "$*"
  for _ in $(seq 300); do
    tmux_ capture-pane -p | grep -qiF -- "$marker" && break
    sleep 0.05
  done
  # The last frame may still be on its way: the capture that stays the same twice running.
  local last=""
  for _ in $(seq 100); do
    tmux_ capture-pane -p -e -N > "$file"
    [ "$(cat "$file")" = "$last" ] && break
    last=$(cat "$file")
    sleep 0.05
  done
}

printf '%-22s %14s %14s %14s   (mean ΔE over 2x4 areas a cell; whole cells in brackets)\n' picture orv timg chafa
declare -A total_area total_cell
n=0
for picture in "${pictures[@]}"; do
  name=$(basename "$picture" .pi)
  shot="$out/$name.png"
  "$build/orv" --headless --console=off --snapshot="$shot" /k "$picture" >/dev/null
  path=$(realpath "$picture")
  capture "$out/$name.orv.txt" "$name.pi" \
    "env -u TMUX $orv_colours TERM=xterm-256color $root/$build/orv --terminal=symbols --line-rate=0 /k '$path'; sleep 3600"
  tmux_ send-keys q
  capture "$out/$name.timg.txt" "END-OF-DRAWING" "timg -g200x60 -ph $timg_colours '$shot'; printf END-OF-DRAWING; sleep 3600"
  capture "$out/$name.chafa.txt" "END-OF-DRAWING" \
    "chafa -c $chafa_colours --symbols block -s 200x60 '$shot'; printf END-OF-DRAWING; sleep 3600"
  line=$(printf '%-22s' "$name")
  for tool in orv timg chafa; do
    read -r cell area columns rows < <("$build/bench/bench_block_likeness" "$shot" "$out/$name.$tool.txt")
    line+=$(printf ' %6.2f (%5.2f)' "$area" "$cell")
    total_area[$tool]=$(echo "${total_area[$tool]:-0} + $area" | bc -l)
    total_cell[$tool]=$(echo "${total_cell[$tool]:-0} + $cell" | bc -l)
    [ "$columns x $rows" = "160 x 60" ] || line+="[$columns x $rows]"
  done
  echo "$line"
  n=$((n + 1))
done
line=$(printf '%-22s' mean)
for tool in orv timg chafa; do
  line+=$(printf ' %6.2f (%5.2f)' "$(echo "${total_area[$tool]} / $n" | bc -l)" "$(echo "${total_cell[$tool]} / $n" | bc -l)")
done
echo "$line"
