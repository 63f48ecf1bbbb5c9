#include "front/command_line.h"

#include "front/file_names.h"
#include "pi/work_area.h"

namespace orv::front {
namespace {

constexpr char kSwitchSlash = '/';
constexpr char kSwitchDash = '-';
constexpr u32 kNumber16 = 0x10000;  // numbers are kept in 16 bits as they are read
constexpr int kLoadFlagsNumberShift = 8;  // /lc's number goes into the high byte

}  // namespace

bool IsOptionParameter(std::string_view parameter) {
  return !parameter.empty() && (parameter[0] == kSwitchSlash || parameter[0] == kSwitchDash);
}

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The scan of one option parameter. The cursor is a byte index; every letter's action leaves it
// on the last byte that belongs to the letter, and the scan then steps one further. A number
// leaves it one past its digits, so the byte right after a number is skipped unseen.
class OptionScan {
 public:
  OptionScan(std::string_view parameter, Settings& settings) : p_(parameter), s_(settings) {}

  bool Run() {
    for (cursor_ = 1; cursor_ < p_.size(); ++cursor_) {
      if (!Letter()) return false;
    }
    return true;
  }

 private:
  bool Letter() {
    switch (Lower(p_[cursor_])) {
      case option::kBrightness:
        s_.Brightness = NumberOrDefault();
        return true;
      case option::kWaitForKey:
        s_.EndBrightness = NumberOrDefault();
        s_.ViewFlags |= view_flag::kWaitForKey;
        return true;
      case option::kClear:
        s_.ViewFlags |= view_flag::kClear;
        return true;
      case option::kDocument:
        s_.ViewFlags |= view_flag::kDocument;
        return true;
      case option::kLocation:
        return Location();
      default:
        return false;
    }
  }

  // /l alone, /lc[n], /lv, or /lx,y.
  bool Location() {
    if (cursor_ + 1 >= p_.size()) return true;
    ++cursor_;
    switch (Lower(p_[cursor_])) {
      case option::kPlaneCopySize: {
        const i16 n = ParseNumber();
        s_.LoadFlags = static_cast<u16>(static_cast<u16>(n) << kLoadFlagsNumberShift | s_.LoadFlags |
                                        pi::load_flag::kPlaneCopySize);
        return true;
      }
      case option::kDirectToVideo:
        s_.LoadFlags |= pi::load_flag::kDirectToVideo;
        return true;
      default: {
        --cursor_;
        const std::optional<i16> x = ParseNumberBeforeComma();
        if (!x) return false;
        s_.PosX = *x;
        s_.PosY = ParseNumber();
        return s_.PosY >= 0;
      }
    }
  }

  i16 NumberOrDefault() {
    const i16 n = ParseNumber();
    return n < 0 ? option::kDefaultBrightness : n;
  }

  // The decimal digits after the cursor, kept in 16 bits as they come; -1 when there are none.
  i16 ParseNumber() {
    ++cursor_;
    const std::size_t start = cursor_;
    u32 value = 0;
    for (; cursor_ < p_.size() && IsDigit(p_[cursor_]); ++cursor_) {
      value = (value * 10 + static_cast<u32>(p_[cursor_] - '0')) % kNumber16;
    }
    if (cursor_ == start) return -1;
    return static_cast<i16>(static_cast<u16>(value));
  }

  // ParseNumber, which must read a digit and stop on the ','; the cursor stays on the ',' for
  // the next ParseNumber to step over.
  std::optional<i16> ParseNumberBeforeComma() {
    const std::size_t start = cursor_ + 1;
    const i16 n = ParseNumber();
    if (cursor_ == start || cursor_ >= p_.size() || p_[cursor_] != option::kSeparator) return std::nullopt;
    return n;
  }

  std::string_view p_;
  Settings& s_;
  std::size_t cursor_ = 1;
};

}  // namespace

bool ScanOptionParameter(std::string_view parameter, Settings& settings) {
  return OptionScan(parameter, settings).Run();
}

namespace {

// A folder comes first; an exact name is the parameter itself; a pattern gets its ".pi". One
// too long for a path with its ".pi" keeps it beyond a path's length, so that it matches
// nothing: cut, it would be another pattern.
FilePattern PatternFor(std::string_view parameter, const PatternRules& rules) {
  if (rules.is_folder && rules.is_folder(parameter)) {
    if (const std::optional<PathString> folder = FolderPattern(parameter))
      if (const std::optional<PathString> pattern = PatternWithExtension(*folder)) return {std::string(pattern->View())};
  }
  if (rules.exact_names) return {std::string(parameter), true};
  if (const std::optional<PathString> pattern = PatternWithExtension(parameter)) return {std::string(pattern->View())};
  return {std::string(parameter) + std::string(kImageExtension)};
}

}  // namespace

PatternRules MachinePatternRules(const platform::Machine& pc) {
  // Asked of the file services without listing the folder.
  return {pc.ExactNames(), [&pc](std::string_view p) { return !HasWildcard(p) && pc.dos.IsFolder(p); }};
}

std::optional<Settings> ReadCommandLine(std::span<const std::string_view> parameters, const PatternRules& rules) {
  if (parameters.empty()) return std::nullopt;
  Settings settings;
  for (std::string_view parameter : parameters) {
    if (!IsOptionParameter(parameter)) {
      settings.Patterns.push_back(PatternFor(parameter, rules));
    } else if (!ScanOptionParameter(parameter, settings)) {
      return std::nullopt;
    }
  }
  if (settings.Patterns.empty()) return std::nullopt;
  return settings;
}

}  // namespace orv::front
