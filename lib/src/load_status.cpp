// The words for every status: what orv, pi2png, the page and the plug-ins say about a picture,
// each with its own context in front (the file's name) or behind (how many lines were whole:
// "the file ends before the picture does (198 of 200 lines whole)").
#include "load_status.h"

namespace orv::lib {
namespace {

struct StatusWords {
  pi_status status;
  const char* words;
};

constexpr StatusWords kWords[] = {
    {PI_OK, "decoded whole"},
    {PI_TRUNCATED, "the file ends before the picture does"},
    {PI_NOT_PI, "not a Pi file"},
    {PI_NOT_16_COLOURS, "not a 16-colour Pi picture"},
    {PI_BAD_HEADER, "damaged or incomplete header"},
    {PI_TOO_LARGE, "a size outside 2..1280 x 1..65535"},
    {PI_NO_MEMORY, "out of memory"},
    {PI_BAD_ARGUMENT, "invalid argument"},
    {PI_STOPPED, "stopped by the caller"},
    {PI_NOT_UTF8, "not UTF-8 text"},
    {PI_NO_SHIFT_JIS, "a character that Shift-JIS cannot hold"},
    {PI_COMMENT_END, "the byte 1Ah or 00h, which a Pi header cannot hold in its comment"},
};

}  // namespace

const char* WordsOf(pi_status status) {
  for (const StatusWords& w : kWords)
    if (w.status == status) return w.words;
  return "unknown status";
}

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
