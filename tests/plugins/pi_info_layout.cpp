// Where the compiler puts pi_info's fields: the Python package keeps a ctypes copy of the struct,
// and its test holds that copy against these numbers.
#include <orvale/pi.h>

#include <cstddef>
#include <cstdio>

#define ORV_FIELD(name) std::printf("%s %zu\n", #name, offsetof(pi_info, name))

int main() {
  std::printf("size %zu\n", sizeof(pi_info));
  ORV_FIELD(width);
  ORV_FIELD(height);
  ORV_FIELD(has_palette);
  ORV_FIELD(palette);
  ORV_FIELD(has_position);
  ORV_FIELD(x);
  ORV_FIELD(y);
  ORV_FIELD(aspect);
  ORV_FIELD(comment);
  ORV_FIELD(comment_size);
  ORV_FIELD(rows_complete);
  ORV_FIELD(stored_palette);
  return 0;
}
