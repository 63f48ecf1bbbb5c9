#include "pi/header.h"

#include <cstring>
#include <optional>

#include "pi/colour_tables.h"
#include "pi/input_buffer.h"
#include "pi/line_sink.h"
#include "pi/pixel_decoder.h"

namespace orv::pi {
namespace {

namespace header {
inline constexpr u8 kSignature[2] = {0x50, 0x69};  // "Pi"
inline constexpr u8 kCommentEnd = 0x1A;
inline constexpr u8 kFillerEnd = 0x00;
inline constexpr u8 kModeNoPalette = 0x80;
inline constexpr u8 kSixteenColourPlanes = 4;
inline constexpr int kMachineBytes = 4;
inline constexpr u8 kTagPosition = 1;
inline constexpr u8 kTagIgnored = 2;
inline constexpr int kRecordBytes = 4;
}  // namespace header

constexpr u32 kMaxPlaneCopyHeight = 800;
constexpr int kScreenSpan = 640;

// The header straight out of the first fill. Everything must lie within the bytes that fill
// delivered: a header that runs past them is refused (-33) instead of being read from whatever
// the buffer held before.
class HeaderReader {
 public:
  HeaderReader(const u8* base, u32 start, u32 end) : base_(base), pos_(start), end_(end) {}
  bool Has(u32 n) const { return n <= end_ - pos_; }
  u8 Byte() { return base_[pos_++]; }
  u16 BigEndian() {
    const u16 high = Byte();
    return static_cast<u16>(high << 8 | Byte());
  }
  // Moves on past the next `value` byte; false when it is not there.
  bool SkipPast(u8 value) {
    const void* found = std::memchr(base_ + pos_, value, end_ - pos_);
    if (!found) return false;
    pos_ = static_cast<u32>(static_cast<const u8*>(found) - base_) + 1;
    return true;
  }
  u32 Position() const { return pos_; }
  void Seek(u32 pos) { pos_ = pos; }

 private:
  const u8* base_;
  u32 pos_;
  u32 end_;
};

struct Position {
  i16 x = 0, y = 0;
};

// Set-up: the caller's values, the module state, InputEnd and InputSize. Returns the paragraphs
// free for a PlaneCopy.
u32 SetUp(const WorkArea& wa, u16 plane_copy_base, i16 x, i16 y, u16 brightness, u16 flags) {
  wa.SetWord(param::kImageX, static_cast<u16>(x));
  wa.SetWord(param::kImageY, static_cast<u16>(y));
  wa.SetWord(param::kLoadFlags, flags);
  wa.SetByte(param::kPaletteBrightness, static_cast<u8>(brightness));
  wa.SetWord(param::kPlaneSegment, plane_copy_base);
  wa.SetByte(param::kLoadStatus, 0);
  wa.SetWord(param::kScrollLine, 0);
  const u32 paragraphs = wa.Paragraphs();
  const bool small = paragraphs < layout::kPlaneCopyParagraphs;
  const u32 input_end = small ? paragraphs * 16 : layout::kWorkingSegmentBytes;
  wa.SetWord(param::kInputSize, static_cast<u16>(input_end - layout::kInputBuffer));
  return small ? 0 : paragraphs - layout::kPlaneCopyParagraphs;
}

// The tagged records; the last position record counts. Any tag but 1 and 2 ends the reading,
// and the read position goes to the area's end however the reading ended.
bool ReadExtensionArea(HeaderReader& h, Position& position, HeaderFacts& facts) {
  if (!h.Has(2)) return false;
  const u16 length = h.BigEndian();
  if (!h.Has(length)) return false;
  const u32 end = h.Position() + length;
  while (h.Position() < end) {
    const u8 tag = h.Byte();
    if (tag != header::kTagPosition && tag != header::kTagIgnored) break;
    if (!h.Has(header::kRecordBytes)) return false;
    if (tag == header::kTagPosition) {
      position.x = static_cast<i16>(h.BigEndian());
      position.y = static_cast<i16>(h.BigEndian());
      facts.has_position = true;
    } else {
      h.Seek(h.Position() + header::kRecordBytes);
    }
  }
  h.Seek(end);
  return true;
}

// The ring constants of the width, and Span.
void SetGeometry(const WorkArea& wa, u16 width) {
  wa.SetWord(param::kImageWidth, width);
  wa.SetWord(param::kRingRestart, static_cast<u16>(layout::kLineRing + layout::kHistoryLines * width));
  wa.SetWord(param::kRingStep, static_cast<u16>(layout::kLinesPerFlush * width));
  wa.SetWord(param::kRingEnd, static_cast<u16>(layout::kLineRing + layout::kRingLines * width));
  wa.SetWord(param::kSpan, static_cast<u16>((wa.Word(param::kImageX) & 7) + width));
}

// A PlaneCopy for an image wider than the screen or taller than 800 lines, when it fits. The
// factors are taken in full: in 16 bits a height near 65,535 would wrap to a tiny size.
bool PlaneCopyFits(const WorkArea& wa, u32 free_paragraphs) {
  const i16 span = wa.SignedWord(param::kSpan);
  const i16 height = wa.SignedWord(param::kImageHeight);
  if (!(span > kScreenSpan || height > static_cast<i16>(kMaxPlaneCopyHeight))) return false;
  const u32 groups = (u32{wa.Word(param::kImageHeight)} + 3) / 4;
  const u32 line_bytes = (u32{wa.Word(param::kSpan)} + 7) / 8;
  return groups * line_bytes <= free_paragraphs;
}

// The steps after the open, each either going on (nothing) or refusing the file with a result.
using Refusal = std::optional<i16>;

class HeaderSteps {
 public:
  HeaderSteps(Machine& pc, const WorkArea& wa, HeaderReader& h, u16 flags, HeaderFacts& facts)
      : pc_(pc), wa_(wa), h_(h), flags_(flags), facts_(facts) {}

