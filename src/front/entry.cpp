/*
 * Reads the command line into Settings, adds the work area to them and hands the result to the
 * file loop; an unusable command line gets the usage text.
 */
#include <vector>

#include "front/command_line.h"
#include "front/file_loop.h"
#include "front/file_names.h"
#include "front/settings.h"
#include "front/usage.h"
#include "platform/file_layer.h"

namespace orv::front {
namespace {

std::vector<std::string_view> Parameters(const platform::Machine& pc) {
  std::vector<std::string_view> parameters;
  const int count = platform::ParamCount(pc);
  // Parameters count from 1; with none the list stays empty, which ReadCommandLine also answers
  // with nothing.
  for (int n = 1; n <= count; ++n) parameters.push_back(platform::ParamStr(pc, n));
  return parameters;
}

}  // namespace

void ProgramEntry(platform::Machine& pc) {
  const std::vector<std::string_view> parameters = Parameters(pc);
  const std::optional<Settings> settings = ReadCommandLine(parameters, MachinePatternRules(pc));
  // Must not return: the next line dereferences settings unchecked.
  if (!settings) ShowUsage(pc);
  Program program{pc, *settings, {}, {}};
  // The whole of the machine's free memory is the one block the run works in.
  program.settings.WorkArea = pc.memory.Segment();
  program.settings.WorkParagraphs = pc.memory.Paragraphs();
  // Loads and copies use the work area, so both fields are set before this.
  ViewFiles(program);
}

}  // namespace orv::front
