// LoadImage on arbitrary file bytes, then the view's first pass and a few sideways and
// vertical steps over what was loaded.
//
// The input's first bytes are the caller's choices, the rest is the file:
//   0-1 LoadFlags   2-3 x   4-5 y   6-7 brightness   8-9 WorkArea paragraphs (0x1F7 up)
//   10  bit 0: a read fails part way, at byte 256 x (byte 11); bit 1: the front end's view
//       shows the file with /k and the steps typed as arrow keys, instead of a load and the
//       view's moves made here
//   12  the number of steps that follow (0 to 15), then one byte each:
//       bits 0-1 up, down, left, right; with bit 7 set also a column refresh (and one of a
//       pair of byte columns) at a column, row and video offset taken from the next three bytes
#include "display/line_output.h"
#include "display/scrolling.h"
#include "front/image_view.h"
#include "fuzz_support.h"
#include "pi/fuzz_bounds.h"
#include "pi/work_area.h"

namespace {

using namespace orv;
using platform::Machine;
using u64 = std::uint64_t;

constexpr int kScreenWidth = platform::kScreenWidth;
constexpr int kScreenHeight = platform::kScreenHeight;
constexpr int kColumnPixels = 16;
constexpr int kColumnsOnScreen = kScreenWidth / kColumnPixels;
// Work of a load: at most this many decoder steps for each bit of the file and each pixel.
constexpr u64 kStepsPerBitOrPixel = 4;

// The decoder takes every image to its last line, also when the file ends early; a header may
// ask for 1,280 x 65,535 pixels. Such a load is followed up to this many pixels and then cut
// short, so that the fuzzer's time goes to many inputs rather than to a few long ones; the
// end-to-end suite runs such images to their end. Every path of the line output is still
// reached below it: a PlaneCopy (801 lines of 2 pixels, or 641 x 4), the scroll while loading
// (a position below line 480), video memory wrapping (820 lines of up to 80 pixels).
constexpr u64 kMaxPixelsFollowed = u64{1} << 16;

struct LoadCutShort {};

constexpr int kFirstPassColumnsFollowed = 2 * 40;

// Holds the running load to its bound at every flush, from the lines output so far.
class LoadHost : public platform::HostPort {
 public:
  LoadHost(u64 file_bits, const u8* work_area) : file_bits_(file_bits), work_area_(work_area) {}
  void Type(u16 key) { keys_.push_back(key); }
  void Wait(Machine& pc) override {
    if (next_ == keys_.size()) pc.EndProgram(0);
    pc.keyboard.Push(keys_[next_++]);
  }
  void LinesDrawn(Machine&, int lines) override {
    const u16 width = static_cast<u16>(work_area_[pi::param::kImageWidth] | work_area_[pi::param::kImageWidth + 1] << 8);
    lines_ += static_cast<u64>(lines);
    // The four lines of the ring that may lie below the last one count as output.
    const u64 pixels = (lines_ + 4) * width;
    ORV_FUZZ_CHECK(pi::fuzz_bounds::steps <= kStepsPerBitOrPixel * (file_bits_ + pixels));
    if (pixels > kMaxPixelsFollowed) throw LoadCutShort{};
  }

 private:
  u64 file_bits_;
  const u8* work_area_;
  u64 lines_ = 0;
  std::vector<u16> keys_;
  std::size_t next_ = 0;
};

constexpr u16 kArrowKeys[4] = {platform::key::kUp, platform::key::kDown, platform::key::kLeft, platform::key::kRight};

u16 Paragraphs(u16 chosen) {
  return chosen < platform::kMinimumWorkParagraphs ? static_cast<u16>(0xFFFF - chosen) : chosen;
}

// The view's scroll limits and moves over the image of the last load, as signed 16-bit values.
struct View {
  Machine& pc;
  i16 limit_x = 0, limit_y = 0, column = 0, row = 0;

  View(Machine& machine, const pi::WorkArea& wa) : pc(machine) {
    const i16 x = wa.SignedWord(pi::param::kImageX), y = wa.SignedWord(pi::param::kImageY);
    const i16 w = wa.SignedWord(pi::param::kImageWidth), h = wa.SignedWord(pi::param::kImageHeight);
    limit_y = std::max<i16>(0, static_cast<i16>(h + y - kScreenHeight));
    limit_x = std::max<i16>(0, static_cast<i16>(static_cast<i16>(w + x - kScreenWidth) / kColumnPixels));
    row = limit_y;
  }
  u16 Offset(int k) const { return static_cast<u16>(row * platform::kBytesPerLine + k * 2); }
  void Redraw(int k) { display::RedrawColumn(pc, static_cast<u16>(k), static_cast<u16>(row), Offset(k)); }

