/*
 * Starts each table with its own colour: table 3 begins 0x30, 0x20, 0x10, 0x00, 0xF0.
 */
#include "pi/colour_tables.h"

namespace orv::pi {

void InitColourTables(const WorkArea& wa) {
  u8* tables = wa.At(layout::kColourTables);
  for (int c = 0; c < 16; ++c)
    for (int i = 0; i < 16; ++i) tables[c * layout::kColourTableBytes + i] = static_cast<u8>(((c - i) & 15) << 4);
}

}  // namespace orv::pi
