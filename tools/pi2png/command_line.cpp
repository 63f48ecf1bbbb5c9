/*
 * Turns the words after the program's name into a CommandLine: what to do, with which settings, or
 * the one message that says why not. A single pass stores each option as it is met and gathers the
 * other words as inputs, in order. Rules that involve several options wait until the pass is over,
 * so options and inputs may come in any order.
 */
#include "pi2png/command_line.h"

#include <charconv>

#include "pi2png/thumbnail.h"

namespace orv::pi2png {

const char kUsage[] =
    "Usage: pi2png [OPTIONS] INPUT...            each INPUT a .pi file, a folder or an archive\n"
    "       pi2png [OPTIONS] -o OUT.png FILE.pi  one picture to a named PNG\n"
    "       pi2png --thumbnail=SIZE IN OUT       a thumbnail, for file managers\n"
    "Converts Pi pictures to indexed PNG files at their own size, beside each picture.\n"
    "An archive (.lzh, .zip, tar, 7z, .cab) is a folder: cg.lzh gives cg/NAME.png, its\n"
    "folders repeated below; a path into one (cg.lzh/a.pi) is a picture.\n"
    "\n"
    "  -r                  also the pictures in the folders of each folder, and in archives\n"
    "  -d DIR              write the PNG files under DIR (with -r, the folder tree too)\n"
    "  -o FILE             the PNG file of the one picture (-: standard output)\n"
    "  -f                  replace PNG files that exist (otherwise they are skipped)\n"
    "  -j N                convert N pictures at a time (default: the number of cores)\n"
    "  -q                  no progress line\n"
    "  --palette=stored    the palette bytes as the file stores them\n"
    "  --palette=screen    the colours the viewer's screen shows\n"
    "                      (default: the file's, a 4-bit palette widened to 8 bits)\n"
    "  --square            square pixels: a picture for a 2:1 screen made twice as tall\n"
    "  --thumbnail=SIZE    an RGB PNG whose longer side is at most SIZE (1 to 1024)\n"
    "  --help, --version   this text, the version\n"
    "\n"
    "Exit status: 0 when every picture converted, 1 when any failed, 2 for a bad command line.\n";

namespace {

// The usage text and the error message in LongOption spell this limit out, so the three change
// together.
constexpr int kMaxThumbnail = 1024;

// The whole text must be a decimal number that fits an int: "12x" stops before the x, and empty or
// overflowing text sets an error, so each gives nothing. A minus sign is accepted, so callers
// check the range themselves.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Serves one Parse call, and keeps a reference to the arguments, which must outlive it.
class Parser {
 public:
  Parser(const std::vector<std::string>& arguments, int default_jobs) : args_(arguments) {
    line_.batch.jobs = default_jobs;
  }

  CommandLine Parse() {
    bool options_end = false;
    // The position is a member because ShortOptions moves it on when an option's value is the next
    // word.
    for (i_ = 0; i_ < args_.size() && line_.action != CommandLine::Action::kUsageError; ++i_) {
      const std::string& arg = args_[i_];
      // A lone "-" is too short to be an option and counts as an input, as does every word after
      // "--".
      if (options_end || arg.size() < 2 || arg[0] != '-') {
        line_.batch.inputs.push_back(arg);
      } else if (arg == "--") {
        options_end = true;
      } else if (arg.starts_with("--")) {
        LongOption(arg);
      } else {
        ShortOptions(arg);
      }
    }
    // Help and version skip the check, so "--help" works without any input.
    if (line_.action == CommandLine::Action::kConvert || line_.action == CommandLine::Action::kThumbnail) Check();
    return line_;
  }

 private:
  // The first failure keeps its message, and it overrides a --help or --version met before it.
  void Fail(std::string why) {
    if (line_.action == CommandLine::Action::kUsageError) return;
    line_.action = CommandLine::Action::kUsageError;
    line_.error = std::move(why);
  }

  void LongOption(const std::string& arg) {
    if (arg == "--help") {
      line_.action = CommandLine::Action::kHelp;
    } else if (arg == "--version") {
      // Help wins over version in whichever order the two are given.
      if (line_.action != CommandLine::Action::kHelp) line_.action = CommandLine::Action::kVersion;
    } else if (arg == "--square") {
      line_.batch.png.square = true;
    } else if (arg == "--palette=stored") {
      line_.batch.png.palette = PaletteValues::kStored;
    } else if (arg == "--palette=screen") {
      line_.batch.png.palette = PaletteValues::kScreen;
    } else if (arg == "--palette=file") {
      line_.batch.png.palette = PaletteValues::kFile;
    } else if (arg.starts_with("--thumbnail=")) {
      // 12 is the length of "--thumbnail=".
      const auto size = Number(std::string_view(arg).substr(12));
      if (!size || *size < 1 || *size > kMaxThumbnail) return Fail("--thumbnail takes a size from 1 to 1024");
      // Only noted here: Check sets the action, so a --help in the same command line still wins.
      thumbnail_ = true;
      line_.thumbnail_size = *size;
    } else {
      Fail("unknown option " + arg);
    }
  }

  // Letters may stand together (-rf); a letter that takes a value takes the rest of the word or
  // the next word.
  void ShortOptions(const std::string& arg) {
    // "-rj4" sets recursive, then j takes "4"; "-dr" names a folder "r".
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char letter = arg[k];
      if (letter == 'r') { line_.batch.recursive = true; continue; }
      if (letter == 'f') { line_.batch.force = true; continue; }
      if (letter == 'q') { line_.batch.quiet = true; continue; }
      if (letter != 'd' && letter != 'o' && letter != 'j') return Fail(std::string("unknown option -") + letter);
      std::string value = arg.substr(k + 1);
      if (value.empty()) {
        if (i_ + 1 >= args_.size()) return Fail(std::string("-") + letter + " needs a value");
        // Stepping past the word keeps Parse from reading it again as an input. It is taken even
        // when it starts with a dash, which lets "-o -" mean standard output.
        value = args_[++i_];
      }
      if (letter == 'd') line_.batch.folder = value;
      if (letter == 'o') line_.batch.output = value;
      if (letter == 'j') {
        const auto jobs = Number(value);
        // No upper limit here: RunBatch caps the threads by kMaxThreads and by the number of
        // pictures.
        if (!jobs || *jobs < 1) return Fail("-j takes a number of 1 or more");
        line_.batch.jobs = *jobs;
      }
      return;
    }
  }

  void Check() {
    if (thumbnail_) {
      // The output of a thumbnail is the second plain word, so it arrives in inputs too.
      if (line_.batch.inputs.size() != 2) return Fail("--thumbnail takes an input and an output");
      line_.action = CommandLine::Action::kThumbnail;
      return;
    }
    if (line_.batch.inputs.empty()) return Fail("no input");
    if (line_.batch.output && line_.batch.inputs.size() != 1) return Fail("-o takes one input");
    if (line_.batch.output && line_.batch.folder) return Fail("-o and -d do not go together");
  }

  const std::vector<std::string>& args_;
  std::size_t i_ = 0;
  CommandLine line_;
  bool thumbnail_ = false;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, int default_jobs) {
  return Parser(arguments, default_jobs).Parse();
}

}  // namespace orv::pi2png
