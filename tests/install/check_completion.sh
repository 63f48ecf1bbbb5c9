#!/usr/bin/env bash
# The bash completion of orv, pi2png and pi-write, as a user pressing Tab meets it:
#   check_completion.sh BIN_DIR COMPLETIONS_DIR
# each case a command line as typed, the word at its end the one being completed (an '=' is a
# word of its own, as bash splits the line), and the words offered, sorted; in a folder of pictures, a PNG, a text
# file and a folder. The programs' own --help gives the options.
set -euo pipefail
bin=$(realpath "$1")
completions=$(realpath "$2")
loader=/usr/share/bash-completion/bash_completion
[ -r "$loader" ] || { echo "FAIL: bash-completion is not installed ($loader)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pics"
touch "$work/a.pi" "$work/B.PI" "$work/c.png" "$work/notes.txt"

# program | the words, the last one being completed | what is offered
cases=(
  "orv|orv --con|--console="
  "orv|orv --console=u|utf8"
  "orv|orv --terminal=s|sixel symbols"
  "orv|orv --de|--delay="
  "orv|orv --br|--browse"
  "orv|orv --ex|--exact-names"
  "orv|orv --snapshots=p|pics"
  "orv|orv --keys=|"
  "orv|orv -|-c -d -k -l -v"
  "orv|orv |B.PI a.pi pics"
  "orv|orv /k --delay=2 |B.PI a.pi pics"
  "orv|orv --exact-names -- --b|"
  "pi2png|pi2png --pal|--palette="
  "pi2png|pi2png --palette=s|screen stored"
  "pi2png|pi2png -d |pics"
  "pi2png|pi2png -o |c.png pics"
  "pi2png|pi2png -|--help --palette= --square --thumbnail= --version -d -f -j -o -q -r"
  "pi2png|pi2png -r |B.PI a.pi pics"
  "pi-write|pi-write --no|--no-aspect --no-comment --no-palette --no-position"
  "pi-write|pi-write --dr|--drop-unmappable"
  "pi-write|pi-write |c.png pics"
  "pi-write|pi-write --comment=x c.png |B.PI a.pi pics"
  "pi-write|pi-write --comment-sjis-file=n|notes.txt"
)

failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r program line expected <<<"$c"
  [ -x "$bin/$program" ] || continue  # a build without it (pi2png needs libpng's reader)
  # A line that ends in a space completes an empty word.
  offered=$(cd "$work" && PATH="$bin:$PATH" LC_ALL=C bash -c '
    . "$1"
    . "$2/$3"
    # What an interactive shell has and a script has not.
    COMP_WORDBREAKS=$'"'"' \t\n"\x27><=;|&(:'"'"'
    compopt() { :; }
    line=$4
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $4 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$4
    COMP_POINT=${#COMP_LINE}
    function=$(complete -p "$3" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    "$function" "$3" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort -u | tr "\n" " "
  ' completion "$loader" "$completions" "$program" "$line")
  offered=${offered% }
  if [ "$offered" != "$expected" ]; then
    echo "FAIL: '$line' + Tab offers '$offered', not '$expected'" >&2
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || exit 1
echo "bash completion: all ${#cases[@]} command lines complete as they should"
