// Reading the file through the InputBuffer: refills, the end of the data, failed reads.
#include "support/load_fixture.h"

namespace orv::test {
namespace {

// Loads one 640 by 400 noise picture through injected read faults, shortened files and a small
// work area, and compares lines of video memory with the pixels the stream builder recorded. The
// fixture builds stream and file anew for each test, which then loads the whole file, a prefix of
// it or a tiny file of its own. Faults and cuts are placed relative to kInputSize to hit the edges
// of buffer fills.
constexpr int kWidth = 640, kHeight = 400;
constexpr std::size_t kInputSize = 57504;

class InputBufferTest : public LoadFixture {
 protected:
  InputBufferTest() : stream_(NoiseStream(kWidth, kHeight, 11)), file_(HeaderFor(kWidth, kHeight).Bytes() + stream_.Finish()) {}
  std::vector<u8> Expected(int lines) { return FirstPixels(stream_.Pixels(), static_cast<std::size_t>(kWidth) * lines); }
  std::vector<u8> Shown(int lines) { return VideoImage(0, 0, kWidth, lines); }

  // Keep stream_ above file_: members are initialised in declaration order, and file_ is built
  // from stream_.Finish().
  StreamBuilder stream_;
  std::string file_;
};

TEST_F(InputBufferTest, ReadFailingInTheMiddleKeepsTheUpperPart) {
  ASSERT_GT(file_.size(), 2 * kInputSize);
  // Offset 57604 lies 100 bytes into the second fill, so lines decoded from the first fill must
  // survive while the last line stays colour 0.
  pc().dos.Inject({platform::InjectedFault::Operation::kRead, "image.pi", kInputSize + 100, 30});
  EXPECT_EQ(Load(file_), 30);
  EXPECT_EQ(pc().dos.OpenHandles(), 0);
  EXPECT_EQ(Shown(100), Expected(100));
  EXPECT_EQ(VideoImage(0, kHeight - 1, kWidth, 1), std::vector<u8>(kWidth, 0));
}

TEST_F(InputBufferTest, FirstFillFailing) {
  pc().dos.Inject({platform::InjectedFault::Operation::kRead, "image.pi", 0, 5});
  EXPECT_EQ(Load(file_), 5);
  EXPECT_EQ(pc().dos.OpenHandles(), 0);
}

TEST_F(InputBufferTest, FileCutShortStillEnds) {
  // The sizes end inside the second fill, exactly at the end of the first, one byte before it and
  // exactly at the end of the second.
  for (std::size_t size : {std::size_t{70000}, kInputSize, kInputSize - 1, 2 * kInputSize}) {
    EXPECT_EQ(Load(file_.substr(0, size)), 0) << size;
    EXPECT_EQ(Shown(100), Expected(100)) << size;
    EXPECT_EQ(pc().dos.OpenHandles(), 0);
  }
}

TEST_F(InputBufferTest, SmallWorkAreaRefillsMoreOften) {
  // The new machine replaces the fixture's, so the video mode has to be set again.
  pc_ = std::make_unique<platform::Machine>(3000);
  pc().SetVideoMode(platform::mode::kGraphics640x480);
  EXPECT_EQ(Load(file_), 0);
  EXPECT_EQ(Field(pi::param::kInputSize), 39968);
  EXPECT_EQ(Shown(kHeight), Expected(kHeight));
}

TEST_F(InputBufferTest, BytesPastTheDataAreZeroWhateverTheBufferHeld) {
  // A buffer of one-bits would keep a length code going for ever; past the data it reads as 0.
  const std::string file = HeaderFor(8, 8).Bytes() + "\xC9";
  ASSERT_EQ(Load(file + std::string(64, '\0')), 0);
  const std::vector<u8> with_zeros = VideoImage(0, 0, 8, 8);
  std::memset(Wa().At(pi::layout::kInputBuffer), 0xFF, kInputSize);
  EXPECT_EQ(Load(file), 0);
  EXPECT_EQ(VideoImage(0, 0, 8, 8), with_zeros);
}

}  // namespace
}  // namespace orv::test
