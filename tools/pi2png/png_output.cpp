#include "pi2png/png_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv::pi2png {
namespace {

constexpr int kColours = 16;
constexpr int kBitDepth = 4;
constexpr char kCommentKey[] = "Comment";
constexpr char kCommentLanguage[] = "ja";

void PutBytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<FdWriter*>(png_get_io_ptr(png))->Put(data, size);
}
void FlushBytes(png_structp png) { static_cast<FdWriter*>(png_get_io_ptr(png))->Flush(); }

// libpng's messages stay inside: a failure is reported by the caller in its own words.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The same row `times` over; false when libpng gave up.
bool WriteRows(png_structp png, png_bytep row, int times) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int i = 0; i < times; ++i) png_write_row(png, row);
  return true;
}

}  // namespace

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

void IndexedPngWriter::Begin(const PictureInfo& info) {
  source_ = {info.width, info.height};
  size_ = settings_.square ? SquarePixelSize(info.width, info.height, info.facts.aspect_first, info.facts.aspect_second)
                           : source_;
  columns_.resize(static_cast<std::size_t>(size_.width));
  for (int x = 0; x < size_.width; ++x) columns_[static_cast<std::size_t>(x)] = static_cast<u16>(NearestSource(x, source_.width, size_.width));
  packed_.assign(static_cast<std::size_t>(size_.width + 1) / 2, 0);
  source_row_ = output_row_ = 0;
  stream_ = std::make_unique<PngStream>(out_);
  if (!stream_->Usable()) {
    failed_ = true;
    return;
  }
  // Everything that owns memory is made here, before libpng may jump back past it.
  const std::string comment = CommentText(info.comment);
  if (setjmp(png_jmpbuf(stream_->png()))) {
    failed_ = true;
    return;
  }
  WriteHeader(info, comment);
}

void IndexedPngWriter::WriteHeader(const PictureInfo& info, const std::string& comment) {
  png_structp png = stream_->png();
  png_infop pinfo = stream_->info();
  png_set_IHDR(png, pinfo, static_cast<png_uint_32>(size_.width), static_cast<png_uint_32>(size_.height), kBitDepth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const auto values = PaletteFor(info, settings_.palette);
  png_color palette[kColours];
  for (int i = 0; i < kColours; ++i) palette[i] = {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
  png_set_PLTE(png, pinfo, palette, kColours);

  png_text text{};
  if (!info.comment.empty()) {
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(kCommentKey);
    text.text = const_cast<char*>(comment.c_str());
    text.itxt_length = comment.size();
    text.lang = const_cast<char*>(kCommentLanguage);
    text.lang_key = const_cast<char*>("");
    png_set_text(png, pinfo, &text, 1);
  }
  const HeaderFacts& facts = info.facts;
  if (facts.has_position) {
    // With square pixels the position is counted in the new pixels too.
    const auto x = static_cast<png_int_32>(std::int64_t{facts.position_x} * size_.width / source_.width);
    const auto y = static_cast<png_int_32>(std::int64_t{facts.position_y} * size_.height / source_.height);
    png_set_oFFs(png, pinfo, x, y, PNG_OFFSET_PIXEL);
  }
  const bool oblong = facts.aspect_first != 0 && facts.aspect_second != 0 && facts.aspect_first != facts.aspect_second;
  if (oblong && !settings_.square)
    png_set_pHYs(png, pinfo, facts.aspect_first, facts.aspect_second, PNG_RESOLUTION_UNKNOWN);
  png_set_compression_level(png, settings_.compression);
  png_set_compression_strategy(png, settings_.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, pinfo);
}

void IndexedPngWriter::Row(const u8* colours) {
  if (Failed()) return;
  // The output rows whose nearest source row is this one.
  const int row = source_row_++;
  int repeats = 0;
  while (output_row_ + repeats < size_.height && NearestSource(output_row_ + repeats, source_.height, size_.height) == row)
    ++repeats;
  if (repeats == 0) return;
  u8* packed = packed_.data();
  if (size_.width == source_.width) {
    int x = 0;
    for (; x + 1 < size_.width; x += 2) packed[x / 2] = static_cast<u8>(colours[x] << 4 | colours[x + 1]);
    if (x < size_.width) packed[x / 2] = static_cast<u8>(colours[x] << 4);
  } else {
    std::memset(packed, 0, packed_.size());
    for (int x = 0; x < size_.width; ++x)
      packed[x / 2] |= static_cast<u8>(colours[columns_[static_cast<std::size_t>(x)]] << (x % 2 ? 0 : 4));
  }
  if (!WriteRows(stream_->png(), packed, repeats)) failed_ = true;
  output_row_ += repeats;
}

bool IndexedPngWriter::Finish() {
  if (Failed() || output_row_ != size_.height) return false;
  if (setjmp(png_jmpbuf(stream_->png()))) return false;
  png_write_end(stream_->png(), nullptr);
  out_.Flush();
  return out_.Error() == 0;
}

bool WriteRgbPng(int fd, const u8* rgb, int width, int height, int compression, int* error) {
  FdWriter out(fd);
  PngStream stream(out);
  *error = 0;
  if (!stream.Usable()) return false;
  if (setjmp(png_jmpbuf(stream.png()))) return false;
  png_set_IHDR(stream.png(), stream.info(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(stream.png(), compression);
  png_write_info(stream.png(), stream.info());
  for (int y = 0; y < height; ++y)
    png_write_row(stream.png(), rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  png_write_end(stream.png(), nullptr);
  out.Flush();
  *error = out.Error();
  return *error == 0;
}

}  // namespace orv::pi2png
