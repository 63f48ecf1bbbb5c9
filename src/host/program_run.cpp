#include "host/program_run.h"

#include "front/settings.h"
#include "host/host_session.h"
#include "host/terminal_sink.h"
#include "host/window_module.h"

namespace orv::host {
namespace {

std::unique_ptr<Display> ChooseWindow([[maybe_unused]] const HostOptions& options) {
#ifdef ORV_HAVE_WINDOW
  if (!options.headless && DisplayAvailable()) return MakeWindow({options.scale, options.fullscreen});
#endif
  return nullptr;
}

void ConnectTerminal(platform::Machine& pc, platform::MirrorEncoding encoding) {
  pc.mirror.SetEncoding(encoding);
  pc.mirror.SetSink([](std::string_view bytes) { WriteFully(kStandardOutput, bytes); });
}

void TypeAhead(platform::Machine& pc, const KeyScript& script) {
  for (u16 code : script.Codes()) pc.keyboard.Push(code);
}

// The exit code of the DOS program.
int Run(platform::Machine& pc) {
  return platform::RunUntilEnd([&pc] { front::ProgramEntry(pc); }).value_or(0);
}

}  // namespace

int RunProgram(const CommandLine& line) {
  const HostOptions& options = line.options;
  HostSession session(options, ChooseWindow(options));
  if (const std::string problem = session.Prepare(); !problem.empty()) {
    ReportProblem(problem);
    return kBadOptionStatus;
  }
  platform::Machine pc(options.memory);
  pc.SetParameters(line.dos_parameters);
  ConnectTerminal(pc, options.console);
  TypeAhead(pc, options.type_ahead);
  pc.SetHost(&session);
  const int status = Run(pc);
  pc.mirror.Flush();
  session.Finish(pc);
  return status;
}

}  // namespace orv::host
