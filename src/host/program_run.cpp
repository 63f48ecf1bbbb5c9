#include "host/program_run.h"

#include "front/settings.h"
#include "host/host_session.h"
#include "host/terminal.h"
#include "host/terminal_sink.h"

namespace orv::host {
namespace {

// The terminal when asked for, or when there is no display but a terminal on both ends; else a
// window when there is a display; else none (headless).
std::unique_ptr<Display> ChooseDisplay(const HostOptions& options) {
  if (options.headless) return nullptr;
  const bool display = DisplayAvailable();
#ifdef ORV_HAVE_TERMINAL
  if (options.terminal || !display) {
    if (TerminalAvailable()) return MakeTerminal({options.terminal.value_or(TerminalProtocol::kAuto), false});
    if (options.terminal) ReportProblem("--terminal: standard input and output are no terminal; running headless");
  }
#endif
#ifdef ORV_HAVE_WINDOW
  if (display) return MakeSdlWindow({options.scale, options.fullscreen});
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
  HostSession session(options, ChooseDisplay(options));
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
