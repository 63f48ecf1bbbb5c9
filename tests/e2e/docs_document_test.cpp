// The document of an image, shown by the built program: 'D' at a /k wait, and /d after every
// image. The snapshots must show the text screen exactly as the DOS/V console draws the text.
#include <png.h>

#include <gtest/gtest.h>

#include "pi_writer/pi_writer.h"
#include "platform/machine.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// "日本語の説明です" in Shift-JIS, and as the terminal mirror writes it.
const std::string kJapaneseSjis = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x90\xE0\x96\xBE\x82\xC5\x82\xB7";
const std::string kJapaneseUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xAA\xAC\xE6\x98\x8E\xE3\x81\xA7\xE3\x81\x99";

std::vector<u8> ReadSnapshot(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  EXPECT_EQ(image.width, static_cast<unsigned>(platform::kScreenWidth));
  EXPECT_EQ(image.height, static_cast<unsigned>(platform::kScreenHeight));
  return rgb;
}

// The text screen that this output gives on a machine of our own, straight after the mode set.
std::vector<u8> TextScreenShowing(std::string_view console_bytes) {
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kText80x25);
  pc.WriteStandardOutput(console_bytes);
  return pc.vga.Render();
}

std::string NumberedLines(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

class DocumentRunTest : public ::testing::Test {
 protected:
  DocumentRunTest() {
    tools::PiPicture picture = tools::FlatPicture(64, 40, 9);
    for (int x = 0; x < picture.width; ++x) picture.At(x, x % picture.height) = 14;
    test::WriteFile(dir_ / "PIC.PI", tools::EncodePi(picture));
  }

  TempDir dir_;
};

TEST_F(DocumentRunTest, KeyDShowsTheDocumentPageByPage) {
  const std::string document = kJapaneseSjis + "\r\n" + NumberedLines(2, 24);
  test::WriteFile(dir_ / "PIC.DOC", document);

  const RunResult run = RunOrv({"--headless", "--keys=D<Space>", "--snapshots=snaps", "/k", "PIC"}, dir_.path());

  ASSERT_EQ(run.status, 0) << run.err;
  // The image, the page wait before the 24th line, the wait at the end.
  EXPECT_TRUE(fs::exists(dir_ / "snaps/0003.png"));
  EXPECT_FALSE(fs::exists(dir_ / "snaps/0004.png"));
  const std::string first_page = kJapaneseSjis + "\r\n" + NumberedLines(2, 23);
  EXPECT_EQ(ReadSnapshot(dir_ / "snaps/0002.png"), TextScreenShowing(first_page));
  EXPECT_EQ(ReadSnapshot(dir_ / "snaps/0003.png"), TextScreenShowing(document));
  EXPECT_NE(run.out.find(kJapaneseUtf8 + "\r\nline 2\r\n"), std::string::npos) << run.out;
}

TEST_F(DocumentRunTest, OptionDShowsTheDocumentAfterTheImage) {
  test::WriteFile(dir_ / "PIC.doc", "about PIC\r\n");

  const RunResult run = RunOrv({"--headless", "--snapshot=last.png", "/d", "PIC"}, dir_.path());

  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadSnapshot(dir_ / "last.png"), TextScreenShowing("about PIC\r\n"));
}

TEST_F(DocumentRunTest, KeyDWithoutDocumentShowsNothingMore) {
  const RunResult run = RunOrv({"--headless", "--keys=Dx", "--snapshots=snaps", "/k", "PIC"}, dir_.path());

  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir_ / "snaps/0001.png"));
  EXPECT_FALSE(fs::exists(dir_ / "snaps/0002.png"));  // no document: no wait
}

// Whatever the document holds, the terminal that started the viewer gets no control codes.
TEST_F(DocumentRunTest, ControlCodesInTheDocumentNeverReachTheTerminal) {
  test::WriteFile(dir_ / "PIC.doc", "\x1B]0;owned\x07\x1B[31mred\x9B" "2J\x08\x7F\x01\r\nend\r\n");

  const RunResult run = RunOrv({"--headless", "/d", "PIC"}, dir_.path());

  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("red"), std::string::npos) << run.out;
  for (const char ch : run.out) {
    const u8 b = static_cast<u8>(ch);
    EXPECT_TRUE(b == '\t' || b == '\r' || b == '\n' || (b >= 0x20 && b != 0x7F)) << "byte " << int{b};
  }
  EXPECT_EQ(run.out.find("\xC2\x9B"), std::string::npos);
}

}  // namespace
}  // namespace orv::test
