#pragma once
// Snapshots of the emulated screen as PNG files: 640x480, 8-bit RGB.
#include <optional>
#include <string>

#include "platform/types.h"

namespace orv::host {

// Writes a screen image, row after row of RGB triplets, to the named path itself (created, or
// an existing regular file truncated). Gives why it could not, in our own words: a path that
// exists and is no regular file (a device, a FIFO, a folder) is refused and left as it is.
std::optional<std::string> WritePng(const std::string& path, const u8* rgb, int width, int height);

}  // namespace orv::host
