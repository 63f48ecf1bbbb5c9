// The library's words and version, as C calls.
#include "load_status.h"
#include "orvale/pi.h"

extern "C" {

const char* pi_status_text(pi_status status) { return orv::lib::WordsOf(status); }

const char* pi_version(void) { return ORV_VERSION; }

}  // extern "C"