  // The signature, the comment (written only when its end lies within the first fill) and the
  // filler.
  Refusal SignatureAndComment() {
    if (!h_.Has(2) || h_.Byte() != header::kSignature[0] || h_.Byte() != header::kSignature[1]) return result::kNotPi;
    if (flags_ & load_flag::kShowComment) {
      const u32 start = h_.Position();
      if (!h_.SkipPast(header::kCommentEnd)) return result::kOutsideLimits;
      facts_.comment_start = start;
      facts_.comment_end = h_.Position() - 1;
      // A sink takes the comment from the facts: only the screen shows it on the console.
      if (!DecoderOf(pc_).sink)
        for (u32 i = start; i + 1 < h_.Position(); ++i) pc_.CharOut(wa_.Byte(static_cast<u16>(i)));
    }
    if (!h_.SkipPast(header::kFillerEnd)) return result::kOutsideLimits;
    return std::nullopt;
  }

  // Mode, aspect and planes; the machine bytes pass by.
  Refusal ModeAndPlanes() {
    if (!h_.Has(4)) return result::kOutsideLimits;
    mode_ = h_.Byte();
    const u8 aspect_low = h_.Byte();
    const u8 aspect_high = h_.Byte();
    const u16 aspect = static_cast<u16>(aspect_high << 8 | aspect_low);
    const u8 planes = h_.Byte();
    facts_ = {.mode = mode_, .planes = planes, .aspect_first = aspect_low, .aspect_second = aspect_high,
              .comment_start = facts_.comment_start, .comment_end = facts_.comment_end};
    if (planes != header::kSixteenColourPlanes) return result::kNot16Colours;
    const ScreenOutput* screen = DecoderOf(pc_).screen;
    if (screen && (flags_ & load_flag::kResetDisplayStart)) screen->reset_display_start(pc_, aspect);
    if (!h_.Has(header::kMachineBytes)) return result::kOutsideLimits;
    h_.Seek(h_.Position() + header::kMachineBytes);
    return std::nullopt;
  }

  // The extension records, and the caller's position or the file's, x and y decided apart.
  Refusal Placement(i16 x, i16 y) {
    Position position;
    if (!ReadExtensionArea(h_, position, facts_)) return result::kOutsideLimits;
    facts_.position_x = position.x;
    facts_.position_y = position.y;
    if (x < 0) wa_.SetWord(param::kImageX, static_cast<u16>(position.x));
    if (y < 0) wa_.SetWord(param::kImageY, static_cast<u16>(position.y));
    const u16 image_x = wa_.Word(param::kImageX);
    wa_.SetWord(param::kVramOffset,
                static_cast<u16>((image_x >> 3) + platform::kBytesPerLine * wa_.Word(param::kImageY)));
    return std::nullopt;
  }

  // Width and height with what follows from them; sizes the decoder cannot take are refused.
  Refusal Size(u32 free_paragraphs) {
    if (!h_.Has(4)) return result::kOutsideLimits;
    const u16 width = h_.BigEndian();
    const u16 height = h_.BigEndian();
    facts_.has_size = true;
    facts_.width = width;
    facts_.height = height;
    if (width < layout::kMinWidth || width > layout::kMaxWidth || height == 0) return result::kOutsideLimits;
    SetGeometry(wa_, width);
    wa_.SetWord(param::kImageHeight, height);
    wa_.SetWord(param::kLinesLeft, height);
    if (PlaneCopyFits(wa_, free_paragraphs)) wa_.SetByte(param::kLoadStatus, load_status::kPlaneCopy);
    return std::nullopt;
  }

