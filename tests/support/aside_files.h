#pragma once
// The aside files of pi2png and pi-write as a test sees them: named ones in the output's folder,
// or unnamed ones that only the writing process holds.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

// Whether `pid` is writing an aside file in `folder` now: a name of `prefix` there, or an unnamed
// file of that folder that it holds open.
bool WritingAside(pid_t pid, const std::filesystem::path& folder, std::string_view prefix);

// For the child of a fork, before it runs the program: its file systems make no unnamed files,
// as FAT does, so that it writes named aside files.
void WithoutUnnamedFiles();

// The words that, put before a command run through /usr/bin/env, preload `library` (one of the
// test libraries that play a file system's part) into the program.
std::vector<std::string> Preloaded(const char* library);

}  // namespace orv::test
