#pragma once
// The host's command line: `orv [HOST OPTIONS] [DOS PARAMETERS]`. Every argument that starts
// with "--" is a host option, up to a "--" that ends them; the others are the DOS parameters,
// in order, in Shift-JIS. With --exact-names every argument after "--" names a file, even one
// that starts with '-' or '/' (the desktop's `orv --exact-names --browse /k -- %F`).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/exit_status.h"
#include "host/keys/key_script.h"
#include "host/terminal_protocol.h"
#include "platform/memory.h"
#include "platform/terminal_mirror.h"

namespace orv::host {

inline constexpr int kMaximumScale = 16;
inline constexpr int kMaximumLineRate = 1'000'000;
// Loading that can be watched on a display (the window, the terminal, the page): a 480-line
// screen fills in about a second.
inline constexpr int kDisplayLineRate = 480;
// A slideshow's wait: a day at most, to the microsecond.
inline constexpr std::chrono::seconds kMaximumDelay{24 * 60 * 60};

struct HostOptions {
  bool headless = false;
  bool fullscreen = false;
  KeyScript keys;
  KeyScript type_ahead;
  std::string snapshots_directory;  // empty: none
  std::string snapshot_file;        // empty: none
  u16 memory = platform::kDefaultWorkParagraphs;
  platform::MirrorEncoding console = platform::MirrorEncoding::kUtf8;
  int scale = 0;                 // 0: the largest that fits the desktop, at most 2
  bool dos_keys = false;         // q, Escape and Ctrl+C reach the program as on DOS
  bool exact_names = false;      // every DOS parameter an exact file name
  std::optional<int> line_rate;  // nothing: the default of the host that runs
  std::optional<TerminalProtocol> terminal;  // --terminal: draw in the terminal, this way
  // At a wait for a key at a picture, a Space is typed for the user after this long.
  std::optional<std::chrono::microseconds> delay;
  // With one picture named, the pictures after it in its folder follow it.
  bool browse = false;

  int LineRate(bool on_display) const { return line_rate.value_or(on_display ? kDisplayLineRate : 0); }
};

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion };
  Action action = Action::kRun;
  HostOptions options;
  std::vector<std::string> dos_parameters;  // Shift-JIS
  // The parameters that name files, folders or patterns, as the user gave them: the run gives
  // each its DOS form on its machine (a folder without a Shift-JIS form gets a drive letter
  // there), in place of the plain conversion above.
  struct HostPath {
    std::size_t index;  // into dos_parameters
    std::string path;   // the host's bytes
  };
  std::vector<HostPath> host_paths;
};

// Whether a DOS parameter names a file, a folder or a pattern rather than options: one that
// does not start with '-' or '/', or an absolute path (see DosFormOf).
bool NamesAPath(std::string_view argument);

struct CommandLineResult {
  CommandLine line;
  std::string error;  // one line for standard error; empty when the command line is good
  bool ok() const { return error.empty(); }
};

// `arguments` are the program's arguments after its name, as the host gives them (UTF-8).
CommandLineResult ParseCommandLine(const std::vector<std::string_view>& arguments);

// What --help prints.
std::string_view HelpText();

}  // namespace orv::host
