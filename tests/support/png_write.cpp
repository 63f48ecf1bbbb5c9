/*
 * Writes a 16-colour palette PNG through libpng, which reports errors by jumping back to the
 * setjmp; every outcome after the file is opened then runs through the same clean-up.
 */
#include "support/png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace orv::test {

bool WritePalettePng(const std::filesystem::path& path, const PalettePng& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Everything that owns memory is made before libpng may jump back here.
  const int height = picture.width > 0 ? static_cast<int>(picture.indices.size()) / picture.width : 0;
  // Pointers into the caller's pixels, not copies: 12 indices at width 4 give rows at 0, 4 and 8.
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y)
    rows.push_back(const_cast<png_bytep>(picture.indices.data()) + static_cast<std::size_t>(y) * picture.width);
  // Without volatile, a local changed after setjmp has no defined value after the jump back.
  volatile bool written = false;
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16] = {};
    png_set_PLTE(png, info, colours, 16);
    png_text text{};
    if (picture.latin1_comment) {
      text.compression = PNG_TEXT_COMPRESSION_NONE;
      text.key = const_cast<char*>("Comment");
      text.text = const_cast<char*>(picture.latin1_comment);
      png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // Makes all the Adam7 passes itself when the picture is interlaced.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that the file is closed either way, and a failed last flush counts as
  // failure.
  return std::fclose(file) == 0 && written;
}

}  // namespace orv::test
