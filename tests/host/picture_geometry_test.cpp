/*
 * Checks the arithmetic that places a 4:3 picture in a window: tables of window sizes run through
 * the whole-scale fit and the largest fit, each compared with an exact rectangle, and a plain test
 * covers the scale chosen for a given width and height.
 */
#include "host/picture_geometry.h"

#include <gtest/gtest.h>

namespace orv::host {
namespace {

struct FitCase {
  int window_width, window_height;
  PictureRect picture;
};

class PictureFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(PictureFit, KeepsTheScreenCentredAtAWholeScale) {
  EXPECT_EQ(FitPicture(GetParam().window_width, GetParam().window_height), GetParam().picture);
}

// At 1920x1080 twice 640x480 is the largest whole scale, so the margins are (1920-1280)/2 = 320
// and (1080-960)/2 = 60. A window too small for scale 1 gets a shrunken picture instead: 640x300
// gives 400x300.
INSTANTIATE_TEST_SUITE_P(Windows, PictureFit,
                         ::testing::Values(FitCase{640, 480, {0, 0, 640, 480}},
                                           FitCase{1280, 960, {0, 0, 1280, 960}},
                                           FitCase{1920, 1080, {320, 60, 1280, 960}},
                                           FitCase{1000, 500, {180, 10, 640, 480}},
                                           FitCase{2000, 480, {680, 0, 640, 480}},
                                           FitCase{320, 480, {0, 120, 320, 240}},
                                           FitCase{640, 300, {120, 0, 400, 300}}));

class PictureFill : public ::testing::TestWithParam<FitCase> {};

TEST_P(PictureFill, IsTheLargestFourByThreeThatFitsCentred) {
  EXPECT_EQ(FillPicture(GetParam().window_width, GetParam().window_height), GetParam().picture);
}

// The expected sides are 4 and 3 times one whole unit, the smaller of width/4 and height/3 rounded
// down. 1000x500 gives 166, hence 664x498; 3x100 gives 0, an empty rectangle.
INSTANTIATE_TEST_SUITE_P(Windows, PictureFill,
                         ::testing::Values(FitCase{640, 480, {0, 0, 640, 480}},
                                           FitCase{1280, 960, {0, 0, 1280, 960}},
                                           FitCase{1920, 1080, {240, 0, 1440, 1080}},
                                           FitCase{900, 600, {50, 0, 800, 600}},
                                           FitCase{1000, 500, {168, 1, 664, 498}},
                                           FitCase{320, 480, {0, 120, 320, 240}},
                                           FitCase{641, 481, {0, 0, 640, 480}},
                                           FitCase{3, 100, {1, 50, 0, 0}}));

TEST(DefaultScale, LargestThatFitsAtMostTwo) {
  EXPECT_EQ(DefaultScale(1024, 768), 1);
  EXPECT_EQ(DefaultScale(1280, 1024), 2);
  // Scale 4 would fit here, but the result stops at 2.
  EXPECT_EQ(DefaultScale(3840, 2160), 2);
  // Even scale 1 is too high for 400 lines; 1 is still the least returned.
  EXPECT_EQ(DefaultScale(800, 400), 1);
}

}  // namespace
}  // namespace orv::host
