#include "host/program_run.h"

#include <string>
#include <vector>

#include "front/settings.h"
#include "host/dos_parameters.h"
#include "host/folder_browse.h"
#include "host/host_session.h"
#include "host/picture_count.h"
#include "host/run_signals.h"
#include "host/terminal.h"
#include "host/standard_streams.h"

namespace orv::host {
namespace {

// A message window has room for this many lines of the report; the rest are counted.
constexpr std::size_t kMessageLines = 10;
constexpr std::string_view kNothingShownTitle = "Orvale: nothing to show";
constexpr std::string_view kRunEndedTitle = "Orvale: the run ended";
// A hint, not a line of the report: the run did what it was asked to.
constexpr std::string_view kNoWaitHint = "shown without waiting; /k waits for a key at each picture";

// The terminal when asked for, or when there is no display but a terminal on both ends; else a
// window when there is a display; else none (headless).
std::unique_ptr<Display> ChooseDisplay(const HostOptions& options) {
  if (options.headless) return nullptr;
  const bool display = DisplayAvailable();
#ifdef ORV_HAVE_TERMINAL
  if (options.terminal || !display) {
    if (TerminalAvailable()) return MakeTerminal({.protocol = options.terminal.value_or(TerminalProtocol::kAuto), .suspend_key = !options.dos_keys});
    if (options.terminal) ReportProblem("--terminal: standard input and output are no terminal; running headless");
  }
#endif
#ifdef ORV_HAVE_WINDOW
  if (display) return MakeWindow({.scale = options.scale, .fullscreen = options.fullscreen, .dos_keys = options.dos_keys});
#endif
  return nullptr;
}

void ConnectTerminal(platform::Machine& pc, platform::MirrorEncoding encoding) {
  pc.mirror.SetEncoding(encoding);
  pc.mirror.SetSink([](std::string_view bytes) { WriteFully(kStandardOutput, bytes); });
}

// The report's lines go to standard error as they come; the first few are kept for a message
// window.
void ConnectReport(platform::Machine& pc, std::vector<std::string>& kept) {
  pc.report.SetSink([&kept](std::string_view line) {
    kept.push_back(Printable(line));
    ReportProblem(kept.back());
  });
}

void TypeAhead(platform::Machine& pc, const KeyScript& script) {
  for (u16 code : script.Codes()) pc.keyboard.Hold(code);
}

// The exit code of the DOS program.
u8 Run(platform::Machine& pc) {
  return platform::RunUntilEnd([&pc] { front::ProgramEntry(pc); }).value_or(0);
}

std::string ReportText(std::string text, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size() && i < kMessageLines; ++i) text += "\n" + lines[i];
  if (lines.size() > kMessageLines) text += "\n... and " + std::to_string(lines.size() - kMessageLines) + " more";
  return text;
}

// What a desktop run that showed nothing says: the report's lines, or, when it was given no
// picture at all (started from the menu), how pictures are opened.
std::string MessageText(const std::vector<std::string>& lines) {
  if (lines.empty())
    return "Orvale was given no picture to show.\n\n"
           "Open Pi pictures with Orvale from the file manager, or run it from a terminal:\n"
           "orv /k PICTURES (q or Escape ends the run; man orv tells more).";
  return ReportText("Orvale could not show what it was given:\n", lines);
}

}  // namespace

RunOutcome RunProgram(const CommandLine& line) {
  const HostOptions& options = line.options;
  HostSession session(options, ChooseDisplay(options));
  if (const std::string problem = session.Prepare(); !problem.empty()) {
    ReportProblem(problem);
    return {.bad_host_option = true};
  }
  platform::Machine pc(options.memory);
  pc.SetExactNames(options.exact_names);
  ConnectTerminal(pc, options.console);
  std::vector<std::string> reported;
  ConnectReport(pc, reported);
  const std::optional<std::vector<std::string>> parameters = DosParameters(line, pc);
  if (!parameters) {
    if (options.exact_names && session.Window()) session.Window()->ShowMessage(kNothingShownTitle, MessageText(reported));
    return {.reported = true};
  }
  pc.SetParameters(options.browse ? BrowseFolder(pc, *parameters) : *parameters);
  TypeAhead(pc, options.type_ahead);
  if (session.Window()) session.CountPictures(CountPictures(pc));
  pc.SetHost(&session);
  const u8 code = Run(pc);
  pc.mirror.FinishLine();
  session.GiveBackTerminal(code);
  session.Finish(pc);
  const int signal_number = session.EndingSignal() != 0 ? session.EndingSignal() : PendingEndingSignal();
  // A run from the desktop (exact names, in a window) that showed nothing says why where the
  // user looks: nobody reads its standard error.
  if (options.exact_names && session.Window() && signal_number == 0 && code == 0 && !session.ShowedAnything())
    session.Window()->ShowMessage(kNothingShownTitle, MessageText(reported));
  if (session.Window() && session.ShowedAnything() && session.NeverWaited() && code == 0 && signal_number == 0)
    ReportProblem(kNoWaitHint);
  // The window closed with the program's run-time error: the reason is in the report.
  if (options.exact_names && session.Window() && signal_number == 0 && code != 0 && !reported.empty())
    session.Window()->ShowMessage(kRunEndedTitle, ReportText("The run ended:\n", reported));
  return {.program_exit_code = code,
          .ending_signal = signal_number,
          .snapshot_not_written = session.SnapshotNotWritten(),
          .reported = pc.report.Any()};
}

}  // namespace orv::host
