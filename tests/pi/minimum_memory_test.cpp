// The smallest WorkArea that --memory accepts loads a picture with an empty comment, a palette
// and one position record; one paragraph less does not.
#include <gtest/gtest.h>

#include "display/line_output.h"
#include "pi/work_area.h"
#include "pi_writer/pi_writer.h"
#include "platform/machine.h"
#include "support/run_orv.h"

namespace orv::pi {
namespace {

// Checks both sides of the memory limit for several picture sizes. The test writes one generated
// file, and LoadWith loads it twice, each time on a new machine, so nothing from the first load
// can help or disturb the second. The two loads differ only in the paragraph count, which sizes
// the machine and is also handed to the loader.
struct SizeCase {
  int width, height;
};

class MinimumMemory : public testing::TestWithParam<SizeCase> {};

i16 LoadWith(u16 paragraphs, const std::string& path) {
  platform::Machine pc(paragraphs);
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  return LoadImage(pc, display::kScreenOutput, path, 0, paragraphs, -1, -1, 100, load_flag::kDefault);
}

TEST_P(MinimumMemory, LoadsTheSmallestPictureWithAPaletteAndAPosition) {
  test::TempDir dir;
  tools::PiPicture picture = tools::FlatPicture(GetParam().width, GetParam().height, 5);
  for (int y = 0; y < picture.height; ++y) picture.At((y * 7) % picture.width, y) = static_cast<u8>(y % 16);
  picture.palette.emplace();
  for (int i = 0; i < tools::kPiPaletteBytes; ++i) (*picture.palette)[i] = static_cast<u8>(i * 5);
  picture.position = {{8, 4}};
  const std::string path = (dir / "p.pi").string();
  test::WriteFile(path, tools::EncodePi(picture));

  EXPECT_EQ(LoadWith(platform::kMinimumWorkParagraphs, path), result::kOk);
  // Any result but kOk passes; the particular error is not fixed here.
  EXPECT_NE(LoadWith(platform::kMinimumWorkParagraphs - 1, path), result::kOk);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MinimumMemory, testing::Values(SizeCase{2, 1}, SizeCase{192, 144}, SizeCase{640, 400}));

}  // namespace
}  // namespace orv::pi
