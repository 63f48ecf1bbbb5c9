// pi-write: a palette PNG of at most 16 colours in, a 16-colour Pi file out, written by
// liborvale-pi's encoder.
#include <fcntl.h>
#include <orvale/pi.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pi_writer/indexed_png.h"
#include "pi_writer/pi_writer.h"
#include "platform/host_path.h"
#include "platform/sjis.h"
#include "safe_output/aside_file.h"
#include "safe_output/output_target.h"
#include "safe_output/stale_files.h"

namespace orv::tools {
namespace {

// Exit statuses: 2 when the command line itself is wrong, 1 when the arguments were understood but
// a file, comment or picture could not be used.
constexpr int kBadUsage = 2;
constexpr int kFailed = 1;
constexpr char kVersionLine[] = "pi-write (Orvale) " ORV_VERSION "\n";
// The aside files of pi-write: a later run knows them by this.
constexpr std::string_view kTemporaryPrefix = ".pi-write-";
constexpr char kUsage[] =
    "usage: pi-write [--comment=TEXT | --comment-sjis-file=FILE | --no-comment] [--drop-unmappable]\n"
    "                [--position=X,Y | --no-position] [--aspect=A,B | --no-aspect] [--no-palette]\n"
    "                IN.png OUT.pi\n"
    "       pi-write --help | --version\n"
    "  IN.png: a palette PNG whose pixels use at most the first 16 palette entries; its Comment\n"
    "  text, oFFs position and pHYs aspect (as pi2png writes them) go into OUT.pi unless an\n"
    "  option below says otherwise\n"
    "  --comment=TEXT            the picture's comment, UTF-8 text written in Shift-JIS\n"
    "  --comment-sjis-file=FILE  the comment as the bytes of FILE (Shift-JIS)\n"
    "  --no-comment              write no comment\n"
    "  --drop-unmappable         leave out the PNG comment's characters Shift-JIS cannot hold\n"
    "  --position=X,Y            where the picture wants to be shown (0-65535 each)\n"
    "  --no-position             write no position\n"
    "  --aspect=A,B              the two pixel aspect bytes (0-255 each)\n"
    "  --no-aspect               write the aspect bytes as 0,0 (square pixels)\n"
    "  --no-palette              write no palette: the viewer shows its own 16 colours\n"
    "OUT.pi is written beside itself under a temporary name and put in place when whole.\n";

// Each header field the options name; one they leave alone comes from the PNG.
struct Options {
  std::optional<std::string> comment;  // Shift-JIS; "" for none
  // Concerns the PNG's comment alone; text given with --comment still fails on a character
  // Shift-JIS cannot hold.
  bool drop_unmappable = false;
  // Two layers: no outer value leaves the PNG's position alone, an outer value with nothing inside
  // writes none, and a full one gives the coordinates.
  std::optional<std::optional<std::pair<u16, u16>>> position;
  std::optional<std::array<u8, 2>> aspect;
  bool no_palette = false;
  std::vector<std::string> files;
};

// What ends the run: the message for standard error and the exit status that Run returns.
// Functions that return an optional of it mean success by an empty one.
struct Failure {
  std::string message;
  int status;
};

// Takes the whole text or nothing: a sign, a space, a trailing letter as in `12x`, an empty string
// and a value above `max` or too big for unsigned are all refused.
std::optional<unsigned> ParseNumber(std::string_view text, unsigned max) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > max) return std::nullopt;
  return value;
}

// Splits at the first comma, so `1,2,3` leaves `2,3` for the second number, which ParseNumber
// refuses.
std::optional<std::pair<unsigned, unsigned>> ParsePair(std::string_view text, unsigned max) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto a = ParseNumber(text.substr(0, comma), max);
  const auto b = ParseNumber(text.substr(comma + 1), max);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

// The bytes of a file, or the system's reason why not.
struct WholeFile {
  std::string bytes;
  int error = 0;
};

WholeFile ReadWholeFile(const std::string& path) {
  WholeFile file;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {{}, errno};
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // errno is saved before close can change it. Bytes read before the failure stay in the result,
    // so callers look at `error` first.
    if (n < 0) file.error = errno;
    if (n <= 0) break;
    file.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return file;
}

