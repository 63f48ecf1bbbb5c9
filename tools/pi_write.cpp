// pi-write: a palette PNG of at most 16 colours in, a 16-colour Pi file out, written by
// liborvale-pi's encoder.
#include <orvale/pi.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pi_writer/pi_writer.h"
#include "platform/sjis.h"

namespace orv::tools {
namespace {

constexpr int kBadUsage = 2;
constexpr int kFailed = 1;
constexpr char kUsage[] =
    "usage: pi-write [--comment=TEXT] [--comment-sjis-file=FILE] [--position=X,Y] [--no-palette]\n"
    "                [--aspect=A,B] IN.png OUT.pi\n"
    "  IN.png: a palette PNG whose pixels use at most the first 16 palette entries\n"
    "  --comment=TEXT            the picture's comment, UTF-8 text written in Shift-JIS\n"
    "  --comment-sjis-file=FILE  the comment as the bytes of FILE (Shift-JIS)\n"
    "  --position=X,Y            where the picture wants to be shown (0-65535 each)\n"
    "  --no-palette              write no palette: the viewer shows its own 16 colours\n"
    "  --aspect=A,B              the two pixel aspect bytes (0-255 each)\n";

struct Options {
  std::optional<std::string> comment;  // Shift-JIS
  std::optional<std::pair<u16, u16>> position;
  bool no_palette = false;
  u8 aspect[2] = {0, 0};
  std::vector<std::string> files;
};

struct Failure {
  std::string message;
  int status;
};

std::optional<unsigned> ParseNumber(std::string_view text, unsigned max) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > max) return std::nullopt;
  return value;
}

std::optional<std::pair<unsigned, unsigned>> ParsePair(std::string_view text, unsigned max) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto a = ParseNumber(text.substr(0, comma), max);
  const auto b = ParseNumber(text.substr(comma + 1), max);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The decoder ends the comment at the first 1Ah and, when it does not show it, skips the
// header up to the first 00h: neither may stand inside a comment, which is at most as long as
// the library writes.
std::optional<Failure> CheckComment(const std::string& comment) {
  if (comment.find('\x1A') != std::string::npos) return Failure{"the comment holds the byte 1Ah", kFailed};
  if (comment.find('\0') != std::string::npos) return Failure{"the comment holds the byte 00h", kFailed};
  if (comment.size() > PI_MAX_COMMENT_SIZE)
    return Failure{"the comment is longer than " + std::to_string(PI_MAX_COMMENT_SIZE) + " bytes", kFailed};
  return std::nullopt;
}

int AppendBytes(void* user, const void* bytes, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), n);
  return 0;
}

// The file's bytes from liborvale-pi's encoder; what it says when it writes none.
std::optional<std::string> Encode(const PiPicture& picture, std::string& why) {
  pi_info info{};
  info.width = static_cast<uint32_t>(picture.width);
  info.height = static_cast<uint32_t>(picture.height);
  info.has_palette = picture.palette.has_value();
  if (picture.palette) std::memcpy(info.palette, picture.palette->data(), sizeof info.palette);
  info.has_position = picture.position.has_value();
  if (picture.position) std::tie(info.x, info.y) = *picture.position;
  info.aspect[0] = picture.aspect[0];
  info.aspect[1] = picture.aspect[1];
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
  auto value_of = [&](std::string_view name) -> std::optional<std::string_view> {
    if (arg.substr(0, name.size()) != name) return std::nullopt;
    return arg.substr(name.size());
  };
  if (options.comment && (value_of("--comment=") || value_of("--comment-sjis-file=")))
    return Failure{"give one comment only", kBadUsage};
  if (auto text = value_of("--comment=")) {
    options.comment = platform::sjis::FromUtf8(*text);
    if (!options.comment) return Failure{"the comment is not UTF-8 text that Shift-JIS can hold", kFailed};
  } else if (auto file = value_of("--comment-sjis-file=")) {
    options.comment = ReadWholeFile(std::string(*file));
    if (!options.comment) return Failure{std::string(*file) + ": cannot read the file", kFailed};
  } else if (auto position = value_of("--position=")) {
    const auto xy = ParsePair(*position, kPiMaxSide);
    if (!xy) return Failure{"--position takes X,Y with numbers from 0 to 65535", kBadUsage};
    options.position = std::pair{static_cast<u16>(xy->first), static_cast<u16>(xy->second)};
  } else if (auto aspect = value_of("--aspect=")) {
    const auto ab = ParsePair(*aspect, 0xFF);
    if (!ab) return Failure{"--aspect takes A,B with numbers from 0 to 255", kBadUsage};
    options.aspect[0] = static_cast<u8>(ab->first);
    options.aspect[1] = static_cast<u8>(ab->second);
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

std::optional<Failure> Convert(const Options& options) {
  PngReadResult png = ReadIndexedPng(options.files[0]);
  if (!png.error.empty()) return Failure{png.error, kFailed};
  PiPicture& picture = png.picture;
  if (options.comment) picture.comment = *options.comment;
  picture.position = options.position;
  if (options.no_palette) picture.palette.reset();
  picture.aspect[0] = options.aspect[0];
  picture.aspect[1] = options.aspect[1];
  if (const std::string why = CheckPicture(picture); !why.empty()) return Failure{options.files[0] + ": " + why, kFailed};
  std::string why;
  const std::optional<std::string> encoded = Encode(picture, why);
  if (!encoded) return Failure{options.files[0] + ": " + why, kFailed};
  const std::string& bytes = *encoded;
  std::ofstream out(options.files[1], std::ios::binary | std::ios::trunc);
  if (!out) return Failure{options.files[1] + ": cannot create the file", kFailed};
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Failure{options.files[1] + ": cannot write the file", kFailed};
  return std::nullopt;
}

// Messages repeat names and arguments, and libpng's text may name bytes of the file: none of it
// reaches the terminal as a control code (C0, DEL, or C1 written in UTF-8).
std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80;
    if (b < 0x20 || b == 0x7F || c1) {
      out.push_back('?');
      if (c1) ++i;
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

int Run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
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
