#include "decoder.h"

#include <algorithm>
#include <cstring>

#include "load_status.h"
#include "pi/input_buffer.h"
#include "pi/row_sink.h"
#include "pi/work_area.h"

namespace orv::lib {
namespace {

namespace layout = pi::layout;

// One segment: InputEnd at 64 KB as in the viewer's default WorkArea, so that a header is
// read from the same first fill, and no PlaneCopy, which only a screen needs.
constexpr u16 kWorkParagraphs = layout::kPlaneCopyParagraphs;
// The header step as pi2png runs it: the comment ends at its 1Ah, and nothing reaches a screen.
constexpr u16 kLoadFlags = pi::load_flag::kShowComment;
constexpr u8 kModeNoPalette = 0x80;
constexpr u8 kLowNibble = 0x0F;
constexpr int kComponents = 3;

// A palette of 4-bit values (every low nibble 0) widened to 8 bits, 0xF0 to 0xFF, as pi2png's
// PNG shows it; any other palette as stored.
void CopyPalette(const u8* stored, pi_info& info) {
  const bool four_bit = std::all_of(stored, stored + layout::kPaletteBytes, [](u8 b) { return (b & kLowNibble) == 0; });
  for (int i = 0; i < layout::kPaletteBytes; ++i) {
    const u8 b = stored[i];
    info.palette[i / kComponents][i % kComponents] = four_bit ? static_cast<u8>(b | b >> 4) : b;
    info.stored_palette[i / kComponents][i % kComponents] = b;
  }
}

// What the header step found, into the caller's info; the comment points into the caller's
// bytes, where the first fill came from.
void FillFacts(const pi::HeaderFacts& facts, const u8* data, pi_info& info) {
  info.width = facts.width;
  info.height = facts.height;
  info.has_palette = !(facts.mode & kModeNoPalette);
  info.has_position = facts.has_position;
  info.x = static_cast<uint16_t>(facts.position_x);
  info.y = static_cast<uint16_t>(facts.position_y);
  info.aspect[0] = facts.aspect_first;
  info.aspect[1] = facts.aspect_second;
  if (facts.comment_end > facts.comment_start) {
    info.comment = data + (facts.comment_start - layout::kInputBuffer);
    info.comment_size = facts.comment_end - facts.comment_start;
  }
}

// The rows as the sink hands them on, into the caller's buffer or to the caller's function;
// the info is whole before the first row.
class ToCaller final : public pi::RowConsumer {
 public:
  ToCaller(const u8* data, pi_info& info, const RowTarget& target) : data_(data), info_(info), target_(target) {}

  void Begin(platform::Machine& pc, const pi::WorkArea& wa) override {
    FillFacts(pi::DecoderOf(pc).header, data_, info_);
    CopyPalette(wa.At(layout::kPalette), info_);
    narrow_ = target_.pixels && target_.stride < info_.width;
  }
  u8* Place(int y) override {
    return target_.pixels ? target_.pixels + static_cast<std::size_t>(y) * target_.stride : nullptr;
  }
  void Row(const u8* colours) override {
    if (target_.function && target_.function(target_.user, y_, colours) != 0) stopped_ = true;
    ++y_;
  }
  bool Failed() const override { return !target_.Rows() || narrow_ || stopped_; }
  bool Stopped() const { return stopped_; }
  bool Narrow() const { return narrow_; }

 private:
  const u8* data_;
  pi_info& info_;
  const RowTarget& target_;
  uint32_t y_ = 0;
  bool narrow_ = false;  // a buffer's stride shorter than a row
  bool stopped_ = false;
};

}  // namespace

Decoder::Decoder() : pc_(kWorkParagraphs) { pc_.mirror.SetEncoding(platform::MirrorEncoding::kOff); }

pi_status Decoder::Run(const void* data, std::size_t size, pi_info& info, const RowTarget& target) {
  info = {};
  const u8* bytes = static_cast<const u8*>(data);
  pi::MemoryInput input{bytes, size, 0};
  ToCaller caller(bytes, info, target);
  pi::RowSink sink(caller, pi::Pace::kScreenUntilTheEnd);
  const i16 result = pi::LoadImageFrom(pc_, sink, input, 0, kWorkParagraphs, kLoadFlags);
  const pi::HeaderFacts& facts = pi::DecoderOf(pc_).header;
  if (result == pi::result::kNotPi) return PI_NOT_PI;
  if (result != pi::result::kOk) {
    FillFacts(facts, bytes, info);
    return StatusOfRefusal(result, facts);
  }
  if (caller.Narrow()) return PI_BAD_ARGUMENT;
  if (caller.Stopped()) return PI_STOPPED;
  if (!target.Rows()) return PI_OK;
  info.rows_complete = static_cast<uint32_t>(sink.WholeRows());
  return sink.Truncated() ? PI_TRUNCATED : PI_OK;
}

}  // namespace orv::lib
