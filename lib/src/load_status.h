#pragma once
// A load's result in the library's statuses: what orv's lines and the library's callers are
// told about a picture that does not load.
#include "orvale/pi.h"
#include "pi/work_area.h"

namespace orv::lib {

// For the decoder's own refusals (-31, -32, -33): -33 is a size outside the limits when the
// header held one, a header that is damaged or does not fit otherwise.
pi_status StatusOfRefusal(i16 result, const pi::HeaderFacts& facts);

}  // namespace orv::lib
