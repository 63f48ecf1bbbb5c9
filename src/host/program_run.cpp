#include "host/program_run.h"

#include <string>
#include <vector>

#include "front/settings.h"
#include "host/dos_parameters.h"
#include "host/folder_browse.h"
#include "host/host_session.h"
#include "host/page.h"
#include "host/picture_count.h"
#include "host/run_signals.h"
#include "host/standard_streams.h"
#include "host/terminal.h"

namespace orv::host {
namespace {

// A message window has room for this many lines of the report; the rest are counted.
constexpr std::size_t kMessageLines = 10;
constexpr std::string_view kNothingShownTitle = "Orvale: nothing to show";
constexpr std::string_view kRunEndedTitle = "Orvale: the run ended";
// A hint, not a line of the report: the run did what it was asked to.
constexpr std::string_view kNoWaitHint = "shown without waiting; /k waits for a key at each picture";

// The displays a run can have, in the order this host prefers them. A row is chosen when the
// options ask for it or leave the choice to the host, and it can run here; a row asked for that
// cannot run says why, and the next is tried; with none, the run is headless. The page's entry
// names its row.
struct DisplayKind {
  std::string_view name;
  bool (*wanted)(const HostOptions&);
  bool (*runs_here)();
  std::unique_ptr<Display> (*make)(const HostOptions&);  // null: no display (headless)
  bool (*asked)(const HostOptions&) = nullptr;          // the options name it
  std::string_view cannot_run = {};                      // what a run that asked for it hears
};

bool Always() { return true; }

const DisplayKind kDisplays[] = {
    {.name = "headless",
     .wanted = [](const HostOptions& o) { return o.headless; },
     .runs_here = Always,
     .make = nullptr},
#ifdef ORV_HAVE_TERMINAL
    // Asked for, or the choice when there is no display but a terminal on both ends.
    {.name = "terminal",
     .wanted = [](const HostOptions& o) { return o.terminal.has_value() || !DisplayAvailable(); },
     .runs_here = TerminalAvailable,
     .make = [](const HostOptions& o) {
       return MakeTerminal({.protocol = o.terminal.value_or(TerminalProtocol::kAuto), .suspend_key = !o.dos_keys});
     },
     .asked = [](const HostOptions& o) { return o.terminal.has_value(); },
     .cannot_run = "--terminal: standard input and output are no terminal; running headless"},
#endif
#ifdef ORV_HAVE_WINDOW
    {.name = "window",
     .wanted = [](const HostOptions&) { return true; },
     .runs_here = DisplayAvailable,
     .make = [](const HostOptions& o) {
       return MakeWindow({.scale = o.scale, .fullscreen = o.fullscreen, .dos_keys = o.dos_keys});
     }},
#endif
#ifdef ORV_HAVE_PAGE
    {.name = "page",
     .wanted = [](const HostOptions&) { return false; },  // only by its name, from the page's entry
     .runs_here = Always,
     .make = [](const HostOptions&) { return MakePage(); }},
#endif
};

std::unique_ptr<Display> Make(const DisplayKind& kind, const HostOptions& options) {
  return kind.make ? kind.make(options) : nullptr;
}

std::unique_ptr<Display> ChooseDisplay(const HostOptions& options, std::string_view name,
                                       void (*report)(std::string_view)) {
  for (const DisplayKind& kind : kDisplays) {
    if (!name.empty()) {
      if (kind.name == name) return Make(kind, options);
      continue;
    }
    if (!kind.wanted(options)) continue;
    if (kind.runs_here()) return Make(kind, options);
    if (kind.asked && kind.asked(options)) report(kind.cannot_run);
  }
  return nullptr;
}

void ConnectConsole(platform::Machine& pc, platform::MirrorEncoding encoding, void (*console)(std::string_view)) {
  pc.mirror.SetEncoding(encoding);
  pc.mirror.SetSink(console);
}

// The report's lines go to the host's standard error as they come; the first few are kept for a
// message window.
void ConnectReport(platform::Machine& pc, std::vector<std::string>& kept, void (*report)(std::string_view)) {
  pc.report.SetSink([&kept, report](std::string_view line) {
    kept.push_back(Printable(line));
    report(kept.back());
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

RunOutcome RunProgram(const CommandLine& line, const HostPlace& place) {
  const HostOptions& options = line.options;
  HostSession session(options, ChooseDisplay(options, place.display, place.report), place.write_screen);
  if (const std::string problem = session.Prepare(); !problem.empty()) {
    place.report(problem);
    return {.bad_host_option = true};
  }
  platform::Machine pc(options.memory);
  pc.SetExactNames(options.exact_names);
  ConnectConsole(pc, options.console, place.console);
  std::vector<std::string> reported;
  ConnectReport(pc, reported, place.report);
  const std::optional<std::vector<std::string>> parameters = DosParameters(line, pc);
  Display* const display = session.CurrentDisplay();
  if (!parameters) {
    if (options.exact_names && display) display->ShowMessage(kNothingShownTitle, MessageText(reported));
    return {.reported = true};
  }
  pc.SetParameters(options.browse ? BrowseFolder(pc, *parameters) : *parameters);
  TypeAhead(pc, options.type_ahead);
  if (display) session.CountPictures(CountPictures(pc));
  pc.SetHost(&session);
  const u8 code = Run(pc);
  pc.mirror.FinishLine();
  session.RunEnded(pc, code);
  const int signal_number = session.EndingSignal() != 0 ? session.EndingSignal() : PendingEndingSignal();
  Display* const shown_on = session.CurrentDisplay();  // none now when the terminal was given back
  // A run from the desktop (exact names, in a window) that showed nothing says why where the
  // user looks: nobody reads its standard error.
  if (options.exact_names && shown_on && signal_number == 0 && code == 0 && !session.ShowedAnything())
    shown_on->ShowMessage(kNothingShownTitle, MessageText(reported));
  if (shown_on && session.ShowedAnything() && session.NeverWaited() && code == 0 && signal_number == 0)
    place.report(kNoWaitHint);
  // The window closed with the program's run-time error: the reason is in the report.
  if (options.exact_names && shown_on && signal_number == 0 && code != 0 && !reported.empty())
    shown_on->ShowMessage(kRunEndedTitle, ReportText("The run ended:\n", reported));
  return {.program_exit_code = code,
          .ending_signal = signal_number,
          .snapshot_not_written = session.SnapshotNotWritten(),
          .reported = pc.report.Any()};
}

}  // namespace orv::host
