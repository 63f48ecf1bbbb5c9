/*
 * Decodes a PNG into packed 8-bit RGB. ReadPng opens the file and checks the signature before any
 * libpng state exists, then hands the open file to ReadRgb, which has libpng convert whatever the
 * file stores. The file is closed by its unique_ptr on each way out.
 */
#include "support/png_read.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace orv::test {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr std::size_t kSignatureBytes = 8;

// libpng jumps back here on a damaged file; only plain pointers live across the jump.
bool ReadRgb(std::FILE* file, Image* image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  // ReadPng has already consumed the 8 signature bytes, so libpng must be told not to look for
  // them.
  png_set_sig_bytes(png, kSignatureBytes);
  png_read_info(png, info);
  // Together these bring palette, grey, 16-bit and alpha images to three bytes a pixel; they must
  // be requested before png_read_update_info, which settles the row size.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  image->width = static_cast<int>(png_get_image_width(png, info));
  image->height = static_cast<int>(png_get_image_height(png, info));
  const std::size_t stride = png_get_rowbytes(png, info);
  image->rgb.assign(stride * static_cast<std::size_t>(image->height), 0);
  std::vector<png_bytep> rows(static_cast<std::size_t>(image->height));
  for (int y = 0; y < image->height; ++y) rows[static_cast<std::size_t>(y)] = image->rgb.data() + stride * static_cast<std::size_t>(y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // Image::At counts on rows without padding: a width of 640 must give 1920 bytes a row.
  return stride == static_cast<std::size_t>(image->width) * 3;
}

}  // namespace

std::optional<Image> ReadPng(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  png_byte signature[kSignatureBytes];
  if (std::fread(signature, 1, kSignatureBytes, file.get()) != kSignatureBytes ||
      png_sig_cmp(signature, 0, kSignatureBytes) != 0)
    return std::nullopt;
  Image image;
  if (!ReadRgb(file.get(), &image)) return std::nullopt;
  return image;
}

}  // namespace orv::test
