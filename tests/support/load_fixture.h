#pragma once
// A headless machine in mode 12h with a folder for Pi files, and ways to look at what a load
// left: the ParamBlock, video memory and the PlaneCopy, pixel by pixel.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/line_output.h"
#include "support/bit_writer.h"
#include "pi/work_area.h"
#include "platform/machine.h"
#include "support/run_orv.h"
#include "support/scripted_host.h"

namespace orv::test {

inline std::array<u8, 48> TestPalette() {
  std::array<u8, 48> p{};
  for (int i = 0; i < 48; ++i) p[i] = static_cast<u8>(i * 5 + 3);
  return p;
}

class LoadFixture : public testing::Test {
 protected:
  explicit LoadFixture(u16 paragraphs = platform::kDefaultWorkParagraphs)
      : pc_(std::make_unique<platform::Machine>(paragraphs)) {
    pc_->SetVideoMode(platform::mode::kGraphics640x480);
  }

  platform::Machine& pc() { return *pc_; }
  pi::WorkArea Wa() { return pi::WorkArea(*pc_, 0, pc_->memory.Paragraphs()); }

  std::string Put(const std::string& name, const std::string& bytes) {
    WriteFile(dir_ / name, bytes);
    return (dir_ / name).string();
  }
  // A file of a header and pixel data, loaded.
  i16 Load(const std::string& bytes, i16 x = 0, i16 y = 0, u16 flags = pi::load_flag::kDefault,
           u16 brightness = 100) {
    return LoadFile(Put("image.pi", bytes), x, y, flags, brightness);
  }
  i16 LoadFile(const std::string& path, i16 x = 0, i16 y = 0, u16 flags = pi::load_flag::kDefault,
               u16 brightness = 100) {
    return pi::LoadImage(*pc_, display::kScreenOutput, path, 0, pc_->memory.Paragraphs(), x, y, brightness, flags);
  }

  u16 Field(u16 offset) { return Wa().Word(offset); }

  // Colour number of the pixel at x of video-memory line `line` (80 bytes a line, wrapping).
  int VideoPixel(int x, int line) {
    const u16 at = static_cast<u16>(line * 80 + x / 8);
    int c = 0;
    for (int p = 0; p < 4; ++p) c |= ((pc_->vga.Plane(p)[at] >> (7 - x % 8)) & 1) << p;
    return c;
  }
  // Pixels of the image as video memory holds them, the image at ImageX, ImageY.
  std::vector<u8> VideoImage(int image_x, int image_y, int width, int height) {
    std::vector<u8> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(static_cast<u8>(VideoPixel(image_x + x, image_y + y)));
    return out;
  }
  // Pixels of the image as the PlaneCopy holds them.
  std::vector<u8> PlaneCopyImage(int lead, int width, int height) {
    const int line_bytes = (lead + width + 7) / 8;
    const u8* copy = pc_->memory.At(pi::layout::kPlaneCopyParagraphs, 0);
    std::vector<u8> out;
    for (int y = 0; y < height; ++y)
      for (int x = lead; x < lead + width; ++x) {
        const u8* group = copy + static_cast<std::size_t>(y) * 4 * line_bytes + 4 * (x / 8);
        int c = 0;
        for (int p = 0; p < 4; ++p) c |= ((group[p] >> (7 - x % 8)) & 1) << p;
        out.push_back(static_cast<u8>(c));
      }
    return out;
  }

  std::unique_ptr<platform::Machine> pc_;
  TempDir dir_;
};

// A header for a picture of this size with the test palette.
inline PiHeader HeaderFor(int width, int height) {
  PiHeader h;
  h.width = static_cast<u16>(width);
  h.height = static_cast<u16>(height);
  h.palette = TestPalette();
  return h;
}

// A picture of random colours written as literal pairs: about ten bits a unit.
inline StreamBuilder NoiseStream(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  StreamBuilder b(width);
  b.Start(0, 0).Copy(1, 1);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 1; i < width * height / 2 + 4; ++i)
    pairs.emplace_back(static_cast<int>(random() % 16), static_cast<int>(random() % 16));
  b.Literal(pairs);
  return b;
}

inline std::vector<u8> FirstPixels(std::vector<u8> p, std::size_t count) {
  p.resize(count);
  return p;
}

}  // namespace orv::test