// The decoder ends the comment at the first 1Ah and, when it does not show it, skips the
// header up to the first 00h: neither may stand inside a comment, which is at most as long as
// the library writes.
std::optional<Failure> CheckComment(const std::string& comment) {
  // A search byte by byte is enough for Shift-JIS, whose second bytes start at 40h and so cannot
  // be mistaken for either of these.
  if (comment.find('\x1A') != std::string::npos) return Failure{"the comment holds the byte 1Ah", kFailed};
  if (comment.find('\0') != std::string::npos) return Failure{"the comment holds the byte 00h", kFailed};
  if (comment.size() > PI_MAX_COMMENT_SIZE)
    return Failure{"the comment is longer than " + std::to_string(PI_MAX_COMMENT_SIZE) + " bytes", kFailed};
  return std::nullopt;
}

// The encoder's sink: `user` is the string in Encode that gathers the file, so nothing touches the
// disk until encoding has succeeded.
int AppendBytes(void* user, const void* bytes, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), n);
  return 0;
}

// The file's bytes from liborvale-pi's encoder; what it says when it writes none.
std::optional<std::string> Encode(const PiPicture& picture, std::string& why) {
  // Zeroed first, so that a picture without palette or position leaves those fields at 0 with its
  // has_ flag false.
  pi_info info{};
  info.width = static_cast<uint32_t>(picture.width);
  info.height = static_cast<uint32_t>(picture.height);
  info.has_palette = picture.palette.has_value();
  if (picture.palette) std::memcpy(info.palette, picture.palette->data(), sizeof info.palette);
  info.has_position = picture.position.has_value();
  if (picture.position) std::tie(info.x, info.y) = *picture.position;
  info.aspect[0] = picture.aspect[0];
  info.aspect[1] = picture.aspect[1];
  // Points into the picture's own string without copying it, so the picture must stay unchanged
  // until pi_encode returns.
  info.comment = reinterpret_cast<const uint8_t*>(picture.comment.data());
  info.comment_size = picture.comment.size();
  std::string bytes;
  const pi_status status = pi_encode(picture.pixels.data(), info.width, &info, &AppendBytes, &bytes);
  if (status == PI_OK) return bytes;
  why = pi_status_text(status);
  if (status == PI_TOO_LARGE) why += " (the picture is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + ")";
  return std::nullopt;
}

std::optional<Failure> TakeOption(std::string_view arg, Options& options) {
  // Gives what follows `name` when the argument starts with it. An empty rest is still a value:
  // `--position=` is taken as that option and then refused by ParsePair.
  auto value_of = [&](std::string_view name) -> std::optional<std::string_view> {
    if (arg.substr(0, name.size()) != name) return std::nullopt;
    return arg.substr(name.size());
  };
  // A second comment option is refused before its value is looked at, even a repeated
  // --no-comment. For the other options the last one given wins, so --no-position after
  // --position=1,2 writes none.
  if (options.comment && (value_of("--comment=") || value_of("--comment-sjis-file=") || arg == "--no-comment"))
    return Failure{"give one comment only", kBadUsage};
  if (auto text = value_of("--comment=")) {
    options.comment = platform::sjis::FromUtf8(*text);
    if (!options.comment) return Failure{"the comment is not UTF-8 text that Shift-JIS can hold", kFailed};
  } else if (auto file = value_of("--comment-sjis-file=")) {
    const WholeFile read = ReadWholeFile(std::string(*file));
    if (read.error) return Failure{std::string(*file) + ": cannot read the file: " + std::strerror(read.error), kFailed};
    // These bytes are taken as they are; ParseArguments checks them for 1Ah, 00h and length once
    // every argument is read.
    options.comment = read.bytes;
  } else if (auto position = value_of("--position=")) {
    const auto xy = ParsePair(*position, kPiMaxSide);
    if (!xy) return Failure{"--position takes X,Y with numbers from 0 to 65535", kBadUsage};
    options.position = std::pair{static_cast<u16>(xy->first), static_cast<u16>(xy->second)};
  } else if (auto aspect = value_of("--aspect=")) {
    const auto ab = ParsePair(*aspect, 0xFF);
    if (!ab) return Failure{"--aspect takes A,B with numbers from 0 to 255", kBadUsage};
    options.aspect = std::array<u8, 2>{static_cast<u8>(ab->first), static_cast<u8>(ab->second)};
  } else if (arg == "--no-comment") {
    options.comment = std::string();
  } else if (arg == "--drop-unmappable") {
    options.drop_unmappable = true;
  } else if (arg == "--no-position") {
    // An empty inner optional makes the outer one full, which is what overrides the PNG's
    // position; std::nullopt would empty the outer one and let the PNG's through.
    options.position = std::optional<std::pair<u16, u16>>();
  } else if (arg == "--no-aspect") {
    options.aspect = std::array<u8, 2>{0, 0};
  } else if (arg == "--no-palette") {
    options.no_palette = true;
  } else {
    return Failure{"unknown option " + std::string(arg), kBadUsage};
  }
  return std::nullopt;
}

