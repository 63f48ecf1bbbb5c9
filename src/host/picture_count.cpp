/*
 * Reads the parameters as the program will and adds up what they name, running the machine's own
 * directory search for each pattern that is not exact.
 */
#include "host/picture_count.h"

#include <optional>
#include <string_view>
#include <vector>

#include "front/command_line.h"
#include "front/file_loop.h"
#include "platform/file_layer.h"

namespace orv::host {
namespace {

std::size_t Matches(platform::Machine& pc, std::string_view pattern) {
  if (pattern.size() > kPathMax) return 0;  // the file loop matches nothing with it either
  platform::SearchRecord record;
  std::size_t count = 0;
  pc.dos.SetTransferRecord(&record);
  for (u16 error = pc.dos.FindFirst(pattern, front::kSearchAttributes); error == platform::dos_error::kNone;
       error = pc.dos.FindNext()) {
    ++count;
    pc.dos.SetTransferRecord(&record);
  }
  pc.dos.SetTransferRecord(nullptr);  // the record goes; the program sets its own
  return count;
}

}  // namespace

std::size_t CountPictures(platform::Machine& pc) {
  std::vector<std::string_view> parameters;
  // Parameters are numbered from 1, so the last index is the count itself.
  for (int n = 1; n <= platform::ParamCount(pc); ++n) parameters.push_back(platform::ParamStr(pc, n));
  const std::optional<front::Settings> settings = front::ReadCommandLine(parameters, front::MachinePatternRules(pc));
  if (!settings) return 0;
  std::size_t count = 0;
  // An exact name counts without a search, even if no such file exists: two of them and a pattern
  // with 3 hits give 5. A file matched by two patterns counts twice.
  for (const front::FilePattern& pattern : settings->Patterns) count += pattern.exact ? 1 : Matches(pc, pattern.name);
  return count;
}

}  // namespace orv::host
