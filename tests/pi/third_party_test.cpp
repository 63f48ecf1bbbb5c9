// Files from an encoder we did not write decode to the pictures beside them.
#include "support/load_fixture.h"
#include "support/pgm.h"

namespace orv::test {
namespace {

class ThirdParty : public LoadFixture, public testing::WithParamInterface<const char*> {};

TEST_P(ThirdParty, DecodesToItsPicture) {
  const std::string base = std::string(ORV_FIXTURES_DIR) + "/" + GetParam();
  const Pgm expected = ReadPgm(base + ".pgm");
  // Stops before the load when the reference picture has no width to compare with.
  ASSERT_GT(expected.width, 0);
  ASSERT_EQ(LoadFile(base + ".pi"), 0);
  EXPECT_EQ(Field(pi::param::kImageWidth), expected.width);
  EXPECT_EQ(Field(pi::param::kImageHeight), expected.height);
  EXPECT_EQ(VideoImage(0, 0, expected.width, expected.height), expected.pixels);
  const std::string palette = ReadFile(base + ".pal");
  // The explicit length of 48 bytes, 16 colours of three, keeps zero bytes from ending the string
  // early.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Wa().At(pi::layout::kPalette)), 48), palette);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ThirdParty,
                         testing::Values("future_640x400_nd", "storm_320x200_fs", "aqua_333x217_fs"));

}  // namespace
}  // namespace orv::test
