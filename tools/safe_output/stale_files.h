#pragma once
// The aside files that a run killed outright (or a machine that went down) left behind: a file
// of the pattern whose lock no writer holds is one of them.
#include <string>
#include <string_view>

namespace orv::safe_output {

// Removes them from `folder`; how many went. A folder that cannot be read has none.
int RemoveStaleFiles(const std::string& folder, std::string_view prefix);

// "removed 2 temporary files that an earlier run left".
std::string StaleFilesRemoved(int count);

}  // namespace orv::safe_output
