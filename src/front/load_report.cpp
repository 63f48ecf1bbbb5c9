#include "front/load_report.h"

#include "pi/work_area.h"
#include "platform/file_layer.h"

namespace orv::front {

void ReportLoadFailure(platform::Machine& pc, i16 code) {
  switch (code) {
    case pi::result::kNotPi:
      platform::WriteString(pc, kNotPiMessage);
      break;
    case pi::result::kNot16Colours:
      platform::WriteString(pc, kNot16ColoursMessage);
      break;
    default:
      platform::WriteString(pc, kErrorMessage);
      platform::WriteNumber(pc, code);
      break;
  }
  platform::WriteLineEnd(pc);
}

}  // namespace orv::front
