/* A display module built for the interface version after this program's: a program must refuse it
 * on the version it answers with, and never call anything of its tables. Written in C, as the
 * interface's header must compile as C. */
#include "host/display_module.h"

uint32_t orv_display_module(uint32_t version, const orv_host_imports* imports, const orv_display_options* options,
                            orv_display_exports* exports) {
  (void)version;
  (void)imports;
  (void)options;
  (void)exports;
  return ORV_DISPLAY_INTERFACE_VERSION + 1;
}
