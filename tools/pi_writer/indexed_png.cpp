/*
 * Turns a palette PNG into a PiPicture and a PiPicture back into a 4-bit palette PNG, with libpng
 * doing the coding. ReadIndexedPng and WriteIndexedPng own the file, the vectors and the error
 * text, and hand plain pointers down to ReadPng and WritePng, where libpng's error jumps land.
 * ReadPng fills a ReadState and also returns true for a picture it declines, so the caller must
 * look at the colour type and size before it uses any pixels. Messages for the user are put
 * together only in the two outer functions.
 */
#include "pi_writer/indexed_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orv::tools {
namespace {

constexpr int kPngBitDepth = 4;  // enough for 16 colours
constexpr int kSignatureBytes = 8;
// Far more than the viewer can show; a PNG that claims more is refused before its pixels are
// allocated.
constexpr std::size_t kMaxPixels = std::size_t{1} << 26;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports its errors by longjmp: the message is kept here, and the functions that call
// libpng hold nothing that needs a destructor between setjmp and the calls.
struct PngErrors {
  char message[256] = {};
};

// libpng requires that this never returns. The message is cut to 255 characters and copied before
// the jump to the setjmp in ReadPng or WritePng, which destroys the png structure.
void OnPngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  png_longjmp(png, 1);
}
// Without a handler of our own, libpng would print its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// The pointers lead to the caller's objects, so what they hold outlives an error jump. For a
// declined picture, only the size and colour type are filled in.
struct ReadState {
  std::vector<u8>* pixels;
  std::array<u8, kPiPaletteBytes>* palette;
  PngFacts* facts;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colour_type = 0;
  int palette_entries = 0;
};

constexpr char kCommentKey[] = "Comment";

// tEXt and zTXt hold Latin-1, iTXt UTF-8.
std::string TextAsUtf8(const png_text& text) {
  // The compression values of iTXt sort above those of tEXt and zTXt, and libpng gives an iTXt
  // length in its own field.
  if (text.compression >= PNG_ITXT_COMPRESSION_NONE) return std::string(text.text, text.itxt_length);
  std::string utf8;
  for (std::size_t i = 0; i < text.text_length; ++i) {
    const auto c = static_cast<u8>(text.text[i]);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      // Latin-1 codes equal the Unicode ones, so two bytes are enough: 0xE9 becomes 0xC3 0xA9.
      utf8 += static_cast<char>(0xC0 | c >> 6);
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

// The comment, position and aspect the PNG gives, read once the whole file has been seen (a
// text chunk may follow the image data).
void ReadFacts(png_structp png, png_infop info, PngFacts* facts) {
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count && !facts->comment; ++i)
    if (std::strcmp(texts[i].key, kCommentKey) == 0) facts->comment = TextAsUtf8(texts[i]);
  // The viewer takes the header's position as signed 16-bit numbers and pi2png writes it so.
  constexpr png_int_32 kLowestPosition = -0x8000;
  // The range joins the signed and the unsigned reading of 16 bits, -32768 to 65535. The cast then
  // stores -1 as 0xFFFF, the same as 65535.
  const auto fits = [](png_int_32 v) { return v >= kLowestPosition && v <= kPiMaxSide; };
  png_int_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_oFFs(png, info, &x, &y, &unit) && unit == PNG_OFFSET_PIXEL && fits(x) && fits(y))
    facts->position = std::pair{static_cast<u16>(x), static_cast<u16>(y)};
  png_uint_32 horizontal = 0, vertical = 0;
  constexpr png_uint_32 kMaxAspect = 0xFF;
  // Equal values mean square pixels and leave the aspect unset, as does a value above 255, which
  // would not fit its byte.
  if (png_get_pHYs(png, info, &horizontal, &vertical, &unit) && unit == PNG_RESOLUTION_UNKNOWN && horizontal > 0 &&
      vertical > 0 && horizontal <= kMaxAspect && vertical <= kMaxAspect && horizontal != vertical)
    facts->aspect = std::array<u8, 2>{static_cast<u8>(horizontal), static_cast<u8>(vertical)};
}

