#pragma once
// Palette PNG files of at most 16 colours: what pi-write takes in, and a way to look at a picture.
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "pi_writer/pi_picture.h"

namespace orv::tools {

// What the PNG says about the picture beside its pixels, as pi2png writes it.
struct PngFacts {
  std::optional<std::string> comment;           // UTF-8, from the first tEXt, zTXt or iTXt "Comment"
  std::optional<std::pair<u16, u16>> position;  // oFFs in pixels, when both fit a Pi header (signed or not)
  std::optional<std::array<u8, 2>> aspect;      // pHYs in no unit, when both fit the aspect bytes
};

struct PngReadResult {
  PiPicture picture;  // pixels and palette (the PNG's 8-bit red, green, blue); no comment
  std::string error;  // "" when the file was read
  PngFacts facts;
};

// A palette PNG whose pixels use only the first 16 palette entries (a palette may list more).
PngReadResult ReadIndexedPng(const std::string& path);

// Writes the picture as a 4-bit palette PNG; a palette-less picture takes the colours
// the viewer gives one.
// Gives "" or why it could not.
std::string WriteIndexedPng(const std::string& path, const PiPicture& picture);

}  // namespace orv::tools
