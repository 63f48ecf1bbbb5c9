#include "front/load_report.h"

#include <string>

#include "load_status.h"
#include "pi/work_area.h"
#include "platform/file_layer.h"

namespace orv::front {
namespace {

struct ErrorWords {
  i16 code;
  std::string_view words;
};

// The DOS errors a load meets, in words; what the decoder says of a picture has the library's.
constexpr ErrorWords kLoadErrors[] = {
    {platform::dos_error::kFileNotFound, "DOS error 2 (file not found)"},
    {platform::dos_error::kPathNotFound, "DOS error 3 (path not found)"},
    {platform::dos_error::kTooManyOpenFiles, "DOS error 4 (too many open files)"},
    {platform::dos_error::kAccessDenied, "DOS error 5 (access denied)"},
    {platform::dos_error::kInsufficientMemory, "DOS error 8 (insufficient memory)"},
    {platform::dos_error::kReadFault, "DOS error 30 (read fault)"},
    {platform::dos_error::kGeneralFailure, "DOS error 31 (general failure)"},
    {platform::dos_error::kSharingViolation, "DOS error 32 (sharing violation)"},
};

std::string WordsFor(platform::Machine& pc, i16 code) {
  if (code < 0) return lib::WordsOf(lib::StatusOfRefusal(code, pi::DecoderOf(pc).header));
  for (const ErrorWords& e : kLoadErrors)
    if (e.code == code) return std::string(e.words);
  return "DOS error " + std::to_string(code);
}

// The name as the user gave it to the host: an absolute path without the drive the host put in
// front of it, a substituted drive as its folder, an alias as the name it stands for.
std::string HostName(const platform::Machine& pc, std::string_view dos_name) { return pc.dos.ShownPath(dos_name); }

}  // namespace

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

void ReportLoadFailureToHost(platform::Machine& pc, std::string_view path, i16 code) {
  pc.report.Add(HostName(pc, path) + ": " + WordsFor(pc, code));
}

void ReportNoMatch(platform::Machine& pc, std::string_view pattern) {
  pc.report.Add("no picture matches '" + HostName(pc, pattern) + "'");
}

void ReportNoFolder(platform::Machine& pc, std::string_view folder) {
  pc.report.Add("no such folder '" + HostName(pc, folder) + "'");
}

void ReportCutPicture(platform::Machine& pc, std::string_view path) {
  const pi::ScreenLines& lines = pi::DecoderOf(pc).screen_lines;
  if (!lines.Cut()) return;
  pc.report.Add(HostName(pc, path) + ": " + lib::WordsOf(PI_TRUNCATED) + " (" + std::to_string(lines.whole) + " of " +
                std::to_string(lines.height) + " lines whole)");
}

}  // namespace orv::front
