#pragma once
// The version that the usage text shows.
#include <string_view>

namespace orv::front {

inline constexpr std::string_view kVersion = "0.1.0";

}  // namespace orv::front
