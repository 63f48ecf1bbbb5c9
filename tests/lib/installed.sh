#!/usr/bin/env bash
# liborvale-pi as a program that uses it finds it: installed with `cmake --install` into a
# temporary prefix and found with pkg-config alone.
#   installed.sh BUILD_DIR SOURCE_DIR TESTS_LIB
# The header compiles warning-free as C99 and C++11; the suite tests_lib runs against the
# installed library.
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
suite=$(realpath "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for component in library development; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name orvale-pi.pc)")
pkg-config --exists orvale-pi || { echo "FAIL: pkg-config does not find orvale-pi in $prefix" >&2; exit 1; }
read -r -a flags <<<"$(pkg-config --cflags --libs orvale-pi)"
libdir=$(pkg-config --variable=libdir orvale-pi)
[ "$(realpath "$libdir")" = "$(realpath "$(dirname "$(find "$prefix" -name liborvale-pi.so)")")" ] ||
  fail "pkg-config's libdir $libdir is not where the library is"

# The header alone, in both languages, with every warning an error.
cat >"$work/header.c" <<'PROGRAM'
#include <orvale/pi.h>
int main(void) {
  pi_info info;
  pi_status status = pi_read_info(NULL, "Pi", 2, &info);
  return status == PI_BAD_HEADER && pi_status_text(status)[0] != '\0' ? 0 : 1;
}
PROGRAM
cp "$work/header.c" "$work/header.cpp"
gcc -std=c99 -Wall -Wextra -pedantic -Werror "$work/header.c" -o "$work/header_c" "${flags[@]}" ||
  fail "the header does not compile cleanly as C99"
g++ -std=c++11 -Wall -Wextra -pedantic -Werror "$work/header.cpp" -o "$work/header_cpp" "${flags[@]}" ||
  fail "the header does not compile cleanly as C++11"
for program in header_c header_cpp; do
  [ -x "$work/$program" ] || continue
  LD_LIBRARY_PATH=$libdir "$work/$program" || fail "$program could not read a header through the library"
done

ORV_PI_LIBDIR=$libdir LD_LIBRARY_PATH=$libdir timeout 600 "$suite" || fail "tests_lib against the installed library"
[ "$failures" = 0 ]
