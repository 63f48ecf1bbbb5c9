#pragma once
// The library's statuses in words, and a load's result as a status: what orv's lines and the
// library's callers say about a picture (orv keeps the decoder linked in, and these with it).
#include "orvale/pi.h"
#include "pi/work_area.h"

namespace orv::lib {

// pi_status_text's words.
const char* WordsOf(pi_status status);

// For the decoder's own refusals (-31, -32, -33): -33 is a size outside the limits when the
// header held one, a header that is damaged or does not fit otherwise.
pi_status StatusOfRefusal(i16 result, const pi::HeaderFacts& facts);

}  // namespace orv::lib