  // For a file of another number of colours, refused at its planes: the size it declares, read
  // as for a 16-colour file, into the facts alone.
  void DeclaredSize() {
    if (!h_.Has(header::kMachineBytes)) return;
    h_.Seek(h_.Position() + header::kMachineBytes);
    Position unused;
    HeaderFacts scratch;
    if (!ReadExtensionArea(h_, unused, scratch) || !h_.Has(4)) return;
    facts_.width = h_.BigEndian();
    facts_.height = h_.BigEndian();
    facts_.has_size = true;
  }

  // The file's palette or the default one; the palette and the first byte of pixel data must
  // come from inside the first fill.
  Refusal Palette() {
    const bool has_palette = !(mode_ & header::kModeNoPalette);
    if (!h_.Has((has_palette ? layout::kPaletteBytes : 0) + 1u)) return result::kOutsideLimits;
    if (has_palette) {
      std::memcpy(wa_.At(layout::kPalette), wa_.At(h_.Position()), layout::kPaletteBytes);
      h_.Seek(h_.Position() + layout::kPaletteBytes);
    } else {
      std::memcpy(wa_.At(layout::kPalette), kDefaultPalette.data(), layout::kPaletteBytes);
    }
    const ScreenOutput* screen = DecoderOf(pc_).screen;
    if (screen && (flags_ & load_flag::kSetPalette)) screen->set_palette(pc_);
    return std::nullopt;
  }

 private:
  Machine& pc_;
  const WorkArea& wa_;
  HeaderReader& h_;
  u16 flags_;
  HeaderFacts& facts_;
  u8 mode_ = 0;
};


// From the open file, or the bytes in memory, to the pixel decoder.
i16 DecodeFrom(Machine& pc, const WorkArea& wa, u16 handle, MemoryInput* memory, u32 free_paragraphs, i16 x, i16 y,
               u16 flags) {
  wa.SetWord(param::kFileHandle, handle);

  WorkArea area = wa;
  InputBuffer in;
  in.pc = &pc;
  in.wa = &area;
  in.base = wa.Bytes();
  in.end = layout::kInputBuffer + wa.Word(param::kInputSize);
  in.memory = memory;
  FillInput(in);  // a failed read abandons the load, which then returns its result

  DecoderState& state = DecoderOf(pc);
  HeaderReader h(wa.Bytes(), layout::kInputBuffer, in.data_end);
  HeaderSteps steps(pc, wa, h, flags, state.header);
  Refusal refusal = steps.SignatureAndComment();
  if (!refusal) {
    refusal = steps.ModeAndPlanes();
    if (refusal == result::kNot16Colours) steps.DeclaredSize();
  }
  if (!refusal) refusal = steps.Placement(x, y);
  if (!refusal) refusal = steps.Size(free_paragraphs);
  if (!refusal) refusal = steps.Palette();
  if (refusal) {
    CloseInput(in);
    return *refusal;
  }

  InitColourTables(wa);
  in.pos = h.Position();
  if (state.sink) state.sink->Start(pc, wa, in);
  DecodePixels(pc, wa, in);
}

}  // namespace

i16 ReadHeaderAndDecode(Machine& pc, const WorkArea& wa, std::string_view file_name, i16 x, i16 y, u16 brightness,
                        u16 flags) {
  const u32 free_paragraphs = SetUp(wa, DecoderOf(pc).PlaneCopyBase, x, y, brightness, flags);
  const auto opened = pc.dos.Open(file_name, platform::access::kReadOnly);
  if (!opened.ok()) return static_cast<i16>(opened.error);
  return DecodeFrom(pc, wa, opened.value, nullptr, free_paragraphs, x, y, flags);
}

i16 DecodeOpenFile(Machine& pc, const WorkArea& wa, u16 handle, i16 x, i16 y, u16 brightness, u16 flags) {
  const u32 free_paragraphs = SetUp(wa, DecoderOf(pc).PlaneCopyBase, x, y, brightness, flags);
  return DecodeFrom(pc, wa, handle, nullptr, free_paragraphs, x, y, flags);
}

i16 DecodeMemory(Machine& pc, const WorkArea& wa, MemoryInput& input, u16 flags) {
  const u32 free_paragraphs = SetUp(wa, DecoderOf(pc).PlaneCopyBase, 0, 0, kFullBrightness, flags);
  return DecodeFrom(pc, wa, 0, &input, free_paragraphs, 0, 0, flags);
}

}  // namespace orv::pi