// Fills the state from an open file; false after a libpng error or a picture we do not take.
bool ReadPng(std::FILE* file, ReadState* state, PngErrors* errors) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, errors, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Must come before the first libpng call that can fail. A later error returns here with a
  // non-zero value, and both structures are freed.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_get_IHDR(png, info, &state->width, &state->height, nullptr, &state->colour_type, nullptr, nullptr, nullptr);
  // Tested before the resize below, so a huge claimed size costs no memory. With both sides at
  // most 65535 the product stays under 2^32; 8192 x 8192 is exactly the limit and passes.
  if (state->colour_type != PNG_COLOR_TYPE_PALETTE || state->width > kPiMaxSide || state->height > kPiMaxSide ||
      std::size_t{state->width} * state->height > kMaxPixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;  // the caller says what is wrong
  }
  png_colorp entries = nullptr;
  png_get_PLTE(png, info, &entries, &state->palette_entries);
  // Entries past the 16th are dropped; a shorter palette leaves the rest at the caller's zeros,
  // which is black.
  for (int i = 0; i < state->palette_entries && i < kPiColours; ++i) {
    (*state->palette)[3 * i] = entries[i].red;
    (*state->palette)[3 * i + 1] = entries[i].green;
    (*state->palette)[3 * i + 2] = entries[i].blue;
  }
  png_set_packing(png);  // one byte per pixel whatever the bit depth
  // An interlaced file needs seven passes, any other one. Each pass adds pixels to the rows of the
  // pass before, so all rows stay in memory. This call and the packing must precede
  // png_read_update_info.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  state->pixels->resize(static_cast<std::size_t>(state->width) * state->height);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < state->height; ++y)
      png_read_row(png, state->pixels->data() + static_cast<std::size_t>(y) * state->width, nullptr);
  // Reads the chunks after the image into `info`; ReadFacts needs them, and must run before the
  // destroy frees the texts.
  png_read_end(png, info);
  ReadFacts(png, info, state->facts);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool WritePng(std::FILE* file, const PiPicture* picture, const std::array<u8, kPiPaletteBytes>* palette,
              std::vector<u8>* row, PngErrors* errors) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errors, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture->width), static_cast<png_uint_32>(picture->height),
               kPngBitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color entries[kPiColours];
  for (int i = 0; i < kPiColours; ++i)
    entries[i] = {(*palette)[3 * i], (*palette)[3 * i + 1], (*palette)[3 * i + 2]};
  png_set_PLTE(png, info, entries, kPiColours);
  png_write_info(png, info);
  // Two pixels share a byte, rounded up: 5 pixels take 3 bytes, and the last low half stays 0.
  row->assign((static_cast<std::size_t>(picture->width) + 1) / 2, 0);
  for (int y = 0; y < picture->height; ++y) {
    std::fill(row->begin(), row->end(), 0);
    // The left pixel goes into the high half: colours 3 and 10 give 0x3A. Since values are ORed
    // in, the row is cleared first, and the mask keeps a colour above 15 out of its neighbour.
    for (int x = 0; x < picture->width; ++x)
      (*row)[x / 2] |= static_cast<u8>((picture->At(x, y) & 0x0F) << (x % 2 ? 0 : 4));
    png_write_row(png, row->data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// What a palette-less picture shows: colour bits blue, red, green, brightness.
std::array<u8, kPiPaletteBytes> FallbackPalette() {
  // Colour 10 has the brightness and red bits, so it becomes F0 00 00; colour 8 has brightness
  // alone and stays black.
  std::array<u8, kPiPaletteBytes> palette{};
  for (int c = 0; c < kPiColours; ++c) {
    const u8 level = c & 8 ? 0xF0 : 0x70;
    palette[3 * c] = c & 2 ? level : 0;
    palette[3 * c + 1] = c & 4 ? level : 0;
    palette[3 * c + 2] = c & 1 ? level : 0;
  }
  return palette;
}

}  // namespace

PngReadResult ReadIndexedPng(const std::string& path) {
  PngReadResult result;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return {{}, path + ": cannot open the file: " + std::strerror(errno)};
  png_byte signature[kSignatureBytes] = {};
  if (std::fread(signature, 1, kSignatureBytes, file.get()) != kSignatureBytes ||
      png_sig_cmp(signature, 0, kSignatureBytes) != 0)
    return {{}, path + ": not a PNG file"};
  // libpng reads the signature again itself, so it must start from the first byte.
  std::rewind(file.get());
  std::array<u8, kPiPaletteBytes> palette{};
  PngErrors errors;
  ReadState state{&result.picture.pixels, &palette, &result.facts};
  if (!ReadPng(file.get(), &state, &errors)) return {{}, path + ": damaged PNG file (" + errors.message + ")"};
  if (state.colour_type != PNG_COLOR_TYPE_PALETTE)
    return {{}, path + ": not a palette PNG; save it with a palette of at most 16 colours"};
  if (state.width > kPiMaxSide || state.height > kPiMaxSide)
    return {{}, path + ": the picture is larger than 65535 pixels a side"};
  if (std::size_t{state.width} * state.height > kMaxPixels)
    return {{}, path + ": the picture has more than 67,108,864 pixels"};
  // Tests the indices used, not the palette's length: a 256-entry palette passes as long as no
  // pixel goes above 15.
  for (u8 index : result.picture.pixels)
    if (index >= kPiColours)
      return {{}, path + ": a pixel uses palette entry " + std::to_string(index) + "; a Pi picture has 16 colours"};
  result.picture.width = static_cast<int>(state.width);
  result.picture.height = static_cast<int>(state.height);
  result.picture.palette = palette;
  return result;
}

std::string WriteIndexedPng(const std::string& path, const PiPicture& picture) {
  // Checked before the open, which would empty an existing file. The pixel count must match
  // because At() does no bounds check.
  if (picture.width <= 0 || picture.height <= 0 || picture.width > kPiMaxSide || picture.height > kPiMaxSide ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height)
    return path + ": a PNG needs a picture of at least one pixel";
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return path + ": cannot create the file: " + std::strerror(errno);
  const std::array<u8, kPiPaletteBytes> palette = picture.palette ? *picture.palette : FallbackPalette();
  std::vector<u8> row;
  PngErrors errors;
  if (!WritePng(file.get(), &picture, &palette, &row, &errors)) return path + ": " + errors.message;
  // Buffered bytes may fail only now, and FileCloser drops the result of fclose.
  if (std::fflush(file.get()) != 0) return path + ": cannot write the file";
  return {};
}

}  // namespace orv::tools
