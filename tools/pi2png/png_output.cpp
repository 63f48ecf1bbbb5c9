/*
 * Writes PNG files: a row-by-row writer of 16-colour pictures to a descriptor and, through libpng,
 * an encoder of RGB pictures into memory. The indexed writer is driven as Begin, one Row for each
 * source row, then Finish, and its file bytes go from the chunk buffer through FdWriter. Begin
 * settles the output size, queues the head and picks one of two ways for the image data: rows
 * gathered for libdeflate until Finish, or deflated by zlib as they come. The buffers belong to
 * the PngWorkspace, so two writers must not use one workspace at the same time.
 */
#include "pi2png/png_output.h"

#include "pi2png/png_chunks.h"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace orv::pi2png {
namespace {

// No status goes back to libpng: a failed write stays in FdWriter's error, and the owner of the
// writer has to ask Error().
void PutBytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<FdWriter*>(png_get_io_ptr(png))->Put(data, size);
}
void FlushBytes(png_structp png) { static_cast<FdWriter*>(png_get_io_ptr(png))->Flush(); }

// libpng's messages stay inside: a failure is reported by the caller in its own words.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// zlib's own default: pi2png's files have had it.
constexpr int kMemoryLevel = 8;

}  // namespace

// A new level replaces the compressor, and a failed allocation leaves it null, so the next call
// tries again even at the same level. The workspace keeps ownership: the pointer dies with the
// next change of level.
libdeflate_compressor* PngWorkspace::Compressor(int level) {
  if (!compressor_ || level_ != level) {
    compressor_.reset(libdeflate_alloc_compressor(level));
    level_ = level;
  }
  return compressor_.get();
}

FdWriter::FdWriter(int fd, std::vector<u8>& buffer) : fd_(fd), buffer_(buffer) {
  buffer_.clear();
  buffer_.reserve(kBufferBytes);
}

// Keeps bytes in call order: what is buffered goes out first when the new bytes would not fit, as
// with 60,000 held and 8,204 more against 65,536. Nothing flushes at destruction, so the last
// bytes reach the descriptor only through Flush.
void FdWriter::Put(const u8* data, std::size_t size) {
  if (error_) return;
  if (buffer_.size() + size > kBufferBytes) Flush();
  if (size >= kBufferBytes) {
    for (std::size_t done = 0; done < size && !error_;) {
      const ssize_t n = write(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      else done += static_cast<std::size_t>(n);
    }
    return;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

void FdWriter::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size() && !error_) {
    const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    else done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

PngStream::PngStream(FdWriter& out) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png_) return;
  info_ = png_create_info_struct(png_);
  if (!info_) return;
  png_set_write_fn(png_, &out, PutBytes, FlushBytes);
}

PngStream::~PngStream() {
  if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
}

IndexedPngWriter::IndexedPngWriter(int fd, PngSettings settings, PngWorkspace& workspace)
    : workspace_(workspace),
      out_(fd, workspace.written),
      settings_(settings),
      columns_(workspace.columns),
      scaled_(workspace.scaled),
      filtered_(workspace.filtered),
      deflated_(workspace.deflated),
      chunks_(workspace.chunks) {}

IndexedPngWriter::~IndexedPngWriter() {
  if (zlib_open_) deflateEnd(&zlib_);
}

void IndexedPngWriter::Begin(const PictureInfo& info) {
  source_ = {info.width, info.height};
  size_ = settings_.square ? SquarePixelSize(info.width, info.height, info.facts.aspect_first, info.facts.aspect_second)
                           : source_;
  // Checked before any chunk is queued, so a refused picture leaves the descriptor untouched;
  // Failed() is true from here on and Row does nothing. Exactly 1,000,000 rows still pass.
  if (size_.height > kPngRowLimit) {
    problem_ = "with --square the PNG would be " + std::to_string(size_.height) + " rows high; PNG readers take at most " +
               "1,000,000 (libpng's limit)";
    return;
  }
  columns_.resize(static_cast<std::size_t>(size_.width));
  for (int x = 0; x < size_.width; ++x) columns_[static_cast<std::size_t>(x)] = static_cast<u16>(NearestSource(x, source_.width, size_.width));
  scaled_.assign(static_cast<std::size_t>(size_.width), 0);
  source_row_ = output_row_ = 0;

  IndexedPngHead head;
  head.width = size_.width;
  head.height = size_.height;
  const auto values = PaletteFor(info, settings_.palette);
  std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(head.palette.size()), head.palette.begin());
  const auto& facts = info.facts;
  // With square pixels the position is counted in the new pixels too.
  if (facts.has_position)
    head.offset = std::array<i32, 2>{static_cast<i32>(std::int64_t{facts.position_x} * size_.width / source_.width),
                                     static_cast<i32>(std::int64_t{facts.position_y} * size_.height / source_.height)};
  // A zero in either byte and two equal values both mean no pHYs chunk. With --square the pixels
  // are already reshaped, and a pHYs beside them would make a reader stretch the picture twice.
  const bool oblong = facts.aspect_first != 0 && facts.aspect_second != 0 && facts.aspect_first != facts.aspect_second;
  if (oblong && !settings_.square) head.aspect = std::array<u32, 2>{facts.aspect_first, facts.aspect_second};
  if (!info.comment.empty()) head.comment = CommentText(info.comment);
  chunks_.clear();
  PutPngHead(chunks_, head);
  WriteChunks();

  // Two pixels share a byte and an odd last one takes a byte alone: width 5 gives 1 + 3 = 4 bytes,
  // 640 gives 321, so 400 such rows are 128,400 bytes.
  const std::size_t row_bytes = 1 + static_cast<std::size_t>(size_.width + 1) / 2;
  const std::size_t filtered_bytes = static_cast<std::size_t>(size_.height) * row_bytes;
  whole_ = settings_.whole_picture_level > 0 && filtered_bytes <= kWholePictureBytes;
  filtered_.clear();
  filtered_.reserve(whole_ ? filtered_bytes : row_bytes);
  deflated_.clear();
  if (whole_) return;
  if (zlib_open_) deflateEnd(&zlib_);
  zlib_ = {};
  zlib_open_ = deflateInit2(&zlib_, settings_.compression, Z_DEFLATED, MAX_WBITS, kMemoryLevel, settings_.strategy) == Z_OK;
  if (!zlib_open_) failed_ = true;
}

