/*
 * Turns a picture into file bytes by appending to one string in file order: header, pixel codes,
 * padding. EncodePi runs CheckPicture first, because the header code narrows sizes to 16 bits and
 * the pixel encoder relies on the pixel count and colour range without testing them.
 * EncodePiHeader makes no such check when called directly.
 */
#include "pi_writer/pi_writer.h"

#include "pi_writer/pixel_encoder.h"

namespace orv::tools {
namespace {

constexpr char kSignature[] = "Pi";
constexpr char kCommentEnd = 0x1A;
constexpr char kFillerEnd = 0x00;
constexpr u8 kNoPaletteMode = 0x80;
constexpr u8 kPositionTag = 1;
constexpr std::size_t kPositionRecordBytes = 5;
constexpr std::size_t kMaxExtension = 0xFFFF;
// Decoders that fetch their input a word at a time may look a little past the last code.
constexpr std::size_t kPaddingBytes = 4;

// High byte first: 640 (0280h) becomes 02h 80h.
void PutWord(std::string& out, u16 value) {
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value & 0xFF));
}

std::size_t ExtensionLength(const PiPicture& picture) {
  return (picture.position ? kPositionRecordBytes : 0) + picture.extension.size();
}

void PutExtension(std::string& out, const PiPicture& picture) {
  // The length counts the position record too: a position plus 3 raw bytes gives 5 + 3 = 8.
  PutWord(out, static_cast<u16>(ExtensionLength(picture)));
  if (picture.position) {
    out.push_back(static_cast<char>(kPositionTag));
    PutWord(out, picture.position->first);
    PutWord(out, picture.position->second);
  }
  out += picture.extension;
}

}  // namespace

std::string CheckPicture(const PiPicture& picture) {
  // A side of 0 passes; EncodePixels then adds nothing between header and padding. Negative sides
  // must stop here, before the cast below would wrap them.
  if (picture.width < 0 || picture.width > kPiMaxSide || picture.height < 0 || picture.height > kPiMaxSide)
    return "the picture is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
           "; a Pi file holds at most " + std::to_string(kPiMaxSide) + " pixels a side";
  // Widened before multiplying, since 65,535 x 65,535 overflows a 32-bit int.
  if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height)
    return "the picture has " + std::to_string(picture.pixels.size()) + " pixels, not width x height";
  // PutColour searches a 16-entry table until it finds the colour, so 16 or more would run past
  // its end.
  for (u8 colour : picture.pixels)
    if (colour >= kPiColours) return "colour " + std::to_string(colour) + " is not one of the 16 colours";
  if (ExtensionLength(picture) > kMaxExtension) return "the extension records are longer than 65,535 bytes";
  return {};
}

std::string EncodePiHeader(const PiPicture& picture) {
  std::string out = kSignature;
  out += picture.comment;
  out.push_back(kCommentEnd);
  out += picture.filler;
  out.push_back(kFillerEnd);
  // The palette alone decides bit 7: mode 81h is written as 01h with a palette and 81h without.
  out.push_back(static_cast<char>((picture.mode & ~kNoPaletteMode) | (picture.palette ? 0 : kNoPaletteMode)));
  out.push_back(static_cast<char>(picture.aspect[0]));
  out.push_back(static_cast<char>(picture.aspect[1]));
  out.push_back(static_cast<char>(picture.planes));
  out.append(picture.machine.data(), picture.machine.size());
  PutExtension(out, picture);
  PutWord(out, static_cast<u16>(picture.width));
  PutWord(out, static_cast<u16>(picture.height));
  if (picture.palette) out.append(reinterpret_cast<const char*>(picture.palette->data()), picture.palette->size());
  return out;
}

std::string EncodePi(const PiPicture& picture) {
  if (!CheckPicture(picture).empty()) return {};
  std::string out = EncodePiHeader(picture);
  out += EncodePixels(picture.width, picture.height, picture.pixels);
  out.append(kPaddingBytes, '\0');
  return out;
}

}  // namespace orv::tools
