/*
 * Supplies three samples as flat 8 by 8 pictures without documents.
 */
#include "make_samples/sample.h"
namespace orv::tools {
Sample Aisatsu() { return {"aisatsu", FlatPicture(8, 8), {}}; }
Sample Deepsea() { return {"deepsea", FlatPicture(8, 8), {}}; }
Sample Sakura() { return {"sakura", FlatPicture(8, 8), {}}; }
}
