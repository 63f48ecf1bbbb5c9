// The words for every status: what orv, pi2png, the page and the plug-ins say about a picture,
// each with its own context in front (the file's name) or behind (how many lines were whole).
#include "orvale/pi.h"

namespace {

struct StatusWords {
  pi_status status;
  const char* words;
};

constexpr StatusWords kWords[] = {
    {PI_OK, "decoded whole"},
    {PI_TRUNCATED, "the file ends before the picture does"},
    {PI_NOT_PI, "not a Pi file"},
    {PI_NOT_16_COLOURS, "not a 16-colour Pi picture (256 colours are not supported)"},
    {PI_BAD_HEADER, "damaged or incomplete header"},
    {PI_TOO_LARGE, "a size outside 2..1280 x 1..65535"},
    {PI_NO_MEMORY, "out of memory"},
    {PI_BAD_ARGUMENT, "invalid argument"},
    {PI_STOPPED, "stopped by the caller"},
};

}  // namespace

extern "C" {

const char* pi_status_text(pi_status status) {
  for (const StatusWords& w : kWords)
    if (w.status == status) return w.words;
  return "unknown status";
}

const char* pi_version(void) { return ORV_VERSION; }

}  // extern "C"
