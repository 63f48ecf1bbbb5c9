/*
 * Reads a PNG in two passes: libpng decodes the header, palette, optional chunks, pixels and
 * texts, then ChunkNames walks the raw bytes for the chunk types in file order. ReadPngChunks owns
 * the file handle and closes it whatever Read returns. The second pass runs only after libpng has
 * accepted the file, and a refused file yields nothing, so partly filled results are dropped.
 */
#include "support/png_chunks.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace orv::test {
namespace {

constexpr std::size_t kSignatureBytes = 8;

// The chunk types from the raw bytes: length, type, data, CRC, from the signature on.
std::vector<std::string> ChunkNames(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  for (std::size_t at = kSignatureBytes; at + 8 <= bytes.size();) {
    const u32 length = static_cast<u32>(static_cast<u8>(bytes[at]) << 24 | static_cast<u8>(bytes[at + 1]) << 16 |
                                        static_cast<u8>(bytes[at + 2]) << 8 | static_cast<u8>(bytes[at + 3]));
    names.push_back(bytes.substr(at + 4, 4));
    // A chunk takes 4 bytes of length, 4 of type and 4 of CRC besides its data. IHDR, with 13 data
    // bytes, starts at 8, so the next chunk is found at 8 + 12 + 13 = 33.
    at += 12 + std::size_t{length};
  }
  return names;
}

// libpng jumps back here on a damaged file; only plain pointers live across the jump.
bool Read(std::FILE* file, PngChunks* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  png_infop end = png_create_info_struct(png);
  if (!info || !end || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  out->width = static_cast<int>(png_get_image_width(png, info));
  out->height = static_cast<int>(png_get_image_height(png, info));
  out->bit_depth = png_get_bit_depth(png, info);
  out->colour_type = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int colours = 0;
  if (png_get_PLTE(png, info, &palette, &colours))
    for (int i = 0; i < colours; ++i) out->palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  png_int_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_oFFs(png, info, &x, &y, &unit)) {
    out->offset = std::array<i32, 2>{x, y};
    out->offset_unit = unit;
  }
  png_uint_32 px = 0, py = 0;
  if (png_get_pHYs(png, info, &px, &py, &unit)) {
    out->physical = std::array<u32, 2>{px, py};
    out->physical_unit = unit;
  }
  // Packed samples are spread to one byte each, so a 1-bit row of 10 pixels takes 10 bytes instead
  // of 2. The row size is asked for only after png_read_update_info, which makes it reflect this.
  if (out->bit_depth < 8) png_set_packing(png);
  png_read_update_info(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  out->pixels.assign(stride * static_cast<std::size_t>(out->height), 0);
  for (int row = 0; row < out->height; ++row) png_read_row(png, out->pixels.data() + stride * static_cast<std::size_t>(row), nullptr);
  png_read_end(png, end);
  // Texts before the image data land in info, those after it in end, so both are gathered, in that
  // order.
  for (png_infop part : {info, end}) {
    png_textp texts = nullptr;
    const int count = png_get_text(png, part, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
      const png_text& t = texts[i];
      // libpng keeps the length of an iTXt text in itxt_length and leaves text_length at 0 for it.
      const bool international = t.compression == PNG_ITXT_COMPRESSION_NONE || t.compression == PNG_ITXT_COMPRESSION_zTXt;
      out->texts.push_back({t.key, t.lang ? t.lang : "", t.lang_key ? t.lang_key : "",
                            std::string(t.text, international ? t.itxt_length : t.text_length), international});
    }
  }
  png_destroy_read_struct(&png, &info, &end);
  return true;
}

}  // namespace

std::optional<PngChunks> ReadPngChunks(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  PngChunks chunks;
  const bool ok = Read(file, &chunks);
  std::fclose(file);
  if (!ok) return std::nullopt;
  chunks.names = ChunkNames(path);
  return chunks;
}

}  // namespace orv::test
