// Headless runs that write what the screen showed.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/png_read.h"
#include "support/run_orv.h"

namespace orv::test {
namespace fs = std::filesystem;

namespace {

// The stem alone: the fixture copy adds ".pi", while the runs pass the bare name and leave the
// extension to the program.
constexpr const char* kPicture = "storm_320x200_fs";

class HeadlessSnapshots : public ::testing::Test {
 protected:
  HeadlessSnapshots() {
    fs::copy_file(fs::path(ORV_FIXTURES_DIR) / (std::string(kPicture) + ".pi"), dir_ / (std::string(kPicture) + ".pi"));
  }

  RunResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), "--headless");
    return RunOrv(args, dir_.path());
  }

  // Compares each byte with the same channel of the first pixel: byte 7 is a green value, and 7 %
  // 3 = 1 picks the first green. An image of one pixel or none counts as one colour.
  static bool OneColour(const Image& image) {
    for (std::size_t i = 3; i < image.rgb.size(); ++i)
      if (image.rgb[i] != image.rgb[i % 3]) return false;
    return true;
  }

  TempDir dir_;
};

TEST_F(HeadlessSnapshots, OneAtEveryWaitAndTheLastAtTheEnd) {
  const RunResult r = Run({"--snapshots=shots", "--snapshot=last.png", "--keys=", "/k", kPicture});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto first = ReadPng(dir_ / "shots" / "0001.png");
  const auto last = ReadPng(dir_ / "last.png");
  // Both reads must have succeeded before the images are dereferenced below.
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->width, 640);
  EXPECT_EQ(first->height, 480);
  EXPECT_FALSE(OneColour(*first));
  // The final snapshot has to be the picture from the wait, not a screen cleared on the way out.
  EXPECT_EQ(last->rgb, first->rgb);
  EXPECT_FALSE(fs::exists(dir_ / "shots" / "0002.png"));
}

TEST_F(HeadlessSnapshots, WithoutWaitsTheSnapshotKeepsTheLastImageShown) {
  // This run waits because of /k and only supplies the reference image; the next one has no /k and
  // must end on the same pixels.
  ASSERT_EQ(Run({"--snapshots=shots", "--keys=", "/k", kPicture}).status, 0);
  const RunResult r = Run({"--snapshot=a.png", kPicture});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto at_wait = ReadPng(dir_ / "shots" / "0001.png");
  const auto at_end = ReadPng(dir_ / "a.png");
  ASSERT_TRUE(at_wait && at_end);
  EXPECT_EQ(at_end->rgb, at_wait->rgb);
}

TEST_F(HeadlessSnapshots, EveryScriptedKeyIsOneMoreWait) {
  // Each key goes on to the same picture again: a pattern matching it twice shows it twice.
  fs::copy_file(dir_ / (std::string(kPicture) + ".pi"), dir_ / "again.pi");
  // "*" matches both copies: the wait at the first gives 0001.png, <Space> moves on, and the wait
  // at the second gives 0002.png.
  const RunResult r = Run({"--snapshots=shots", "--keys=<Space>", "/k", "*"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "0002.png"));
  EXPECT_FALSE(fs::exists(dir_ / "shots" / "0003.png"));
}

TEST_F(HeadlessSnapshots, TypeAheadIsInTheBufferBeforeTheProgramStarts) {
  // Without /k only a key pressed while the image loads makes the view wait.
  ASSERT_EQ(Run({"--snapshots=none", kPicture}).status, 0);
  EXPECT_FALSE(fs::exists(dir_ / "none" / "0001.png"));
  ASSERT_EQ(Run({"--snapshots=typed", "--type-ahead=x", kPicture}).status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "typed" / "0001.png"));
}

TEST_F(HeadlessSnapshots, AnUnusableSnapshotDirectoryIsABadOption) {
  // A regular file stands where the parent folder should be, so taken/shots cannot be created.
  WriteFile(dir_ / "taken", "x");
  const RunResult r = Run({"--snapshots=taken/shots", kPicture});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("snapshot"), std::string::npos);
}

}  // namespace
}  // namespace orv::test
