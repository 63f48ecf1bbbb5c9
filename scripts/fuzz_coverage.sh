#!/usr/bin/env bash
# Shows how much of the code the fuzz targets reach: builds them with clang's source coverage
# into build-fuzz-cov/, runs each over the corpus folders given (default: its seeds and kept
# crashers) and prints the line and branch coverage of the files it drives.
#   scripts/fuzz_coverage.sh [TARGET=DIR ...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=build-fuzz-cov
targets=(fuzz_load_image fuzz_option_scan fuzz_document fuzz_names fuzz_pi_decode)
declare -A corpus
for t in "${targets[@]}"; do corpus[$t]="$root/fuzz/corpus/$t $root/fuzz/regressions/$t"; done
for arg in "$@"; do corpus[${arg%%=*}]="${arg#*=}"; done

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON -DORV_BENCH=OFF \
  -DORV_WINDOW=OFF -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}" >/dev/null

for t in "${targets[@]}"; do
  inputs=()
  for d in ${corpus[$t]}; do [ -d "$d" ] && inputs+=("$d"); done
  rm -f "$dir/$t".profraw
  LLVM_PROFILE_FILE="$root/$dir/$t.profraw" "$dir/fuzz/$t" -runs=0 "${inputs[@]}" >/dev/null 2>&1
  llvm-profdata merge -sparse "$dir/$t.profraw" -o "$dir/$t.profdata"
  echo "== $t"
  llvm-cov report "$dir/fuzz/$t" -instr-profile="$dir/$t.profdata" \
    "$root/src/pi" "$root/src/display" "$root/src/front" "$root/src/docs/document_viewer.cpp" \
    "$root/src/platform/sjis.cpp" "$root/src/platform/file_layer.cpp" "$root/src/platform/terminal_mirror.cpp" \
    "$root/src/platform/console.cpp" "$root/src/platform/dos.cpp" | awk 'NR <= 2 || / [1-9][0-9.]*%/ || /^TOTAL/'
done
