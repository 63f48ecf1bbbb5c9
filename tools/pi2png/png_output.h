#pragma once
// PNG files through libpng, written to a descriptor as the rows come: the picture as a 4-bit
// palette PNG, and RGB pictures (thumbnails). Nothing but what a reader needs: no time, gamma or
// colour profile, so that two runs give the same bytes.
#include <csetjmp>
#include <memory>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "pi2png/picture_info.h"
#include "pi2png/rows.h"

namespace orv::pi2png {

// Chosen by measurement (bench/pi2png.cpp: BM_CompressionSettings for the nine samples and
// third-party pictures; whole processes over a folder of 640x400 dithered photographs against
// the viewer's load of them, 0.65 ms a picture): level 1 writes the nine in 130 KB, a photograph
// in 49 KB and 3.0 ms; level 2 120 KB, 46 KB, 10% slower; level 6 93 KB, 40 KB, 10 ms; level 9
// 86 KB, 40 KB, 20 ms. Z_FILTERED gives level 1's very bytes; Z_RLE (217 KB) and Z_HUFFMAN_ONLY
// (372 KB) are no faster; memory levels 1, 7, 9 and smaller windows are larger and no faster; a
// bigger buffer saves only chunk headers. Deflate is two thirds of a conversion and even level 0
// (1.27 MB) takes 2.1 times the load: so the fastest level that compresses, zlib's defaults else.
inline constexpr int kDefaultCompression = 1;

// Bytes to a descriptor through a buffer; the first failed write is kept (its errno) and
// everything after it is dropped.
class FdWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }
  void Put(const u8* data, std::size_t size);
  void Flush();
  int Error() const { return error_; }

 private:
  static constexpr std::size_t kBufferBytes = 1 << 16;
  int fd_;
  int error_ = 0;
  std::vector<u8> buffer_;
};

// One libpng write: its structures, released whatever happens.
class PngStream {
 public:
  explicit PngStream(FdWriter& out);
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  bool Usable() const { return png_ && info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

struct PngSettings {
  PaletteValues palette = PaletteValues::kFile;
  bool square = false;
  int compression = kDefaultCompression;
  int strategy = Z_DEFAULT_STRATEGY;  // measured against the others by the benchmark only
};

// The picture as an indexed PNG, row after row; with square pixels, rows or columns repeated
// (nearest neighbour) to the square size.
class IndexedPngWriter final : public RowConsumer {
 public:
  IndexedPngWriter(int fd, PngSettings settings) : out_(fd), settings_(settings) {}

  void Begin(const PictureInfo& info) override;
  void Row(const u8* colours) override;
  bool Failed() const override { return failed_ || out_.Error() != 0; }
  // After the last row: the end of the file, written out. False when anything failed.
  bool Finish();
  // The errno of a failed write, 0 when libpng itself gave up (no memory).
  int WriteError() const { return out_.Error(); }

 private:
  // Only plain values live here: libpng may jump out of it.
  void WriteHeader(const PictureInfo& info, const std::string& comment);

  FdWriter out_;
  PngSettings settings_;
  std::unique_ptr<PngStream> stream_;
  bool failed_ = false;
  Size source_{};
  Size size_{};
  std::vector<u16> columns_;  // the source column of each output column
  int source_row_ = 0;
  int output_row_ = 0;
  std::vector<u8> packed_;
};

// An 8-bit RGB PNG of `width` x `height` from rows of RGB triplets, at once. False when it
// could not be written (errno in *error, 0 for libpng's own failure).
bool WriteRgbPng(int fd, const u8* rgb, int width, int height, int compression, int* error);

}  // namespace orv::pi2png
