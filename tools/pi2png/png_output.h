#pragma once
// PNG files written to a descriptor as the rows come: the picture as a 4-bit palette PNG in the
// chunks pi2png and the page share, and RGB pictures (thumbnails) through libpng. Nothing but
// what a reader needs: no time, gamma or colour profile, so that two runs give the same bytes.
#include <csetjmp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include "pi2png/picture_info.h"
#include "pi2png/png_chunks.h"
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

// Bytes to a descriptor through a buffer, its own or one that the caller keeps from one file to
// the next; the first failed write is kept (its errno) and everything after it is dropped.
class FdWriter {
 public:
  explicit FdWriter(int fd) : FdWriter(fd, own_) {}
  FdWriter(int fd, std::vector<u8>& buffer);
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;
  void Put(const u8* data, std::size_t size);
  void Flush();
  int Error() const { return error_; }

 private:
  static constexpr std::size_t kBufferBytes = 1 << 16;
  int fd_;
  int error_ = 0;
  std::vector<u8> own_;
  std::vector<u8>& buffer_;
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

// A picture whose filtered rows take at most this many bytes (a 1,280-pixel picture up to 6,540
// lines tall; 640 x 400 takes 128 KB) is deflated at once with libdeflate, faster and smaller
// than zlib's streaming at its fastest level; a taller one streams through zlib, so that memory
// stays flat with a picture's height.
inline constexpr std::size_t kWholePictureBytes = 4 << 20;

// libdeflate's level for a whole picture, chosen by measurement (bench/pi2png.cpp:
// BM_WholePictureLevels over the nine samples and third-party pictures and a 640x400 dithered
// photograph, processor time in the process, all ten bytes, the photograph's bytes):
//   zlib level 1 streaming (as before)   8.3 ms   179 KB   48.9 KB
//   libdeflate level 1                   7.1 ms   153 KB   43.4 KB
//   level 2                              7.6 ms   148 KB   41.6 KB
//   level 3                              8.2 ms   144 KB   40.8 KB
//   level 4                              8.0 ms   141 KB   41.0 KB
//   level 6                             10.7 ms   133 KB   40.0 KB
//   level 9                             38.1 ms   126 KB   40.1 KB
//   level 12                           376   ms   115 KB   36.4 KB
// Level 1 is the fastest and 15 % smaller than zlib's fastest (its deflate alone: 0.42 ms for a
// photograph's 128 KB of rows against zlib's 0.93 ms); over the damaged-files corpus 7.4 MB
// became 6.3 MB, a few tiny or damaged pictures some bytes larger at every level.
inline constexpr int kWholePictureLevel = 1;

struct PngSettings {
  PaletteValues palette = PaletteValues::kFile;
  bool square = false;
  int compression = kDefaultCompression;
  int strategy = Z_DEFAULT_STRATEGY;  // measured against the others by the benchmark only
  int whole_picture_level = kWholePictureLevel;  // 0: every picture streams through zlib
};

// What one thread's indexed PNGs keep from one picture to the next: libdeflate's compressor,
// which was made and freed for each picture before (some 5 % of a 5x5 picture's processor
// time), and the buffers of the rows, the image data and the file, which stay at the largest
// size a picture needed.
class PngWorkspace {
 public:
  PngWorkspace() = default;
  PngWorkspace(const PngWorkspace&) = delete;
  PngWorkspace& operator=(const PngWorkspace&) = delete;
  // libdeflate's compressor at `level`, made on first use; null when there was no memory.
  libdeflate_compressor* Compressor(int level);

  std::vector<u8> filtered;  // filtered rows: all of a whole picture, one row when streaming
  std::vector<u8> deflated;  // streamed image data short of a whole chunk
  // A whole picture's image data: never made smaller, so that no picture sets its bytes anew.
  std::vector<u8> deflated_whole;
  std::vector<u8> chunks;    // file bytes on their way to the descriptor
  std::vector<u8> written;   // the descriptor's buffer
  std::vector<u16> columns;  // the source column of each output column
  std::vector<u8> scaled;    // an output row's colours, when columns are repeated

 private:
  struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor_;
  int level_ = 0;
};

// The picture as an indexed PNG, row after row; with square pixels, rows or columns repeated
// (nearest neighbour) to the square size. The chunks are ours (png_chunks.h); the image data is
// deflated at once by libdeflate when the picture's rows fit kWholePictureBytes, else streamed
// through zlib as the rows come.
class IndexedPngWriter final : public RowConsumer {
 public:
  IndexedPngWriter(int fd, PngSettings settings, PngWorkspace& workspace);
  ~IndexedPngWriter() override;
  IndexedPngWriter(const IndexedPngWriter&) = delete;
  IndexedPngWriter& operator=(const IndexedPngWriter&) = delete;

  void Begin(const PictureInfo& info) override;
  void Row(const u8* colours) override;
  bool Failed() const override { return failed_ || problem_ || out_.Error() != 0; }
  // Why this picture cannot be a PNG at all, found at its header before any row.
  const std::optional<std::string>& Problem() const { return problem_; }
  // After the last row: the end of the file, written out. False when anything failed.
  bool Finish();
  // The errno of a failed write, 0 when the compressor itself gave up (no memory).
  int WriteError() const { return out_.Error(); }

 private:
  // Deflates what `filtered_` holds into image data chunks; Z_FINISH ends the stream.
  void Stream(int flush);
  std::size_t DeflateWhole();
  void WriteChunks();

  PngWorkspace& workspace_;
  FdWriter out_;
  PngSettings settings_;
  bool failed_ = false;
  std::optional<std::string> problem_;
  Size source_{};
  Size size_{};
  std::vector<u16>& columns_;
  int source_row_ = 0;
  int output_row_ = 0;
  std::vector<u8>& scaled_;
  bool whole_ = false;
  std::vector<u8>& filtered_;
  z_stream zlib_{};
  bool zlib_open_ = false;
  std::vector<u8>& deflated_;
  std::vector<u8>& chunks_;
};

// An 8-bit RGB PNG of `width` x `height` from rows of RGB triplets, at once, into `png`. False
// when libpng gave up.
bool EncodeRgbPng(const u8* rgb, int width, int height, int compression, std::vector<u8>& png);

// The most rows (and columns) that libpng writes and reads unless told otherwise; the PNG readers
// of other programs keep that default too.
inline constexpr int kPngRowLimit = 1000000;

}  // namespace orv::pi2png
