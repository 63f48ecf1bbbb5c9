#pragma once
// Our own Pi writer: a picture of colour numbers in, the bytes of a 16-colour Pi file out. The
// tests build their fixtures with it, the samples are made with it and pi-write wraps it.
#include <string>

#include "pi_writer/indexed_png.h"
#include "pi_writer/pi_picture.h"

namespace orv::tools {

// Why this picture cannot be written as a Pi file, or "" when it can.
std::string CheckPicture(const PiPicture& picture);

// The whole file: header, extension records, size, palette, pixel data and a little padding.
// Gives "" for a picture that CheckPicture refuses. The comment, filler and extension bytes are
// written exactly as given, so that a test can build a header with any oddity it needs.
std::string EncodePi(const PiPicture& picture);

// The header alone, up to and including the palette: what comes before the pixel data.
std::string EncodePiHeader(const PiPicture& picture);

}  // namespace orv::tools
