/*
 * Turns the host's argument list into a CommandLineResult. Parser walks the arguments once, left
 * to right: host options fill HostOptions, and the rest become DOS parameters, with a host_paths
 * entry beside each one that names a path. DosFormOf settles whether an argument starting with '/'
 * is an option string or an absolute path, and may look at the disk to do so. Handlers return
 * nothing and report trouble through Fail, whose message ends the walk.
 */
#include "host/host_options.h"

#include <sys/stat.h>

#include <charconv>

#include "front/command_line.h"
#include "platform/keyboard.h"
#include "platform/sjis.h"

namespace orv::host {
namespace {

// The prefix and the end marker are the same text, so Parse must compare the whole argument with
// the marker before it tests for the prefix; the other way round, "--" would be taken for an
// option without a name.
constexpr std::string_view kOptionPrefix = "--";
constexpr std::string_view kEndOfOptions = "--";

// The limits and defaults in this text are typed by hand. A change to a constant such as
// kDisplayLineRate (the 480 of --line-rate) has to be repeated here.
constexpr std::string_view kHelp =
    "Usage: orv [HOST OPTIONS] [--] [DOS PARAMETERS]\n"
    "Shows 16-colour Pi images full-screen, as the DOS/V viewer does; the DOS parameters\n"
    "(file names, patterns or folders and /k /v /c /d /l options) go to the viewer unchanged.\n"
    "Each name is searched in turn in one run (orv /k *.pi); a folder shows its pictures, and\n"
    "so does an archive (.lzh, .zip, tar, 7z, .cab: orv /k cg.lzh, orv /k 'cg.lzh/sub/*'),\n"
    "read as a read-only folder without unpacking it.\n"
    "\n"
    "Host options:\n"
    "  --headless             no window; the default when no display is available\n"
    "  --keys=SCRIPT          keys typed one at each wait for a key\n"
    "  --type-ahead=SCRIPT    keys typed ahead at the start (any number, in order)\n"
    "  --snapshots=DIR        a PNG of the screen at every wait: DIR/0001.png, 0002.png, ...\n"
    "  --snapshot=FILE        a PNG of the last screen shown, written when the run ends\n"
    "  --memory=N             work area in 16-byte paragraphs (507 to 65535, 0x hex allowed);\n"
    "                         less cannot load a picture and is refused\n"
    "  --console=utf8|sjis|off  the console text on this terminal (default utf8)\n"
    "  --scale=N              window pixels per screen pixel (default: fit, at most 2)\n"
    "  --fullscreen           start full-screen; F11 or Alt+Enter toggles it\n"
    "  --line-rate=N          image lines drawn per second while loading, 0 = at once\n"
    "                         (default 0 headless, 480 in a window)\n"
    "  --delay=SECONDS        a slideshow with /k: at each picture's wait, go on after\n"
    "                         SECONDS (0.5 allowed) unless a key came first; also headless.\n"
    "                         Without /k there is no wait to hold\n"
    "  --terminal[=auto|kitty|sixel|iterm|symbols]\n"
    "                         draw the screen in this terminal: kitty or iTerm2 pictures,\n"
    "                         sixel, or coloured block characters; auto (the default) asks\n"
    "                         the terminal; ORV_TERMINAL=... overrides auto. The default host\n"
    "                         when no display is named and input and output are a terminal\n"
    "  --dos-keys             q, Escape and Ctrl+C go to the viewer, as on DOS\n"
    "  --exact-names          every DOS parameter is one file's exact name: no .pi added,\n"
    "                         no wildcards; after --, even one that starts with - or /\n"
    "                         (as the desktop hands files over:\n"
    "                         --exact-names --browse /k -- FILES)\n"
    "  --browse               with one picture named, go on with the pictures after it in\n"
    "                         its folder, in the search's order, to the folder's end\n"
    "  --help, --version      this text, the version\n"
    "  --                     ends the host options: what follows goes to the viewer\n"
    "\n"
    "Quitting: q or Escape ends the run at a picture, a document page or a slideshow (but not\n"
    "while typing the copy destination); so do closing the window and Ctrl+C (status 130).\n"
    "In the terminal, Ctrl+\\ always ends the run, also with --dos-keys.\n"
    "In the window, the mouse wheel scrolls as Up and Down (with Shift, Left and Right);\n"
    "a window given another size shows the screen at the largest 4:3 that fits.\n"
    "At the copy question, ~ at the start of the answer is your home folder (~/keep); the\n"
    "window's title and, with block characters, the terminal's last row show the question.\n"
    "In a terminal, document pages are drawn as text.\n"
    "A file whose name starts with '-' or '/' is given as ./-x.pi.\n"
    "\n"
    "SCRIPT: characters type themselves; <Name> types Up Down Left Right Enter Esc Tab Space\n"
    "Backspace Home End PgUp PgDn Ins Del F1-F12 Pause, the keypad's KP0-KP9 KP. KP+ KP- KP*\n"
    "KP/ KPEnter, or a character's key, after Ctrl+ Alt+ Shift+ as held (<Shift+Tab>,\n"
    "<Alt+x>); <lt> types '<'.\n"
    "A headless run whose --keys script is used up at a wait ends with status 0.\n"
    "\n"
    "Exit status: 64 a bad host option; else the viewer's own error code (a run-time error);\n"
    "else 130, 143 or 129 when SIGINT (Ctrl+C), SIGTERM or SIGHUP ended the run; else 74 when\n"
    "a snapshot could not be written; else 1 when a line went to standard error (a name that\n"
    "matched nothing, a picture that failed to load); else 0.\n"
    "A run in a window or a terminal without /k that never waited for a key ends with a hint\n"
    "on standard error; it changes no status.\n";

// Serves only to pick the message when the '=' is left out: "needs a value" rather than "unknown
// option". A new option with a value needs an entry here and a line in HostOption. "terminal" is
// absent because its value may be left out.
constexpr std::string_view kValueOptions[] = {"keys",    "type-ahead", "snapshots", "snapshot", "memory",
                                              "console", "scale",      "line-rate", "delay"};

bool TakesValue(std::string_view name) {
  for (std::string_view o : kValueOptions)
    if (o == name) return true;
  return false;
}

// Both views point into the argument they were split from. has_value tells "--keys=" (a value,
// though empty) from "--keys" (none).
struct Option {
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};

// Cuts at the first '=', so a value may hold more of them: "--snapshot=a=b.png" gives the name
// "snapshot" and the value "a=b.png". The argument must start with the prefix, which is removed
// unchecked.
Option SplitOption(std::string_view argument) {
  argument.remove_prefix(kOptionPrefix.size());
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) return {argument, {}, false};
  return {argument.substr(0, equals), argument.substr(equals + 1), true};
}

// Takes decimal, or hex after 0x: "0x200" is 512. The number must fill the whole text, so "12k" is
// refused, and so is one too large for a long. A leading minus gets through, which leaves the
// range check to the callers.
std::optional<long> ParseCount(std::string_view text) {
  int base = 10;
  // A bare "0x" is too short for this test and stays decimal; reading then stops at the 'x' and
  // the text is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Seconds with an optional fraction ("2", "0.25", ".5"), to the microsecond: no sign, no
// exponent, nothing a locale would write differently.
std::optional<std::chrono::microseconds> ParseSeconds(std::string_view text) {
  constexpr int kFractionDigits = 6;
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // An empty part counts as digits, which lets "2." and ".5" through; the next line refuses the
  // text where both parts are empty. A second point lands in the fraction and fails here.
  auto digits = [](std::string_view part) { return part.find_first_not_of("0123456789") == std::string_view::npos; };
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // Nine whole digits and six of fraction keep the sum below 10^15, well inside a long long. A
  // longer fraction is refused, not rounded.
  if (!digits(whole) || !digits(fraction) || whole.size() > 9 || fraction.size() > kFractionDigits) return std::nullopt;
  long long micros = 0;
  for (char c : whole) micros = micros * 10 + (c - '0');
  // Runs six times whatever the fraction's length, with zeros for the digits not given: "0.25"
  // appends 2, 5, 0, 0, 0, 0 and makes 250000 microseconds.
  for (int i = 0; i < kFractionDigits; ++i)
    micros = micros * 10 + (i < static_cast<int>(fraction.size()) ? fraction[static_cast<std::size_t>(i)] - '0' : 0);
  return std::chrono::microseconds(micros);
}

// The DOS program takes every parameter that starts with '/' for an option, so an absolute host
// path would only ever give the usage text. One that holds a second '/' after its first name and
// is not an option string the program would take ("/k/c" is one), or whose folder exists, goes
// over with a drive in front: the file services read "Z:/dir/..." as that same absolute path,
// and the file loop, the document and the copy then work on it like on any DOS path. A lone
// "/name" stays an option.
bool IsOptionString(std::string_view argument) {
  // Only the scan's answer matters here; the settings it is given to work on are dropped.
  front::Settings scratch;
  return front::ScanOptionParameter(argument, scratch);
}

// Looks at the part before last_slash: for "/k/c" that is "/k". stat follows symbolic links, so a
// link to a folder counts as one.
bool FolderExists(std::string_view argument, std::size_t last_slash) {
  struct stat info {};
  const std::string directory(argument.substr(0, last_slash));
  return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "a.pi", "-k" and "/k" come back unchanged, while "/home/a.pi" becomes "Z:/home/a.pi" when the
// scan does not take it for options. NamesAPath relies on the "Z:" to recognise a path.
std::string DosFormOf(std::string_view argument) {
  if (!argument.starts_with('/')) return std::string(argument);
  const std::size_t second_slash = argument.find('/', 1);
  if (second_slash == std::string_view::npos) return std::string(argument);
  // The disk is asked only about text that would pass as options: "/k/c" stays an option string
  // unless a folder "/k" exists.
  if (IsOptionString(argument) && !FolderExists(argument, argument.rfind('/'))) return std::string(argument);
  return "Z:" + std::string(argument);
}

// Good for one command line: Parse moves the result out at its end.
class Parser {
 public:
  CommandLineResult Parse(const std::vector<std::string_view>& arguments) {
    bool options_ended = false;
    for (std::string_view argument : arguments) {
      // Only the first "--" is swallowed. A later one is an ordinary parameter, or a file name
      // with --exact-names.
      if (!options_ended && argument == kEndOfOptions) options_ended = true;
      else if (!options_ended && argument.starts_with(kOptionPrefix)) HostOption(argument);
      else if (options_ended && result_.line.options.exact_names) FileName(argument);
      else DosParameter(argument);
      // The first error, --help or --version settles the outcome and the rest goes unread: "--help
      // --bogus" shows the help, "--bogus --help" is an error.
      if (!result_.ok() || result_.line.action != CommandLine::Action::kRun) break;
    }
    return std::move(result_);
  }

 private:
  // An option string must have a Shift-JIS form; a path gets its DOS form when the run starts.
  void DosParameter(std::string_view argument) {
    std::optional<std::string> sjis = platform::sjis::FromUtf8(DosFormOf(argument));
    if (NamesAPath(argument)) {
      // The index is taken before the append, so it points at the entry added next. A path without
      // a Shift-JIS form is no error: an empty string holds its place, and the host's own bytes
      // are kept here.
      result_.line.host_paths.push_back({result_.line.dos_parameters.size(), std::string(argument)});
      result_.line.dos_parameters.push_back(sjis.value_or(std::string()));
      return;
    }
    if (!sjis) return Fail("the parameter '" + std::string(argument) + "' has no Shift-JIS form");
    result_.line.dos_parameters.push_back(std::move(*sjis));
  }

  // What a desktop hands over after "--" is a file's name, whatever it starts with: written as
  // the DOS program would take it for an option ("-x", "/k"), it would be one. The run gives it
  // the DOS form its machine finds for that host path, never the text as written.
  void FileName(std::string_view argument) {
    // As in DosParameter, the index comes first: with two parameters already there, 2 is stored
    // and the empty entry becomes number 2.
    result_.line.host_paths.push_back({result_.line.dos_parameters.size(), std::string(argument)});
    result_.line.dos_parameters.emplace_back();
  }

  // The order of the tests matters: flags, actions and --terminal deal with a missing or unwanted
  // value themselves, so they come before the check that demands one. When an option with a value
  // is repeated, the last one wins.
  void HostOption(std::string_view argument) {
    const Option o = SplitOption(argument);
    // Kept for the handlers that get only the value but name the option in their messages.
    argument_ = argument;
    HostOptions& h = result_.line.options;
    if (o.name == "headless") return Flag(o, h.headless);
    if (o.name == "fullscreen") return Flag(o, h.fullscreen);
    if (o.name == "dos-keys") return Flag(o, h.dos_keys);
    if (o.name == "exact-names") return Flag(o, h.exact_names);
    if (o.name == "browse") return Flag(o, h.browse);
    if (o.name == "help") return Action(o, CommandLine::Action::kHelp);
    if (o.name == "version") return Action(o, CommandLine::Action::kVersion);
    if (o.name == "terminal") return Terminal(o);
    if (!o.has_value) {
      if (TakesValue(o.name)) return Fail("the option " + std::string(argument) + " needs a value (" + std::string(argument) + "=...)");
      return Fail("unknown option " + std::string(argument) + " (see orv --help)");
    }
    if (o.name == "keys") return Script(o.value, h.keys);
    if (o.name == "type-ahead") return TypeAhead(o.value);
    if (o.name == "snapshots") return Path(o.value, h.snapshots_directory);
    if (o.name == "snapshot") return Path(o.value, h.snapshot_file);
    if (o.name == "memory") return Memory(o.value);
    if (o.name == "console") return Console(o.value);
    if (o.name == "scale") return Number(o.value, 1, kMaximumScale, h.scale);
    if (o.name == "line-rate") return LineRate(o.value);
    if (o.name == "delay") return Delay(o.value);
    Fail("unknown option " + std::string(argument) + " (see orv --help)");
  }

  // "--headless=" is refused as well, since the '=' alone makes has_value true. No form of a flag
  // turns it off again.
  void Flag(const Option& o, bool& flag) {
    if (o.has_value) return Fail("the option --" + std::string(o.name) + " takes no value");
    flag = true;
  }

  void Action(const Option& o, CommandLine::Action action) {
    if (o.has_value) return Fail("the option --" + std::string(o.name) + " takes no value");
    result_.line.action = action;
  }

  void Terminal(const Option& o) {
    // A bare --terminal stores kAuto, so an empty optional in HostOptions means that the option
    // was not given at all.
    const std::optional<TerminalProtocol> protocol = o.has_value ? TerminalProtocolNamed(o.value) : TerminalProtocol::kAuto;
    if (!protocol) return Fail("--terminal: give auto, kitty, sixel, iterm or symbols");
    result_.line.options.terminal = *protocol;
  }

  // The message starts with the argument up to its '=', "--keys" or "--type-ahead", so both
  // options can share this. A script that fails to parse leaves the target as it was.
  void Script(std::string_view value, KeyScript& into) {
    KeyScriptResult parsed = ParseKeyScript(value);
    if (!parsed.ok()) return Fail(std::string(argument_.substr(0, argument_.find('='))) + ": " + parsed.error);
    into = std::move(parsed.script);
  }

  // Any number of keys: those beyond the keyboard buffer's wait behind it, in order.
  void TypeAhead(std::string_view value) { Script(value, result_.line.options.type_ahead); }

  // An empty path is refused because HostOptions reads an empty string as "none": the option would
  // be accepted and do nothing.
  void Path(std::string_view value, std::string& into) {
    if (value.empty()) return Fail("the option " + std::string(argument_) + " needs a path");
    into = value;
  }

  void Memory(std::string_view value) {
    const std::optional<long> n = ParseCount(value);
    // Both ends are allowed. The check is made on the long, before the cast to u16 could cut a
    // larger number down to one that looks valid.
    if (!n || *n < platform::kMinimumWorkParagraphs || *n > platform::kDefaultWorkParagraphs)
      return Fail("--memory: give the work area in paragraphs, from " +
                  std::to_string(platform::kMinimumWorkParagraphs) + " to " +
                  std::to_string(platform::kDefaultWorkParagraphs));
    result_.line.options.memory = static_cast<u16>(*n);
  }

  void Console(std::string_view value) {
    platform::MirrorEncoding& e = result_.line.options.console;
    if (value == "utf8") e = platform::MirrorEncoding::kUtf8;
    else if (value == "sjis") e = platform::MirrorEncoding::kSjis;
    else if (value == "off") e = platform::MirrorEncoding::kOff;
    else Fail("--console: give utf8, sjis or off");
  }

  // Both bounds are included, and the target is written only on success. "--scale=17" is answered
  // with a range from 1 to 16; the 0 that means "fit" is the default and cannot be typed.
  void Number(std::string_view value, long low, long high, int& into) {
    const std::optional<long> n = ParseCount(value);
    if (!n || *n < low || *n > high)
      return Fail(std::string(argument_.substr(0, argument_.find('='))) + ": give a number from " +
                  std::to_string(low) + " to " + std::to_string(high));
    into = static_cast<int>(*n);
  }

  void LineRate(std::string_view value) {
    // Number needs a plain int, while line_rate is optional and must stay empty on failure. ok()
    // can stand for Number's success because Parse stops at the first error, so none is pending
    // here. A typed 0 is stored as a value and so overrides the display's default rate.
    int rate = 0;
    Number(value, 0, kMaximumLineRate, rate);
    if (result_.ok()) result_.line.options.line_rate = rate;
  }

  void Delay(std::string_view value) {
    const std::optional<std::chrono::microseconds> delay = ParseSeconds(value);
    // The limit is compared in microseconds: 86400 passes, 86400.000001 does not. Zero is a delay
    // too, as the session asks only whether a value is there.
    if (!delay || *delay > kMaximumDelay)
      return Fail("--delay: give the seconds to wait at each picture, from 0 to " +
                  std::to_string(kMaximumDelay.count()) + " (0.5 is half a second)");
    result_.line.options.delay = *delay;
  }

  // Keeps the first message. It must not be empty, since an empty error means success.
  void Fail(std::string message) {
    if (result_.ok()) result_.error = std::move(message);
  }

  // A view into the caller's argument, set anew by HostOption for each option.
  std::string_view argument_;
  CommandLineResult result_;
};

}  // namespace

// True for "a.pi" and "/home/a.pi", false for "-k", "/k" and an empty argument. For text starting
// with '/' the answer can depend on which folders exist at the time of the call.
bool NamesAPath(std::string_view argument) {
  const bool option_like = argument.starts_with('/') || argument.starts_with('-');
  return !argument.empty() && (!option_like || DosFormOf(argument).starts_with("Z:"));
}

// Check ok() before using the line: after an error it still holds whatever was accepted up to that
// point.
CommandLineResult ParseCommandLine(const std::vector<std::string_view>& arguments) {
  return Parser().Parse(arguments);
}

std::string_view HelpText() { return kHelp; }

}  // namespace orv::host
