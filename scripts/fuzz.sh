#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ (or $ORV_FUZZ_BUILD_DIR), replays every
# seed corpus and every crasher kept so far, then fuzzes each target for $ORV_FUZZ_SECONDS (60)
# seconds, all side by side. A crash, a leak, a time-out or a guard-page fault fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)  # paths are absolute: a target may change its working directory
scripts/setup.sh
dir=${ORV_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${ORV_FUZZ_SECONDS:-60}
targets=(fuzz_load_image fuzz_option_scan fuzz_document fuzz_names fuzz_pi_decode)
limits=(-timeout=10 -rss_limit_mb=2048)

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON \
  -DORV_BENCH=OFF -DORV_WINDOW=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"

artifacts="$root/$dir/fuzz/artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== Replaying the corpora and the regressions"
for t in "${targets[@]}"; do
  mapfile -d '' inputs < <(find "$root/fuzz/corpus/$t" "$root/fuzz/regressions/$t" -type f -print0 2>/dev/null | sort -z)
  if ! "$dir/fuzz/$t" "${limits[@]}" "${inputs[@]}" >"$work/$t.replay.log" 2>&1; then
    tail -n 40 "$work/$t.replay.log"
    echo "$t: an input of the corpus or of the regressions fails" >&2
    exit 1
  fi
  echo "$t: ${#inputs[@]} inputs replayed"
done

echo "== Fuzzing each target for $seconds seconds"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  "$dir/fuzz/$t" "${limits[@]}" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t-" "$work/$t" "$root/fuzz/corpus/$t" \
    $( [ -d "fuzz/regressions/$t" ] && echo "$root/fuzz/regressions/$t" ) >"$work/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$work/$t.log" | tail -n 1 || true)
    echo "$t: ${runs:-?} executions, $cov, no fault"
  else
    failed=1
    tail -n 60 "$work/$t.log"
    echo "$t: FAILED; the input is kept under $artifacts/" >&2
  fi
done
exit $failed
