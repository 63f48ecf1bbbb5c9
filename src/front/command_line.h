#pragma once
// The command line read into the Settings: the option scan and the file pattern.
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "front/settings.h"

namespace orv::front {

// Option letters, matched without regard to case.
namespace option {
inline constexpr char kBrightness = 'v';
inline constexpr char kWaitForKey = 'k';
inline constexpr char kClear = 'c';
inline constexpr char kDocument = 'd';
inline constexpr char kLocation = 'l';
inline constexpr char kPlaneCopySize = 'c';  // after 'l'
inline constexpr char kDirectToVideo = 'v';  // after 'l'
inline constexpr char kSeparator = ',';      // between x and y of /l
inline constexpr i16 kDefaultBrightness = 50;  // /v and /k without a usable number
}  // namespace option

// How the non-option parameters name files.
struct PatternRules {
  // Every parameter is an exact file name: no extension rule, no wildcards (the names a desktop
  // hands over are files, found by their content and named anyhow).
  bool exact_names = false;
  // Whether a parameter names a folder; such a parameter is searched as that folder's '*'.
  // Tested before the extension rule, so that "pics.2024" stays a folder.
  std::function<bool(std::string_view)> is_folder;
};

// The rules of the machine the program runs on: its exact names, and a parameter without
// wildcards that names a folder by the file services' own rules.
PatternRules MachinePatternRules(const platform::Machine& pc);

// The Settings that these DOS parameters give, each pattern's extension made ".pi"; nothing
// when the command line cannot be used and the usage text is due. WorkArea and WorkParagraphs
// are left for the entry to fill in.
std::optional<Settings> ReadCommandLine(std::span<const std::string_view> parameters,
                                        const PatternRules& rules = {});

// Whether a parameter is options ('-' or '/' and letters) rather than a file pattern.
bool IsOptionParameter(std::string_view parameter);

// One option parameter ('-' or '/' and its letters) scanned into the Settings; false when it
// calls for the usage text.
bool ScanOptionParameter(std::string_view parameter, Settings& settings);

}  // namespace orv::front
