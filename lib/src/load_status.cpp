#include "load_status.h"

namespace orv::lib {

pi_status StatusOfRefusal(i16 result, const pi::HeaderFacts& facts) {
  switch (result) {
    case pi::result::kNotPi:
      return PI_NOT_PI;
    case pi::result::kNot16Colours:
      return PI_NOT_16_COLOURS;
    default: {
      const bool outside = facts.width < PI_MIN_WIDTH || facts.width > PI_MAX_WIDTH || facts.height < PI_MIN_HEIGHT;
      return facts.has_size && outside ? PI_TOO_LARGE : PI_BAD_HEADER;
    }
  }
}

}  // namespace orv::lib
