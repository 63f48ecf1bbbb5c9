#include "host/png_file.h"

#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace orv::host {
namespace {

constexpr int kBitDepth = 8;
constexpr int kBytesPerPixel = 3;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng would print its own lines on standard error; the failure is ours to tell, once.
void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; nothing with a destructor may live between setjmp and the
// calls that can jump, so the writing is kept in this one function over plain pointers.
bool WriteRows(std::FILE* file, png_bytep* rows, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Screens are large flat areas: the fastest level with no filtering packs them as small as the
  // slow settings do, in a fraction of the time.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), kBitDepth,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::string> WritePng(const std::string& path, const u8* rgb, int width, int height) {
  auto problem = [&](const char* why) { return "cannot write the snapshot '" + path + "': " + why; };
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return problem("it is not a regular file");
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return problem(std::strerror(errno));
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * kBytesPerPixel);
  errno = 0;
  const bool written = WriteRows(file.get(), rows.data(), width, height) && std::fflush(file.get()) == 0 &&
                       !std::ferror(file.get());
  const int write_errno = errno;
  if (std::fclose(file.release()) != 0 && written) return problem(std::strerror(errno));
  if (!written) return problem(write_errno != 0 ? std::strerror(write_errno) : "the write failed");
  return std::nullopt;
}

}  // namespace orv::host
