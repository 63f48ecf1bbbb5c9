/*
 * Turns a Pi file into the parts of a PNG and joins them around image data compressed elsewhere.
 * Decode reads the file into memory and lets pi2png drive PngPartsWriter, which fills the WebPng's
 * head_ and rows_. The caller compresses the rows and passes the result to Finish, so a successful
 * Decode must come first.
 */
#include "host/web/web_png.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "pi2png/png_chunks.h"
#include "pi2png/rows.h"

namespace orv::host {

// The chunks and rows pi2png's indexed writer writes, for its default settings (the file's
// palette, the picture's own pixels).
class PngPartsWriter final : public pi2png::RowConsumer {
 public:
  explicit PngPartsWriter(WebPng& png) : png_(png) {}

  void Begin(const pi2png::PictureInfo& info) override {
    width_ = info.width;
    pi2png::IndexedPngHead head;
    head.width = info.width;
    head.height = info.height;
    const auto palette = pi2png::PaletteFor(info, pi2png::PaletteValues::kFile);
    std::copy(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(head.palette.size()), head.palette.begin());
    const auto& facts = info.facts;
    if (facts.has_position)
      head.offset = std::array<i32, 2>{static_cast<i32>(facts.position_x), static_cast<i32>(facts.position_y)};
    // An aspect is written just for two unequal, nonzero values: 2 and 1 are kept, while 1 and 1
    // or 0 and 1 add none.
    if (facts.aspect_first != 0 && facts.aspect_second != 0 && facts.aspect_first != facts.aspect_second)
      head.aspect = std::array<u32, 2>{facts.aspect_first, facts.aspect_second};
    if (!info.comment.empty()) head.comment = pi2png::CommentText(info.comment);
    png_.head_.clear();
    pi2png::PutPngHead(png_.head_, head);
    png_.rows_.clear();
  }

  void Row(const u8* colours) override { pi2png::PutFilteredRow(png_.rows_, colours, width_); }

  bool Failed() const override { return false; }

 private:
  WebPng& png_;
  int width_ = 0;
};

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
  std::size_t got = 0;
  // read may return fewer bytes than asked, so it repeats until the buffer is full, the file ends
  // or a read fails.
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
  // A truncated picture still counts as decoded: the result is true and the message tells of the
  // early end.
  if (status == PI_TRUNCATED) message_ = pi2png::DecodeMessage(status, info);
  return true;
}

const std::vector<u8>& WebPng::Finish(const u8* compressed, std::size_t size) {
  // Starts from a copy, so head_ stays intact and Finish can run again for the same picture.
  file_ = head_;
  pi2png::PutImageData(file_, compressed, size);
  pi2png::PutPngEnd(file_);
  return file_;
}

}  // namespace orv::host
