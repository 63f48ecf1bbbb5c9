# What a PNG's header says, for the shell tests: "WIDTH HEIGHT BIT_DEPTH COLOUR_TYPE", or
# nothing when the file does not start as a PNG does. Sourced by the install and package tests.
png_info() {
  local signature
  signature=$(od -An -tx1 -N16 "$1" 2>/dev/null | tr -d ' \n')
  [ "$signature" = "89504e470d0a1a0a0000000d49484452" ] || return 0
  od -An -tu1 -j16 -N10 "$1" |
    awk '{ printf "%d %d %d %d\n", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8, $9, $10 }'
}
