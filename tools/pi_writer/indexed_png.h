#pragma once
// Palette PNG files of at most 16 colours: what pi-write takes in, and a way to look at a picture.
#include <string>

#include "pi_writer/pi_picture.h"

namespace orv::tools {

struct PngReadResult {
  PiPicture picture;  // pixels and palette (the PNG's 8-bit red, green, blue); no comment
  std::string error;  // "" when the file was read
};

// A palette PNG whose pixels use only the first 16 palette entries (a palette may list more).
PngReadResult ReadIndexedPng(const std::string& path);

// Writes the picture as a 4-bit palette PNG; a palette-less picture takes the colours
// the viewer gives one.
// Gives "" or why it could not.
std::string WriteIndexedPng(const std::string& path, const PiPicture& picture);

}  // namespace orv::tools
