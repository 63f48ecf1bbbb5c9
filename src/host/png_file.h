#pragma once
// Snapshots of the emulated screen as PNG files: 640x480, 8-bit RGB.
#include <string>

#include "platform/types.h"

namespace orv::host {

// Writes a screen image, row after row of RGB triplets; false (and nothing left behind but a
// possibly partial file) when the file cannot be written.
bool WritePng(const std::string& path, const u8* rgb, int width, int height);

}  // namespace orv::host