  // A position far right of the screen gives thousands of columns to pass, each redrawn alike;
  // the first ones show all that the rest would.
  void FirstPass() {
    for (int c = 1; c <= std::min<int>(limit_x, kFirstPassColumnsFollowed); ++c) {
      display::SetDisplayStart(pc, static_cast<i16>(c), row);
      Redraw(c + kColumnsOnScreen - 1);
    }
    column = std::min<i16>(limit_x, kFirstPassColumnsFollowed);
  }
  void Step(u8 key) {
    switch (key & 3) {
      case 0:
        if (limit_y > 0 && row > 0) {
          row = static_cast<i16>(row % 4 ? row - row % 4 : row - 4);
          display::SetDisplayStart(pc, column, row);
        }
        break;
      case 1:
        if (limit_y > 0 && row + 3 < limit_y) {
          display::SetDisplayStart(pc, column, static_cast<i16>(row + 4));
          row = static_cast<i16>(row + 4);
        }
        break;
      case 2:
        if (limit_x > 0 && column > 0) {
          column = static_cast<i16>(column - 1);
          display::SetDisplayStart(pc, column, row);
          Redraw(column);
        }
        break;
      default:
        if (limit_x > 0 && column < limit_x) {
          display::SetDisplayStart(pc, static_cast<i16>(column + 1), row);
          Redraw(column + kColumnsOnScreen);
          column = static_cast<i16>(column + 1);
        }
        break;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader in(data, size);
  const u16 flags = in.Word();
  const i16 x = static_cast<i16>(in.Word());
  const i16 y = static_cast<i16>(in.Word());
  const u16 brightness = in.Word();
  const u16 paragraphs = Paragraphs(in.Word());
  const u8 faults = in.Byte();
  const u8 fault_at = in.Byte();
  const int step_count = in.Byte() & 15;
  u8 steps[15][4] = {};
  for (int i = 0; i < step_count; ++i) {
    steps[i][0] = in.Byte();
    if (steps[i][0] & 0x80)
      for (int k = 1; k < 4; ++k) steps[i][k] = in.Byte();
  }
  const std::string path = fuzz::ScratchDir() + "/IMAGE.PI";
  const std::string_view file(reinterpret_cast<const char*>(in.Rest()), in.RestSize());
  fuzz::WriteWholeFile(path, in.Rest(), in.RestSize());

  Machine pc(paragraphs);
  LoadHost host(u64{file.size()} * 8, pc.memory.Data());
  pc.SetHost(&host);
  std::string sent;
  fuzz::CollectMirror(pc, platform::MirrorEncoding::kUtf8, sent);
  if (faults & 1) pc.dos.Inject({platform::InjectedFault::Operation::kRead, "IMAGE.PI", u32{fault_at} * 256});
  pc.SetVideoMode(platform::mode::kGraphics640x480);

  pi::fuzz_bounds::steps = 0;
  const bool front_view = faults & 2;
  i16 result = pi::result::kOk;
  try {
    if (front_view) {
      front::Program program{pc, {}, {}, {}};
      program.settings.Brightness = static_cast<i16>(brightness);
      program.settings.LoadFlags = flags;
      program.settings.PosX = x;
      program.settings.PosY = y;
      program.settings.ViewFlags = front::view_flag::kWaitForKey;
      program.settings.WorkArea = pc.memory.Segment();
      program.settings.WorkParagraphs = paragraphs;
      for (int i = 0; i < step_count; ++i) host.Type(kArrowKeys[steps[i][0] & 3]);
      host.Type(platform::key::kSpace);
      fuzz::RunToEnd([&] { front::ViewImage(program, path); });
    } else {
      result = pi::LoadImage(pc, display::kScreenOutput, path, pc.memory.Segment(), paragraphs, x, y, brightness, flags);
    }
  } catch (const LoadCutShort&) {
    return 0;
  }
  ORV_FUZZ_CHECK(result >= 0 || result == pi::result::kNotPi || result == pi::result::kNot16Colours ||
                 result == pi::result::kOutsideLimits);
  ORV_FUZZ_CHECK(pc.dos.OpenHandles() == 0);

  const pi::WorkArea wa(pc, pc.memory.Segment(), paragraphs);
  if (pi::fuzz_bounds::steps > 0) {
    const u64 pixels = u64{wa.Word(pi::param::kImageWidth)} * wa.Word(pi::param::kImageHeight);
    ORV_FUZZ_CHECK(pi::fuzz_bounds::steps <= kStepsPerBitOrPixel * (u64{file.size()} * 8 + pixels));
  }
  if (!front_view && result == pi::result::kOk) {
    View view(pc, wa);
    view.FirstPass();
    for (int i = 0; i < step_count; ++i) view.Step(steps[i][0]);
  }
  // Whatever it is asked, after any load, the refresh reads nothing outside the WorkArea.
  for (int i = 0; i < step_count; ++i) {
    if (!(steps[i][0] & 0x80)) continue;
    const u16 row = static_cast<u16>(steps[i][2] << 2), offset = static_cast<u16>(steps[i][3] << 8 | steps[i][1]);
    display::RedrawColumn(pc, static_cast<u16>(steps[i][1] << 4 | (steps[i][0] >> 2 & 15)), row, offset);
    display::RedrawByteColumns(pc, static_cast<i16>(steps[i][1] << 8 | steps[i][3]), row, offset);
  }
  fuzz::CheckMirror(pc, platform::MirrorEncoding::kUtf8, sent);
  ORV_FUZZ_CHECK(fuzz::ReadWholeFile(path) == file);
  return 0;
}