void IndexedPngWriter::Row(const u8* colours) {
  if (Failed()) return;
  // The output rows whose nearest source row is this one.
  const int row = source_row_++;
  int repeats = 0;
  // The row is repeated for as long as output rows pick it: where 200 rows become 400, the counts
  // over all source rows add up to 400. A source row that none picks gives 0 and is skipped.
  while (output_row_ + repeats < size_.height && NearestSource(output_row_ + repeats, source_.height, size_.height) == row)
    ++repeats;
  if (repeats == 0) return;
  const u8* shown = colours;
  if (size_.width != source_.width) {
    for (int x = 0; x < size_.width; ++x) scaled_[static_cast<std::size_t>(x)] = colours[columns_[static_cast<std::size_t>(x)]];
    shown = scaled_.data();
  }
  for (int i = 0; i < repeats; ++i) {
    PutFilteredRow(filtered_, shown, size_.width);
    if (!whole_) Stream(Z_NO_FLUSH);
  }
  output_row_ += repeats;
}

void IndexedPngWriter::Stream(int flush) {
  zlib_.next_in = filtered_.data();
  zlib_.avail_in = static_cast<uInt>(filtered_.size());
  for (;;) {
    u8 buffer[kImageDataChunkBytes];
    zlib_.next_out = buffer;
    zlib_.avail_out = sizeof buffer;
    const int result = deflate(&zlib_, flush);
    if (result == Z_STREAM_ERROR) {
      failed_ = true;
      return;
    }
    deflated_.insert(deflated_.end(), buffer, buffer + (sizeof buffer - zlib_.avail_out));
    if (deflated_.size() >= kImageDataChunkBytes) {
      // Only full chunks leave: 308 bytes held and 8,192 new ones make 8,500, of which 8,192 go
      // out and 308 wait for the next turn.
      const std::size_t whole_chunks = deflated_.size() / kImageDataChunkBytes * kImageDataChunkBytes;
      PutImageData(chunks_, deflated_.data(), whole_chunks);
      deflated_.erase(deflated_.begin(), deflated_.begin() + static_cast<std::ptrdiff_t>(whole_chunks));
      WriteChunks();
    }
    // Without a flush, room left in the buffer means that deflate has taken all its input; for
    // Z_FINISH only Z_STREAM_END tells that the stream is complete. Z_BUF_ERROR needs no handling:
    // it comes when the last call filled the buffer exactly and nothing was left to do.
    if (flush == Z_FINISH ? result == Z_STREAM_END : zlib_.avail_out != 0) break;
  }
  filtered_.clear();
}

// The filtered rows as one zlib stream into the workspace's buffer: its size, 0 when there was
// no memory.
std::size_t IndexedPngWriter::DeflateWhole() {
  libdeflate_compressor* compressor = workspace_.Compressor(settings_.whole_picture_level);
  if (!compressor) return 0;
  std::vector<u8>& out = workspace_.deflated_whole;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, filtered_.size());
  if (out.size() < bound) out.resize(bound);
  return libdeflate_zlib_compress(compressor, filtered_.data(), filtered_.size(), out.data(), bound);
}

void IndexedPngWriter::WriteChunks() {
  out_.Put(chunks_.data(), chunks_.size());
  chunks_.clear();
}

bool IndexedPngWriter::Finish() {
  // Fewer rows than the header promises would make a broken PNG, so a decode that stopped early
  // ends here, without IEND.
  if (Failed() || output_row_ != size_.height) return false;
  if (whole_) {
    const std::size_t size = DeflateWhole();
    if (size == 0) return false;
    PutImageData(chunks_, workspace_.deflated_whole.data(), size);
  } else {
    Stream(Z_FINISH);
    if (failed_) return false;
    PutImageData(chunks_, deflated_.data(), deflated_.size());
  }
  PutPngEnd(chunks_);
  WriteChunks();
  out_.Flush();
  return out_.Error() == 0;
}

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void NoFlush(png_structp) {}

}  // namespace

bool EncodeRgbPng(const u8* rgb, int width, int height, int compression, std::vector<u8>& out) {
  // PngStream wants an FdWriter, but the write function set below replaces it, so descriptor -1 is
  // never written to.
  FdWriter unused(-1);
  PngStream stream(unused);
  if (!stream.Usable()) return false;
  png_set_write_fn(stream.png(), &out, AppendBytes, NoFlush);
  // libpng's errors jump back to this line. The stream is built before it, so returning from here
  // still frees libpng's structures; what was already appended to `out` stays there.
  if (setjmp(png_jmpbuf(stream.png()))) return false;
  png_set_IHDR(stream.png(), stream.info(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(stream.png(), compression);
  png_write_info(stream.png(), stream.info());
  for (int y = 0; y < height; ++y)
    png_write_row(stream.png(), const_cast<u8*>(rgb) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  png_write_end(stream.png(), nullptr);
  return true;
}

}  // namespace orv::pi2png
