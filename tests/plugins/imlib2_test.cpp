// The Imlib2 loader through Imlib2 itself, as feh uses it: IMLIB2_LOADER_PATH names the folder
// that holds the built pi.so.
#include <gtest/gtest.h>
// Without X11's headers, whose macros (None, Bool) would clash with the test framework's names.
#define X_DISPLAY_MISSING
#include <Imlib2.h>

#include <cstdlib>
#include <string>

#include "pi_writer/pi_writer.h"
#include "support/plugin_pictures.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

// The picture loaded into Imlib2's context, freed with its cache entry at the end.
class Loaded {
 public:
  explicit Loaded(const std::filesystem::path& path)
      : image_(imlib_load_image_with_errno_return(path.c_str(), &error_)) {
    if (image_) imlib_context_set_image(image_);
  }
  ~Loaded() {
    if (!image_) return;
    imlib_context_set_image(image_);
    imlib_free_image_and_decache();
  }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  explicit operator bool() const { return image_ != nullptr; }
  int Error() const { return error_; }

 private:
  int error_ = 0;
  Imlib_Image image_;
};

void ExpectPixels(const ExpectedPicture& picture, int rows) {
  ASSERT_EQ(imlib_image_get_width(), picture.width);
  ASSERT_EQ(imlib_image_get_height(), picture.height);
  EXPECT_FALSE(imlib_image_has_alpha());
  const uint32_t* data = imlib_image_get_data_for_reading_only();
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = data[static_cast<std::size_t>(y) * picture.width + x];
      ASSERT_EQ((Rgb{static_cast<u8>(p >> 16), static_cast<u8>(p >> 8), static_cast<u8>(p)}), picture.At(x, y))
          << picture.name << " at " << x << "," << y;
      ASSERT_EQ(p >> 24, 0xFFu) << picture.name << " at " << x << "," << y;
    }
}

class Imlib2Loader : public testing::Test {
 protected:
  TempDir dir_;
};

// Each fixture and sample opens at its own size, opaque, in the fixture's colours.
TEST_F(Imlib2Loader, EveryPictureOpensWithItsColours) {
  for (const ExpectedPicture& picture : ExpectedPictures(dir_.path())) {
    Loaded image(picture.file);
    ASSERT_TRUE(image) << picture.name << ": " << imlib_strerror(image.Error());
    ExpectPixels(picture, picture.height);
  }
}

// A program that asks for progress sees the rows arrive, band after band, to the last.
TEST_F(Imlib2Loader, ProgressComesRowsAtATime) {
  const ExpectedPicture picture = ExpectedPictures(dir_.path()).front();
  static std::vector<int> rows_done;
  rows_done.clear();
  imlib_context_set_progress_function(+[](Imlib_Image, char, int, int y, int, int h) {
    rows_done.push_back(y + h);
    return 1;
  });
  imlib_context_set_progress_granularity(10);
  {
    Loaded image(picture.file);
    ASSERT_TRUE(image);
  }
  imlib_context_set_progress_function(nullptr);
  ASSERT_GT(rows_done.size(), 1u);
  EXPECT_TRUE(std::is_sorted(rows_done.begin(), rows_done.end()));
  EXPECT_EQ(rows_done.back(), picture.height);
}

// A cut picture opens at its whole height with its whole rows.
TEST_F(Imlib2Loader, ACutPictureOpensWithItsWholeRows) {
  const CutPicture cut = CutStorm(dir_.path());
  WriteFile(dir_ / "cut.pi", cut.bytes);
  Loaded image(dir_ / "cut.pi");
  ASSERT_TRUE(image) << imlib_strerror(image.Error());
  ExpectPixels(cut.whole, cut.rows_whole);
}

// A damaged file is refused as a bad image; a file that is not Pi at all is no file of ours.
TEST_F(Imlib2Loader, DamagedFilesAreRefused) {
  const std::size_t before = PeakMemory();
  for (const DamagedFile& damaged : DamagedFiles()) {
    const auto path = dir_ / (damaged.name + ".pi");
    WriteFile(path, damaged.bytes);
    Loaded image(path);
    EXPECT_FALSE(image) << damaged.name;
    EXPECT_EQ(image.Error(), damaged.status == PI_NOT_PI ? IMLIB_ERR_NO_LOADER : IMLIB_ERR_BAD_IMAGE)
        << damaged.name;
  }
  EXPECT_LT(PeakMemory() - before, kDamagedFilesMemory);
}

// Imlib2 holds no side over 32,767 pixels: a taller picture is refused, and a line says why.
TEST_F(Imlib2Loader, APictureTallerThanImlib2HoldsIsRefusedWithALine) {
  WriteFile(dir_ / "tall.pi", tools::EncodePi(tools::FlatPicture(2, 40000, 5)));
  testing::internal::CaptureStderr();
  {
    Loaded image(dir_ / "tall.pi");
    EXPECT_FALSE(image);
    EXPECT_EQ(image.Error(), IMLIB_ERR_BAD_IMAGE);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Imlib2 pi loader: " + (dir_ / "tall.pi").string() + ": 2x40000 is larger than Imlib2 can hold (32767 pixels a side)\n");
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) {
  setenv("IMLIB2_LOADER_PATH", ORV_IMLIB2_LOADER_PATH, 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
