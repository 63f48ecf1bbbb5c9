#pragma once
// The version that the usage text shows.
#include <string_view>

namespace orv::front {

// The one version of the program is the build's (the project version in CMakeLists.txt).
inline constexpr std::string_view kVersion = ORV_VERSION;

}  // namespace orv::front