std::optional<Failure> ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Only arguments of more than two characters starting with `--` are options; `--` alone and
    // `-x` count as file names. Options may stand before, between or after the files.
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      if (auto failure = TakeOption(arg, options)) return failure;
    } else {
      options.files.emplace_back(arg);
    }
  }
  if (options.files.size() != 2) return Failure{"give one PNG file and one Pi file (--help for more)", kBadUsage};
  if (options.comment) return CheckComment(*options.comment);
  return std::nullopt;
}

// "U+XXXX" for one whole UTF-8 sequence.
std::string CodePoint(std::string_view character) {
  // Masks for the lead byte, by sequence length 1 to 4; index 0 is a filler, as `character` must
  // not be empty.
  constexpr u8 kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  constexpr u8 kFollowBits = 0x3F;
  // The lead byte gives the top bits and each following byte adds six: E2 82 AC gives 2, then 130,
  // then 8,364, printed as U+20AC.
  u32 value = static_cast<u8>(character[0]) & kLeadBits[character.size()];
  for (std::size_t i = 1; i < character.size(); ++i) value = value << 6 | (static_cast<u8>(character[i]) & kFollowBits);
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(value));
  return text;
}

// The PNG's comment in Shift-JIS, a character at a time so that the one it cannot hold is named
// (U+FFFD is what pi2png shows for bytes that were no character).
std::optional<std::string> CommentFromPng(std::string_view utf8, bool drop_unmappable, std::optional<Failure>& failure) {
  std::string sjis;
  // `at` counts bytes and `number` characters, for the message: after `ab` the next one is
  // character 3. A byte that is no UTF-8 counts as one.
  for (std::size_t at = 0, number = 1; at < utf8.size(); ++number) {
    const std::size_t length = platform::sjis::Utf8SequenceLength(static_cast<u8>(utf8[at]));
    // A length of 0 marks a byte that starts no sequence; taking one byte then keeps the loop
    // moving. substr stops at the end of the text, so a sequence cut short cannot read past it.
    const std::string_view character = utf8.substr(at, std::max<std::size_t>(length, 1));
    at += character.size();
    if (const auto converted = length ? platform::sjis::FromUtf8(character) : std::nullopt) {
      sjis += *converted;
    } else if (!drop_unmappable) {
      const std::string what = length ? CodePoint(character) : "a byte that is no UTF-8";
      failure = Failure{"the PNG's comment holds " + what + " at character " + std::to_string(number) +
                            ", which Shift-JIS has no form for (--drop-unmappable leaves it out, --no-comment writes none)",
                        kFailed};
      return std::nullopt;
    }
  }
  return sjis;
}

