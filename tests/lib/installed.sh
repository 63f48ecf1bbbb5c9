#!/usr/bin/env bash
# liborvale-pi as a program that uses it finds it: installed with `cmake --install` into a
# temporary prefix and found with pkg-config alone.
#   installed.sh BUILD_DIR SOURCE_DIR TESTS_LIB
# The header compiles warning-free as C99 and C++11, the exports are the calls alone, the
# manual page's example builds and converts, and the suite tests_lib runs against the installed
# library.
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

for component in library development manual; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name orvale-pi.pc)")
pkg-config --exists orvale-pi || { echo "FAIL: pkg-config does not find orvale-pi in $prefix" >&2; exit 1; }
read -r -a flags <<<"$(pkg-config --cflags --libs orvale-pi)"
# A sanitizer build's library needs its runtime first in a program: the programs built here get it.
# (grep reads all of ldd's output: under pipefail, one that stops at the first match can make ldd
# die of SIGPIPE and the test say no.)
if ldd "$(find "$prefix" -name 'liborvale-pi.so.0' | head -n 1)" | grep libasan >/dev/null; then
  flags+=(-fsanitize=address,undefined)
fi
libdir=$(pkg-config --variable=libdir orvale-pi)
[ "$(realpath "$libdir")" = "$(realpath "$(dirname "$(find "$prefix" -name liborvale-pi.so)")")" ] ||
  fail "pkg-config's libdir $libdir is not where the library is"

# The library exports its calls and nothing else, each under the version node ORVALE_PI_0.
library=$(find "$prefix" -name 'liborvale-pi.so.0' | head -n 1)
[ "$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" = liborvale-pi.so.0 ] ||
  fail "the library's soname is not liborvale-pi.so.0"
strays=$(nm -D --defined-only "$library" | awk '{print $3}' | grep -Ev '^(ORVALE_PI_0|pi_[a-z0-9_]+@@ORVALE_PI_0)$' || true)
[ -z "$strays" ] || fail "the library exports more than pi_*@@ORVALE_PI_0:"$'\n'"$strays"
nm -D --defined-only "$library" | grep ' pi_decode@@ORVALE_PI_0$' >/dev/null || fail "pi_decode is not exported as pi_decode@@ORVALE_PI_0"
# The decoder reads the caller's bytes and no file: the viewer's archive reading stays out.
needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if grep -q libarchive <<<"$needed" || nm -D --undefined-only "$library" | grep ' archive_' >/dev/null; then
  fail "the library links libarchive:"$'\n'"$needed"
fi

# The header alone, in both languages, with every warning an error.
cat >"$work/header.c" <<'PROGRAM'
#include <orvale/pi.h>
int main(void) {
  pi_info info;
  pi_status status = pi_read_info(NULL, "Pi", 2, &info);
  char comment[8];
  size_t length = 0, at = 0;
  if (pi_comment_from_utf8("\xE6\xA1\x9C\n", 4, comment, sizeof comment, &length, &at) != PI_OK || length != 4)
    return 1;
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

# The manual page's example, as the page prints it, built with pkg-config and run on every
# third-party fixture: its PGM is the fixture's.
page=$(find "$prefix" -name orvale-pi.3)
[ -n "$page" ] || fail "no orvale-pi(3) installed"
lint=$(mandoc -T lint -W warning "$page" 2>&1) || true
[ -z "$lint" ] || fail "mandoc -T lint -W warning orvale-pi.3:"$'\n'"$lint"
sed -n '/^\.SH EXAMPLES/,/^\.SH SEE ALSO/p' "$page" | awk '/^\.EX/ { n++; next } /^\.EE/ { if (n == 1) exit } n == 1' |
  sed -e 's/\\e/\\/g' -e 's/\\-/-/g' -e 's/^\\&//' >"$work/pi2pgm.c"
grep -q 'pi_decode' "$work/pi2pgm.c" || fail "no example program in orvale-pi(3)"
if gcc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/pi2pgm" "$work/pi2pgm.c" "${flags[@]}"; then
  for pi in "$source_dir"/tests/fixtures/third_party/*.pi; do
    LD_LIBRARY_PATH=$libdir "$work/pi2pgm" "$pi" "$work/out.pgm" || fail "the example did not convert $(basename "$pi")"
    cmp -s "$work/out.pgm" "${pi%.pi}.pgm" || fail "the example's PGM of $(basename "$pi") is not the fixture's"
  done
  LD_LIBRARY_PATH=$libdir "$work/pi2pgm" "$source_dir/README.md" "$work/none.pgm" 2>"$work/err" && fail "the example took a text file"
  grep -qx "$source_dir/README.md: not a Pi file" "$work/err" || fail "the example said: $(cat "$work/err")"
else
  fail "the example of orvale-pi(3) does not compile cleanly"
fi

ORV_PI_LIBDIR=$libdir LD_LIBRARY_PATH=$libdir timeout 600 "$suite" || fail "tests_lib against the installed library"
[ "$failures" = 0 ]
