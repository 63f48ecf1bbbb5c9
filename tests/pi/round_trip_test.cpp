// Pictures written by our Pi writer come back pixel for pixel, in video memory and the PlaneCopy.
#include <random>

#include "support/load_fixture.h"
#include "pi_writer/pi_writer.h"

namespace orv::test {
namespace {

// Draws a picture by formula, encodes it with the Pi writer, loads it at a given screen position
// and compares the result with the original pixels. Each Trip chooses the formula, size, position
// and load flags. The PlaneCopy is compared at full width when the load status reports one and
// flag 0x80 is clear; video memory is then compared line by line, as far as the screen reaches.
enum class Kind { kNoise, kDither, kShapes };

// Pictures that exercise the three codes differently: literal runs, short copies, long copies.
tools::PiPicture Picture(Kind kind, int width, int height, unsigned seed) {
  tools::PiPicture p = tools::FlatPicture(width, height);
  // A std::mt19937 gives the same numbers for the same seed everywhere, and the test seeds it with
  // width + height, so a failing case repeats exactly.
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      u8 c = 0;
      switch (kind) {
        case Kind::kNoise: c = static_cast<u8>(random() % 16); break;
        case Kind::kDither: c = static_cast<u8>(((x * 3 + y * 5) / 7 + ((x ^ y) & 1) + (random() % 5 == 0)) & 15); break;
        case Kind::kShapes: c = static_cast<u8>(((x / 37) * 3 + (y / 23) + (x * x + y * y < 40000 ? 5 : 0)) & 15); break;
      }
      p.At(x, y) = c;
    }
  p.palette = TestPalette();
  return p;
}

struct Trip {
  const char* name;
  Kind kind;
  int width, height;
  i16 x, y;
  // The last two cases pass 0x8F instead; the added bit 0x80 takes the direct path and leaves out
  // the PlaneCopy comparison.
  u16 flags = 0x0F;
};

class RoundTrips : public LoadFixture, public testing::WithParamInterface<Trip> {};

TEST_P(RoundTrips, LandWhereTheyBelong) {
  const Trip& t = GetParam();
  const tools::PiPicture picture = Picture(t.kind, t.width, t.height, static_cast<unsigned>(t.width + t.height));
  const std::string file = tools::EncodePi(picture);
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(Load(file, t.x, t.y, t.flags), 0);
  // The place of x within its group of eight pixels: x = 9 gives 1, x = 7 gives 7.
  const int lead = t.x & 7;
  const bool plane_copy = (Wa().Byte(pi::param::kLoadStatus) & pi::load_status::kPlaneCopy) && !(t.flags & 0x80);
  if (plane_copy) {
    EXPECT_EQ(PlaneCopyImage(lead, t.width, t.height), picture.pixels);
  }
  if (lead + t.width > 640 && !plane_copy) return;  // the direct path's run-on covers the rest
  // Video memory keeps the last 819 lines, each up to the screen's right edge.
  const int shown = std::min(t.width, 640 - lead);
  for (int y = std::max(0, t.height - 819); y < t.height; ++y) {
    // The offset is widened before the multiplication; row y starts y * width pixels in, as lines
    // are stored without gaps.
    const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * t.width;
    ASSERT_EQ(VideoImage(t.x, t.y + y, shown, 1), std::vector<u8>(row, row + shown)) << "line " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writer, RoundTrips,
    testing::Values(Trip{"Width2", Kind::kNoise, 2, 37, 0, 0}, Trip{"Width3", Kind::kDither, 3, 30, 0, 0},
                    Trip{"Width4", Kind::kNoise, 4, 21, 0, 0}, Trip{"Width5", Kind::kShapes, 5, 19, 0, 0},
                    Trip{"Width7AtX3", Kind::kDither, 7, 9, 3, 5}, Trip{"Width13AtX5", Kind::kNoise, 13, 10, 5, 0},
                    Trip{"Odd333x217", Kind::kDither, 333, 217, 0, 0}, Trip{"Shapes640x480", Kind::kShapes, 640, 480, 0, 0},
                    Trip{"Dither640x400AtX9", Kind::kDither, 631, 400, 9, 40},
                    Trip{"Wide641", Kind::kNoise, 641, 33, 0, 0}, Trip{"Wide1000AtX6", Kind::kShapes, 1000, 603, 6, 0},
                    Trip{"Widest1280", Kind::kDither, 1280, 99, 0, 0}, Trip{"Widest1280AtX7", Kind::kNoise, 1280, 13, 7, 0},
                    Trip{"Tall900", Kind::kShapes, 320, 901, 0, 0}, Trip{"Tall1000Odd", Kind::kDither, 77, 1003, 11, 0},
                    Trip{"Tall900Direct", Kind::kShapes, 320, 900, 0, 0, 0x8F}, Trip{"Direct640x850", Kind::kNoise, 640, 850, 0, 0, 0x8F}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace orv::test
