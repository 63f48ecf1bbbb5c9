// Writes the seeds of fuzz_load_image that our Pi writer makes for the edge cases, each behind
// the caller's choices that the target reads first. Run by hand when the seeds change:
//   build-fuzz/fuzz/make_seeds fuzz/corpus/fuzz_load_image
#include <cstdio>
#include <string>

#include "pi_writer/pi_writer.h"

namespace {

using namespace orv;

// Prefix writes these fields out in declaration order, low byte first. A seed that sets none of
// them gets these defaults and a step count of 0.
struct Choices {
  u16 flags = 0x0F;
  i16 x = -1, y = -1;
  u16 brightness = 100;
  u16 paragraphs = 0xFFFF;
  u8 faults = 0;
  std::string steps;  // one byte each: 0 up, 1 down, 2 left, 3 right; bit 7: a refresh too
};

// The result is 13 bytes plus the steps: five words, the faults byte, a zero byte and the step
// count. The order is the format, so a field moved here shifts all that follow it.
std::string Prefix(const Choices& c) {
  std::string p;
  auto word = [&p](u16 v) {
    p.push_back(static_cast<char>(v & 0xFF));
    p.push_back(static_cast<char>(v >> 8));
  };
  word(c.flags);
  word(static_cast<u16>(c.x));
  word(static_cast<u16>(c.y));
  word(c.brightness);
  word(c.paragraphs);
  p.push_back(static_cast<char>(c.faults));
  p.push_back(0);
  // A step with bit 7 set takes the next three bytes along.
  int count = 0;
  // Counts steps, not bytes: 03 03 02 83 05 06 07 is seven bytes but four steps, since 83h takes
  // 05 06 07 along.
  for (std::size_t i = 0; i < c.steps.size(); i += (c.steps[i] & 0x80) ? 4 : 1) ++count;
  // The count has one byte, so keep a seed below 256 steps.
  p.push_back(static_cast<char>(count));
  return p + c.steps;
}

// The same seed gives the same picture on each run. The colour comes from bits 16 to 19 because
// the low bits of such a generator repeat after a few values.
tools::PiPicture Noise(int width, int height, unsigned seed) {
  tools::PiPicture p = tools::FlatPicture(width, height);
  for (u8& colour : p.pixels) {
    seed = seed * 1103515245u + 12345u;
    colour = static_cast<u8>((seed >> 16) & 15);
  }
  return p;
}

tools::PiPicture Stripes(int width, int height) {
  tools::PiPicture p = tools::FlatPicture(width, height);
  // Colours change every 7 pixels and every 3 lines: pixel (20, 4) gets 2 + 1 = 3.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.At(x, y) = static_cast<u8>((x / 7 + y / 3) & 15);
  return p;
}

bool Write(const std::string& dir, const std::string& name, const tools::PiPicture& picture, const Choices& c = {}) {
  // Encoding comes before the open, so an empty result leaves no file behind.
  const std::string bytes = tools::EncodePi(picture);
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen((dir + "/writer_" + name).c_str(), "wb");
  if (!f) return false;
  const std::string all = Prefix(c) + bytes;
  const bool ok = std::fwrite(all.data(), 1, all.size(), f) == all.size();
  // The close runs even after a short write, and its result counts because buffered bytes may fail
  // only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 64;
  }
  const std::string dir = argv[1];
  tools::PiPicture commented = Noise(16, 16, 3);
  commented.palette.reset();
  commented.comment = std::string(150, '\x82') + "\x1B[2J";  // lead bytes, then an escape
  commented.filler = "xyz";
  // The literal is split because a hex escape would take the letters a to d as further digits.
  commented.extension = std::string("\x02" "abcd" "\x07" "zz", 7);
  tools::PiPicture placed = Stripes(24, 16);
  // 470 + 16 lines reaches 486, past the screen's 480.
  placed.position = {{600, 470}};
  tools::PiPicture flat = tools::FlatPicture(640, 400, 9);
  flat.palette = std::array<u8, tools::kPiPaletteBytes>{};
  // The first failure stops the chain: later seeds are not written, earlier ones stay. Steps
  // holding zero bytes need an explicit length, or the string would end at the first.
  bool ok = Write(dir, "width2", Noise(2, 37, 1)) && Write(dir, "width3", Noise(3, 9, 2)) &&
            Write(dir, "width5", Noise(5, 12, 4)) && Write(dir, "height1", Noise(64, 1, 5)) &&
            Write(dir, "odd_333", Stripes(333, 5)) &&
            Write(dir, "tall_2x1000", Stripes(2, 1000), {.steps = std::string("\x00\x00\x01", 3)}) &&
            Write(dir, "wide_1280x8", Stripes(1280, 8), {.steps = "\x03\x03\x02\x83\x05\x06\x07"}) &&
            Write(dir, "lines_820", Stripes(8, 820)) && Write(dir, "no_palette_comment", commented) &&
            Write(dir, "position_below_screen", placed) && Write(dir, "flat_long_copies", flat) &&
            Write(dir, "small_work_area", Noise(32, 8, 6), {.paragraphs = 3000}) &&
            Write(dir, "view_wide_1280x8", Stripes(1280, 8), {.faults = 2, .steps = "\x03\x03\x02\x03"}) &&
            Write(dir, "view_tall_2x1000", Stripes(2, 1000), {.faults = 2, .steps = std::string("\x00\x00\x01", 3)}) &&
            Write(dir, "view_position_below_screen", placed, {.faults = 2, .steps = "\x01\x03"});
  return ok ? 0 : 1;
}