// The header fields: each from its option, else from what the PNG says.
std::optional<Failure> TakeFacts(const Options& options, const PngFacts& facts, PiPicture& picture) {
  // An option given, even an empty one, beats the PNG; with neither, the picture's comment stays
  // as it was.
  if (options.comment) {
    picture.comment = *options.comment;
  } else if (facts.comment) {
    std::optional<Failure> failure;
    const auto sjis = CommentFromPng(*facts.comment, options.drop_unmappable, failure);
    if (!sjis) return failure;
    picture.comment = *sjis;
  }
  picture.position = options.position ? *options.position : facts.position;
  const std::array<u8, 2> aspect = options.aspect ? *options.aspect : facts.aspect.value_or(std::array<u8, 2>{0, 0});
  picture.aspect[0] = aspect[0];
  picture.aspect[1] = aspect[1];
  if (options.no_palette) picture.palette.reset();
  // A comment from an option has been through CheckComment in ParseArguments; one from the PNG is
  // checked here, after conversion, since the limit counts Shift-JIS bytes.
  return options.comment ? std::nullopt : CheckComment(picture.comment);
}

// Messages repeat names and arguments, and libpng's text may name bytes of the file: none of it
// reaches the terminal as a control code.
std::string Printable(std::string_view text) { return platform::host_path::Printable(text); }

// Aside and into place when whole: OUT stays as it was on any failure. A node that is no regular
// file is refused before anything is opened (a FIFO would hold the run for ever).
std::optional<Failure> Write(const std::string& input, const std::string& output, const std::string& bytes) {
  const auto cannot = [&](std::string_view step, const safe_output::OutputError& error) {
    return Failure{std::string(step) + " " + output + ": " + error.Reason(), kFailed};
  };
  const safe_output::Target target = safe_output::Inspect(output);
  if (const auto refusal = safe_output::Refusal(target)) return cannot("cannot create", {0, *refusal});
  const safe_output::Target source = safe_output::Inspect(input);
  // The input was read before this, but putting OUT in place would still replace it, so one file
  // given as both is refused. The ids are compared, not the two paths.
  if (target.kind == safe_output::Kind::kRegular && source.kind == safe_output::Kind::kRegular && target.id == source.id)
    return cannot("cannot create", {0, "it is the input file"});
  const std::string folder = safe_output::FolderOf(output);
  // Done before this run makes its own aside file, which carries the same prefix.
  if (const int removed = safe_output::RemoveStaleFiles(folder, kTemporaryPrefix))
    std::fprintf(stderr, "pi-write: %s: %s\n", Printable(folder).c_str(), safe_output::StaleFilesRemoved(removed).c_str());
  safe_output::AsideFile aside(output, kTemporaryPrefix, safe_output::NewFileMode(), safe_output::OverWhat(target));
  if (aside.Error()) return cannot("cannot create", *aside.Error());
  if (const auto error = aside.Write(bytes)) return cannot("cannot write", *error);
  if (const auto error = aside.Commit(true)) return cannot("cannot write", *error);
  return std::nullopt;
}

// Runs the stages in order: read the PNG, settle the header fields, check, encode in memory,
// write. The output path is not touched until all the others have succeeded.
std::optional<Failure> Convert(const Options& options) {
  PngReadResult png = ReadIndexedPng(options.files[0]);
  if (!png.error.empty()) return Failure{png.error, kFailed};
  PiPicture& picture = png.picture;
  if (auto failure = TakeFacts(options, png.facts, picture)) return failure;
  if (const std::string why = CheckPicture(picture); !why.empty()) return Failure{options.files[0] + ": " + why, kFailed};
  std::string why;
  const std::optional<std::string> encoded = Encode(picture, why);
  if (!encoded) return Failure{options.files[0] + ": " + why, kFailed};
  return Write(options.files[0], options.files[1], *encoded);
}

int Run(int argc, char** argv) {
  // Looked for before anything is parsed, so --help or --version works amid arguments that would
  // otherwise be refused; whichever stands first is answered.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::string_view(argv[i]) == "--version") {
      std::fputs(kVersionLine, stdout);
      return 0;
    }
  }
  // Called before Convert, so the handling is in place by the time Write creates an aside file.
  safe_output::RemoveAsideFilesOnEndingSignals();
  Options options;
  std::optional<Failure> failure = ParseArguments(argc, argv, options);
  if (!failure) failure = Convert(options);
  if (!failure) return 0;
  std::fprintf(stderr, "pi-write: %s\n", Printable(failure->message).c_str());
  return failure->status;
}

}  // namespace
}  // namespace orv::tools

int main(int argc, char** argv) { return orv::tools::Run(argc, argv); }
