#pragma once
// The WorkArea that the decoder works in, its ParamBlock, the load flags and status bits, the
// built-in palette and the decoder's module state.
#include <array>
#include <optional>

#include "platform/machine.h"

namespace orv::pi {

using platform::Machine;

// Byte offsets from the WorkArea's start.
namespace layout {
inline constexpr u16 kFileName = 0x0000;
inline constexpr u16 kColourTables = 0x0000;
inline constexpr u16 kPalette = 0x0100;
inline constexpr u16 kParamBlock = 0x0130;
inline constexpr u16 kLineRing = 0x0160;
inline constexpr u16 kInputBuffer = 0x1F60;
inline constexpr u32 kPlaneCopy = 0x10000;
inline constexpr u16 kPlaneCopyParagraphs = 0x1000;  // 64 KB above the WorkArea's start
inline constexpr int kPaletteBytes = 48;
inline constexpr int kFileNameMax = 255;
inline constexpr int kMaxWidth = 1280;
inline constexpr int kMinWidth = 2;
inline constexpr u32 kWorkingSegmentBytes = 0x10000;  // the first 64 KB: InputEnd at most
inline constexpr int kRingLines = 6;
inline constexpr int kHistoryLines = 2;
inline constexpr int kLinesPerFlush = 4;
inline constexpr int kColourTableBytes = 16;
}  // namespace layout

// ParamBlock fields, as offsets from the WorkArea's start; words are little-endian.
namespace param {
inline constexpr u16 kImageX = 0x0130;
inline constexpr u16 kImageY = 0x0132;
inline constexpr u16 kImageWidth = 0x0134;
inline constexpr u16 kImageHeight = 0x0136;
inline constexpr u16 kPaletteBrightness = 0x0138;  // byte
inline constexpr u16 kLoadFlags = 0x0139;          // word at an odd offset
inline constexpr u16 kLoadStatus = 0x013B;         // byte
inline constexpr u16 kRingStep = 0x013C;
inline constexpr u16 kVramOffset = 0x013E;
inline constexpr u16 kFileHandle = 0x0140;
inline constexpr u16 kRingRestart = 0x0142;
inline constexpr u16 kRingEnd = 0x0144;
inline constexpr u16 kInputSize = 0x0146;
inline constexpr u16 kScrollLine = 0x0148;
inline constexpr u16 kLinesLeft = 0x014A;
inline constexpr u16 kSpan = 0x014C;
inline constexpr u16 kPlaneSegment = 0x014E;
inline constexpr u16 kReserved = 0x0150;  // 16 bytes
}  // namespace param

namespace load_flag {
inline constexpr u16 kSetPalette = 0x01;
inline constexpr u16 kShowComment = 0x04;
inline constexpr u16 kResetDisplayStart = 0x08;
inline constexpr u16 kPlaneCopySize = 0x40;  // with a number in the high byte; changes nothing
inline constexpr u16 kDirectToVideo = 0x80;
inline constexpr u16 kDefault = 0x0F;
}  // namespace load_flag

namespace load_status {
inline constexpr u8 kScreenFull = 0x01;
inline constexpr u8 kPlaneCopy = 0x02;
}  // namespace load_status

// Results of LoadImage besides 0 and the positive DOS error codes.
namespace result {
inline constexpr i16 kOk = 0;
inline constexpr i16 kNotPi = -31;
inline constexpr i16 kNot16Colours = -32;
inline constexpr i16 kOutsideLimits = -33;  // a width, height, WorkArea or header we cannot take
}  // namespace result

// Colour, then red, green and blue: bit 0 blue, bit 1 red, bit 2 green, bit 3 brightness.
inline constexpr std::array<u8, layout::kPaletteBytes> kDefaultPalette = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x70, 0x00, 0x00, 0x70, 0x00, 0x70,
    0x00, 0x70, 0x00, 0x00, 0x70, 0x70, 0x70, 0x70, 0x00, 0x70, 0x70, 0x70,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xF0, 0x00, 0x00, 0xF0, 0x00, 0xF0,
    0x00, 0xF0, 0x00, 0x00, 0xF0, 0xF0, 0xF0, 0xF0, 0x00, 0xF0, 0xF0, 0xF0};

