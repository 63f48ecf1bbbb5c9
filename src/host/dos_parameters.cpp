/*
 * Fills the gaps the command-line parser left, then drops the paths that still have no DOS form,
 * keeping the order.
 */
#include "host/dos_parameters.h"

namespace orv::host {

std::optional<std::vector<std::string>> DosParameters(const CommandLine& line, platform::Machine& pc) {
  std::vector<std::optional<std::string>> converted(line.dos_parameters.begin(), line.dos_parameters.end());
  std::size_t left = 0;
  for (const CommandLine::HostPath& p : line.host_paths) {
    // Empty marks a path whose Shift-JIS conversion failed; a null answer from DosPath removes the
    // parameter.
    if (converted[p.index]->empty()) converted[p.index] = pc.dos.DosPath(p.path);
    if (converted[p.index]) ++left;
    else pc.report.Add("no picture matches '" + p.path + "'");
  }
  if (!line.host_paths.empty() && left == 0) return std::nullopt;
  std::vector<std::string> parameters;
  for (std::optional<std::string>& p : converted)
    if (p) parameters.push_back(std::move(*p));
  return parameters;
}

}  // namespace orv::host
