// What our writer writes, the viewer's own decoder puts on the screen pixel for pixel; and the
// bundled samples are whole, clean files.
#include <filesystem>
#include <random>

#include "host/pi_writer_reference_decoder.h"
#include "support/load_fixture.h"
#include "pi_writer/pi_writer.h"
#include "platform/sjis.h"

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

class WriterThroughDecoder : public test::LoadFixture {
 protected:
  // Loads the file at 0,0 and gives the picture as video memory shows it.
  std::vector<u8> Shown(const PiPicture& p) {
    EXPECT_EQ(Load(EncodePi(p)), 0) << p.width << "x" << p.height;
    return VideoImage(0, 0, p.width, p.height);
  }
};

PiPicture Random(int width, int height, unsigned seed, int colours) {
  PiPicture p = FlatPicture(width, height);
  std::mt19937 random(seed);
  for (u8& c : p.pixels) c = static_cast<u8>(random() % 3 ? random() % colours : random() % 16);
  p.palette = test::TestPalette();
  return p;
}

TEST_F(WriterThroughDecoder, EverySmallSizeComesBack) {
  for (int colours : {2, 16})
    for (int width = 2; width <= 17; ++width)
      for (int height = 1; height <= 9; ++height) {
        const PiPicture p = Random(width, height, static_cast<unsigned>(width * 17 + height), colours);
        ASSERT_EQ(Shown(p), p.pixels) << width << "x" << height;
      }
}

TEST_F(WriterThroughDecoder, ALongCopyOfMoreThanSeventeenBitsComesBack) {
  // 640x480 of one colour but for a dot at the end: a copy of 153,599 units, then literals.
  PiPicture p = FlatPicture(640, 480, 6);
  p.At(639, 479) = 1;
  p.palette = test::TestPalette();
  EXPECT_EQ(Shown(p), p.pixels);
}

std::vector<fs::path> SampleFiles(const char* extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(ORV_SOURCE_DIR) / "samples"))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(WriterThroughDecoder, SamplesShowWhatTheyHold) {
  const auto files = SampleFiles(".pi");
  ASSERT_GE(files.size(), 5u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto picture = test::ReferenceDecode(test::ReadFile(file));
    ASSERT_TRUE(picture);
    ASSERT_EQ(LoadFile(file.string(), -1, -1), 0);
    const int x = Field(pi::param::kImageX), y = Field(pi::param::kImageY);
    EXPECT_EQ(x, picture->position ? picture->position->first : 0);
    EXPECT_EQ(y, picture->position ? picture->position->second : 0);
    // Video memory holds the last 819 lines, up to the screen's right edge.
    const int shown = std::min(picture->width, 640 - x);
    for (int line = std::max(0, picture->height - 819); line < picture->height; ++line) {
      const auto row = picture->pixels.begin() + static_cast<std::ptrdiff_t>(line) * picture->width;
      ASSERT_EQ(VideoImage(x, y + line, shown, 1), std::vector<u8>(row, row + shown)) << "line " << line;
    }
    // The comment reaches the console and the terminal: printable Shift-JIS only.
    EXPECT_FALSE(picture->comment.empty());
    for (char c : picture->comment) EXPECT_GE(static_cast<u8>(c), 0x20);
    EXPECT_EQ(platform::sjis::ToUtf8(picture->comment).find("\xEF\xBF\xBD"), std::string::npos);
  }
}

TEST(PiWriterSamples, DocumentsAreShiftJisLinesThatFitTheScreen) {
  const auto files = SampleFiles(".doc");
  ASSERT_GE(files.size(), 3u);
  std::size_t longest = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string text = test::ReadFile(file);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      const std::string line = text.substr(at, end - at);
      EXPECT_LT(line.size(), 80u) << line;  // a line of 80 bytes takes two rows
      for (char c : line) EXPECT_GE(static_cast<u8>(c), 0x20);
      EXPECT_EQ(platform::sjis::ToUtf8(line).find("\xEF\xBF\xBD"), std::string::npos);
      ++lines;
      at = end + 2;
    }
    longest = std::max(longest, lines);
    EXPECT_TRUE(fs::exists(fs::path(file).replace_extension(".pi")));
  }
  EXPECT_GT(longest, 23u);  // one document turns a page
}

}  // namespace
}  // namespace orv::tools
