#include "host/web_png.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "pi/work_area.h"
#include "pi2png/picture_info.h"
#include "pi2png/png_chunks.h"
#include "pi2png/row_sink.h"
#include "platform/machine.h"

namespace orv::host {
namespace {

// The header step as the viewer runs it, with nothing for the screen, as pi2png loads.
constexpr u16 kLoadFlags = pi::load_flag::kShowComment;

}  // namespace

// The chunks and rows pi2png's indexed writer writes, for its default settings (the file's
// palette, the picture's own pixels).
class PngPartsWriter final : public pi2png::RowConsumer {
 public:
  explicit PngPartsWriter(WebPng& png) : png_(png) {}

  void Begin(platform::Machine& pc, const pi::WorkArea& wa) override {
    const pi2png::PictureInfo info = pi2png::ReadPictureInfo(pc, wa);
    width_ = info.width;
    pi2png::IndexedPngHead head;
    head.width = info.width;
    head.height = info.height;
    const auto palette = pi2png::PaletteFor(info, pi2png::PaletteValues::kFile);
    std::copy(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(head.palette.size()), head.palette.begin());
    const pi::HeaderFacts& facts = info.facts;
    if (facts.has_position)
      head.offset = std::array<i32, 2>{static_cast<i32>(facts.position_x), static_cast<i32>(facts.position_y)};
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
  platform::Machine pc;
  pc.mirror.SetEncoding(platform::MirrorEncoding::kOff);
  const auto handle = pc.dos.AdoptReadOnly(fd, host_path);
  if (!handle.ok()) {
    message_ = "cannot open " + host_path;
    return false;
  }
  PngPartsWriter writer(*this);
  pi2png::RowSink sink(writer);
  const i16 result = pi::LoadImageInto(pc, sink, handle.value, 0, pc.memory.Paragraphs(), kLoadFlags);
  if (result != pi::result::kOk) {
    message_ = host_path + " does not load (" + std::to_string(result) + ")";
    return false;
  }
  if (sink.Truncated())
    message_ = "the file ends early: " + std::to_string(sink.WholeRows()) + " of " + std::to_string(sink.Height()) +
               " lines were whole";
  return true;
}

const std::vector<u8>& WebPng::Finish(const u8* compressed, std::size_t size) {
  file_ = head_;
  pi2png::PutImageData(file_, compressed, size);
  pi2png::PutPngEnd(file_);
  return file_;
}

}  // namespace orv::host
