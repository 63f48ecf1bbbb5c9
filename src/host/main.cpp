// orv: the viewer on the host. Host options first, then the DOS program runs.
#include <csignal>
#include <string_view>
#include <vector>

#include "host/exit_status.h"
#include "host/host_options.h"
#include "host/png_file.h"
#include "host/program_run.h"
#include "host/run_signals.h"
#include "host/standard_streams.h"

namespace {

constexpr std::string_view kVersionLine = "orv (Orvale) " ORV_VERSION "\n";

// A run on Linux: the console text on standard output, the report on standard error, snapshots as
// PNG files; the display as the options and this machine choose.
const orv::host::HostPlace kLinuxPlace{
    .console = [](std::string_view bytes) { orv::host::WriteFully(orv::host::kStandardOutput, bytes); },
    .report = orv::host::ReportProblem,
    .write_screen = orv::host::WritePng,
};

}  // namespace

#ifdef __SANITIZE_ADDRESS__
// The sanitizer build checks our code for leaks; the window's libraries keep allocations of
// their own until the process ends, which are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libSDL2-2.0.so\n";
}
#endif

int main(int argc, char** argv) {
  using orv::host::CommandLine;
  // A reader that goes away must not end the viewer; the mirror just stops writing.
  std::signal(SIGPIPE, SIG_IGN);
  orv::host::CatchEndingSignals();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const orv::host::CommandLineResult parsed = orv::host::ParseCommandLine(arguments);
  if (!parsed.ok()) {
    orv::host::ReportProblem(parsed.error);
    orv::host::EndProcess({.bad_host_option = true});
  }
  switch (parsed.line.action) {
    case CommandLine::Action::kHelp:
      orv::host::WriteFully(orv::host::kStandardOutput, orv::host::HelpText());
      return 0;
    case CommandLine::Action::kVersion:
      orv::host::WriteFully(orv::host::kStandardOutput, kVersionLine);
      return 0;
    case CommandLine::Action::kRun:
      break;
  }
  orv::host::EndProcess(orv::host::RunProgram(parsed.line, kLinuxPlace));
}
