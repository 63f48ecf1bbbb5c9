#pragma once
// One bundled sample: its file name, the picture with its comment, and its document.
#include <string>
#include <vector>

#include "pi_writer/pi_picture.h"

namespace orv::tools {

struct Sample {
  std::string name;      // 8.3, lower case, without ".pi"
  PiPicture picture;     // comment in UTF-8 here; written in Shift-JIS
  std::vector<std::string> document;  // lines in UTF-8; none: no document
};

Sample Aisatsu();
Sample Aurora();
Sample Deepsea();
Sample Sakura();
Sample Seigaiha();
Sample Valley();

}  // namespace orv::tools