// A view of one WorkArea: the bytes of its first 64 KB and the fields of its ParamBlock.
class WorkArea {
 public:
  WorkArea(Machine& pc, u16 segment, u16 paragraphs)
      : base_(pc.memory.At(segment, 0)), segment_(segment), paragraphs_(paragraphs) {}

  u8* Bytes() const { return base_; }
  u8* At(u32 offset) const { return base_ + offset; }
  u16 Segment() const { return segment_; }
  u16 Paragraphs() const { return paragraphs_; }

  u16 Word(u16 offset) const { return static_cast<u16>(base_[offset] | base_[offset + 1] << 8); }
  void SetWord(u16 offset, u16 value) const {
    base_[offset] = static_cast<u8>(value);
    base_[offset + 1] = static_cast<u8>(value >> 8);
  }
  i16 SignedWord(u16 offset) const { return static_cast<i16>(Word(offset)); }
  u8 Byte(u16 offset) const { return base_[offset]; }
  void SetByte(u16 offset, u8 value) const { base_[offset] = value; }

 private:
  u8* base_;
  u16 segment_;
  u16 paragraphs_;
};

class LineSink;
struct LoadStart;
struct ScreenOutput;
struct MemoryInput;
struct InputBuffer;

// What the header step read besides the ParamBlock, for a caller that takes the picture
// somewhere other than the screen. Offsets are from the WorkArea's start, into the first fill.
struct HeaderFacts {
  u8 mode = 0;
  u8 planes = 0;
  u8 aspect_first = 0;  // the aspect bytes as they stand in the file
  u8 aspect_second = 0;
  bool has_position = false;  // a position record (tag 1); the last one counts
  i16 position_x = 0;
  i16 position_y = 0;
  u32 comment_start = 0;  // the comment's bytes, up to its end byte 1Ah (none when equal)
  u32 comment_end = 0;
  // The size as the file declares it, read whenever the header holds it: also for a size the
  // decoder refuses and for a file of another number of colours.
  bool has_size = false;
  u16 width = 0;
  u16 height = 0;
};

// The decoder's module state on one machine: the WorkArea of the most recent LoadImage and the
// paragraph address of its PlaneCopy, set at the start of every load (unset before the first),
// and where the lines of the load in progress go.
// How much of a picture shown on the screen the file held: the lines decoded before the read
// position went more than the allowed zero bytes past the file's end. The screen takes four
// lines at a flush, so of a flush in which the file ran out only its last line can be told
// whole; the count is of the lines known to be whole.
struct ScreenLines {
  int height = 0;
  int done = 0;
  int whole = 0;
  bool beyond = false;
  bool Cut() const { return whole < height; }
};

struct DecoderState final : platform::ModuleState {
  bool set = false;
  u16 LoadedWorkArea = 0;        // paragraph address
  u16 LoadedWorkParagraphs = 0;  // its size, so that nothing outside it is read
  u16 PlaneCopyBase = 0;         // paragraph address
  LineSink* sink = nullptr;      // null: the screen's line output
  const ScreenOutput* screen = nullptr;  // the screen's, for a load that shows the picture
  LoadStart* running = nullptr;  // the load in progress, where AbandonLoad goes back to
  HeaderFacts header;
  const InputBuffer* input = nullptr;  // of the load in progress, while its pixels are decoded
  ScreenLines screen_lines;            // of the last load that showed its picture
};

// The machine's decoder state, made at the first call.
DecoderState& DecoderOf(Machine& pc);

// The WorkArea of the last load on this machine, if there was one.
std::optional<WorkArea> LoadedWorkAreaOf(Machine& pc);

// Loads and shows one Pi file on the screen that `screen` draws. Returns 0, -31, -32, -33 or a
// DOS error code.
i16 LoadImage(Machine& pc, const ScreenOutput& screen, std::string_view file_name, u16 work_area, u16 work_paragraphs, i16 x, i16 y,
              u16 brightness, u16 flags);

// Loads the file open under `handle` into `sink` instead of the screen; closes it. Same results.
i16 LoadImageInto(Machine& pc, LineSink& sink, u16 handle, u16 work_area, u16 work_paragraphs, u16 flags);

// Loads a picture held in memory into `sink`, as if it were the file's bytes. Same results; no
// DOS error, since memory never fails to read.
i16 LoadImageFrom(Machine& pc, LineSink& sink, MemoryInput& input, u16 work_area, u16 work_paragraphs, u16 flags);

}  // namespace orv::pi
