/*
 * Turns a decoded picture into a PNG file in two stages, with the compression left to the caller
 * in between. Decode reads the whole input file and hands it to pi2png, which calls back into
 * PngPartsWriter; that fills head_ with the signature and the chunks that precede the image data,
 * and rows_ with packed, uncompressed scanlines. Finish takes the compressed form of those rows,
 * wraps it in IDAT chunks behind head_ and closes the file. Decode has to come first, because
 * Finish copies head_ as it stands.
 */
#include "host/web_png.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

#include "pi2png/rows.h"

namespace orv::host {
namespace {

constexpr std::array<u8, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr u8 kBitDepth = 4;
constexpr u8 kPaletteColourType = 3;
constexpr u8 kFilterNone = 0;
constexpr u8 kOffsetInPixels = 0;
constexpr u8 kUnitUnknown = 0;
constexpr int kColours = 16;
// libpng's own size of an IDAT chunk, which pi2png's files have.
constexpr std::size_t kImageDataChunk = 8192;
constexpr std::string_view kCommentKey = "Comment";
constexpr std::string_view kCommentLanguage = "ja";

// CRC-32 with the low bit first, one table lookup a byte. It takes and returns the raw register,
// so the caller supplies the starting ones and the final inversion. As a check on the table, entry
// 0x80 shifts down to 1 in seven steps and becomes 0xEDB88320 in the eighth.
u32 Crc(const u8* data, std::size_t size, u32 crc) {
  static const auto kTable = [] {
    std::array<u32, 256> table{};
    for (u32 n = 0; n < 256; ++n) {
      u32 c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// PNG numbers are big-endian: 640 goes out as 00 00 02 80.
void Put32(std::vector<u8>& out, u32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(v >> shift));
}

void PutText(std::vector<u8>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void PutChunk(std::vector<u8>& out, std::string_view type, const u8* data, std::size_t size) {
  Put32(out, static_cast<u32>(size));
  // An index rather than a pointer, because the insertions below may move the buffer. The CRC runs
  // from here, so it covers type and data but not the length, which counts the data alone.
  const std::size_t start = out.size();
  PutText(out, type);
  out.insert(out.end(), data, data + size);
  Put32(out, Crc(out.data() + start, out.size() - start, 0xFFFFFFFFu) ^ 0xFFFFFFFFu);
}

void PutChunk(std::vector<u8>& out, std::string_view type, const std::vector<u8>& data) {
  PutChunk(out, type, data.data(), data.size());
}

}  // namespace

// The chunks pi2png's indexed writer has libpng write, in libpng's order, for its default
// settings (the file's palette, the picture's own pixels).
class PngPartsWriter final : public pi2png::RowConsumer {
 public:
  explicit PngPartsWriter(WebPng& png) : png_(png) {}

  void Begin(const pi2png::PictureInfo& info) override {
    width_ = info.width;
    std::vector<u8>& out = png_.head_;
    out.assign(kSignature.begin(), kSignature.end());
    std::vector<u8> header;
    Put32(header, static_cast<u32>(info.width));
    Put32(header, static_cast<u32>(info.height));
    // The three zeros are deflate compression, the standard filter method and no interlacing.
    header.insert(header.end(), {kBitDepth, kPaletteColourType, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    const auto palette = pi2png::PaletteFor(info, pi2png::PaletteValues::kFile);
    PutChunk(out, "PLTE", palette.data(), 3 * kColours);
    const pi2png::HeaderFacts& facts = info.facts;
    if (facts.has_position) {
      std::vector<u8> offset;
      // The offsets in oFFs are signed, so -1 is stored as FF FF FF FF.
      Put32(offset, static_cast<u32>(static_cast<std::int32_t>(facts.position_x)));
      Put32(offset, static_cast<u32>(static_cast<std::int32_t>(facts.position_y)));
      offset.push_back(kOffsetInPixels);
      PutChunk(out, "oFFs", offset);
    }
    // With the unit unknown, pHYs states only the pixels' shape. Equal values mean square pixels,
    // which a reader assumes anyway, and a zero gives no ratio.
    if (facts.aspect_first != 0 && facts.aspect_second != 0 && facts.aspect_first != facts.aspect_second) {
      std::vector<u8> aspect;
      Put32(aspect, facts.aspect_first);
      Put32(aspect, facts.aspect_second);
      aspect.push_back(kUnitUnknown);
      PutChunk(out, "pHYs", aspect);
    }
    if (!info.comment.empty()) {
      std::vector<u8> text;
      PutText(text, kCommentKey);
      text.insert(text.end(), {0, 0, 0});  // end of key, not compressed, compression method
      PutText(text, kCommentLanguage);
      text.insert(text.end(), {0, 0});  // end of language, no translated key
      PutText(text, pi2png::CommentText(info.comment));
      PutChunk(out, "iTXt", text);
    }
    png_.rows_.clear();
  }

  // Packs two pixels a byte, the left one in the high half, behind the filter byte each PNG row
  // starts with. A row of 5 pixels takes 1 + 3 bytes, the last with its low half zero. Colours
  // have to be below 16, or they would spill into the neighbouring pixel. Begin must have set
  // width_ before.
  void Row(const u8* colours) override {
    std::vector<u8>& rows = png_.rows_;
    rows.push_back(kFilterNone);
    int x = 0;
    for (; x + 1 < width_; x += 2) rows.push_back(static_cast<u8>(colours[x] << 4 | colours[x + 1]));
    if (x < width_) rows.push_back(static_cast<u8>(colours[x] << 4));
  }

  bool Failed() const override { return false; }

 private:
  WebPng& png_;
  int width_ = 0;
};

// False means no picture, with the reason in message_. True can also come with a message: a
// truncated file still counts as decoded.
bool WebPng::Decode(const std::string& host_path) {
  head_.clear();
  rows_.clear();
  message_.clear();
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    message_ = "cannot open " + host_path;
    return false;
  }
  std::vector<u8> bytes(static_cast<std::size_t>(st.st_size));
  // One read may return less than was asked for, so reading goes on until the buffer is full or
  // read gives nothing more; only the bytes received reach the decoder.
  std::size_t got = 0;
  for (ssize_t n; got < bytes.size() && (n = read(fd, bytes.data() + got, bytes.size() - got)) > 0;)
    got += static_cast<std::size_t>(n);
  close(fd);
  bytes.resize(got);
  PngPartsWriter writer(*this);
  pi_info info;
  const pi_status status = pi2png::DecodeInto(nullptr, bytes.data(), bytes.size(), info, writer);
  if (status < 0) {
    message_ = host_path + ": " + pi2png::DecodeMessage(status, info);
    return false;
  }
  if (status == PI_TRUNCATED) message_ = pi2png::DecodeMessage(status, info);
  return true;
}

// 20000 compressed bytes become chunks of 8192, 8192 and 3616. Chunk borders mean nothing to the
// compressed stream, which readers join again. The result lives in file_, so the next call
// overwrites it.
const std::vector<u8>& WebPng::Finish(const u8* compressed, std::size_t size) {
  file_ = head_;
  for (std::size_t at = 0; at < size; at += kImageDataChunk)
    PutChunk(file_, "IDAT", compressed + at, std::min(kImageDataChunk, size - at));
  PutChunk(file_, "IEND", nullptr, 0);
  return file_;
}

}  // namespace orv::host
