// pi-write as a user runs it, and the palette PNGs it reads.
#include <gtest/gtest.h>

#include <orvale/pi.h>

#include <png.h>
#include <sys/wait.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pi_writer/pi_writer.h"
#include "support/run_orv.h"

namespace orv::tools {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

PiPicture Picture() {
  PiPicture p = FlatPicture(5, 3);
  for (int i = 0; i < 15; ++i) p.pixels[i] = static_cast<u8>(i);
  std::array<u8, kPiPaletteBytes> palette;
  for (int i = 0; i < kPiPaletteBytes; ++i) palette[i] = static_cast<u8>(255 - 5 * i);
  p.palette = palette;
  return p;
}

struct CommandRun {
  int status;
  std::string err;
};

// Runs pi-write in the directory, as a shell would with these arguments.
CommandRun PiWrite(const TempDir& dir, const std::string& args) {
  const std::string err = (dir / "stderr").string();
  const std::string command = "cd '" + dir.path().string() + "' && " ORV_PI_WRITE " " + args + " 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err)};
}

// A palette PNG of 20 entries through libpng's simple interface: more entries than a Pi
// palette holds, as many painting programs write them.
void WriteWidePalettePng(const std::filesystem::path& path, const std::vector<u8>& indices, int width) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(indices.size() / width);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 20;
  std::vector<u8> colours(3 * 20);
  for (int i = 0; i < 60; ++i) colours[i] = static_cast<u8>(i * 4);
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, colours.data()));
}

void WriteRgbPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 2;
  image.format = PNG_FORMAT_RGB;
  const std::vector<u8> rgb(12, 0x80);
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
}

// An interlaced 8-bit palette PNG: its rows come in seven passes.
void WriteInterlacedPng(const std::filesystem::path& path, const std::vector<u8>& indices, int width) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, file);
  const int height = static_cast<int>(indices.size()) / width;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16] = {};
  png_set_PLTE(png, info, colours, 16);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(indices.data()) + y * width);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

TEST(PiWriteCommand, WritesWhatEncodePiWrites) {
  TempDir dir;
  const PiPicture picture = Picture();
  ASSERT_EQ(WriteIndexedPng((dir / "in.png").string(), picture), "");
  WriteFile(dir / "comment.txt", "\x83\x65\x83\x58\x83\x67");  // Shift-JIS "tesuto"

  struct Case {
    const char* args;
    PiPicture expected;
  };
  PiPicture with_comment = picture;
  with_comment.comment = "\x93\xfa\x96\x7b abc";  // Shift-JIS "Japan", then ASCII
  with_comment.position = std::pair<u16, u16>{10, 20};
  with_comment.aspect[0] = 2;
  with_comment.aspect[1] = 1;
  PiPicture no_palette = picture;
  no_palette.palette.reset();
  PiPicture from_file = picture;
  from_file.comment = "\x83\x65\x83\x58\x83\x67";
  const Case cases[] = {
      {"in.png out.pi", picture},
      {"'--comment=日本 abc' --position=10,20 --aspect=2,1 in.png out.pi", with_comment},
      {"--no-palette in.png out.pi", no_palette},
      {"--comment-sjis-file=comment.txt in.png out.pi", from_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun run = PiWrite(dir, c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(dir / "out.pi"), EncodePi(c.expected));
  }
}

TEST(PiWriteCommand, RefusesWithOneLineAndNoFile) {
  TempDir dir;
  ASSERT_EQ(WriteIndexedPng((dir / "in.png").string(), Picture()), "");
  WriteFile(dir / "text.png", "not a picture");
  WriteFile(dir / "eof.txt", "ab\x1A");
  WriteRgbPng(dir / "rgb.png");
  WriteWidePalettePng(dir / "wide.png", {0, 1, 17, 2}, 2);
  // Sizes and a comment that the library's encoder writes no file for: no decoder could read it.
  ASSERT_EQ(WriteIndexedPng((dir / "toowide.png").string(), FlatPicture(1281, 2)), "");
  ASSERT_EQ(WriteIndexedPng((dir / "onecolumn.png").string(), FlatPicture(1, 4)), "");
  WriteFile(dir / "long.txt", std::string(PI_MAX_COMMENT_SIZE + 1, 'c'));
  const std::string cases[] = {
      "toowide.png out.pi",
      "onecolumn.png out.pi",
      "--comment-sjis-file=long.txt in.png out.pi",
      "missing.png out.pi",
      "text.png out.pi",
      "rgb.png out.pi",
      "wide.png out.pi",
      "--comment-sjis-file=eof.txt in.png out.pi",
      "--comment-sjis-file=missing.txt in.png out.pi",
      "--position=1 in.png out.pi",
      "--aspect=1,256 in.png out.pi",
      "--colour in.png out.pi",
      "in.png",
      "in.png out.pi extra.pi",
      "in.png no-such-dir/out.pi",
      "\"--bad$(printf '\\033[2J\\007\\302\\233')\" in.png out.pi",  // control codes in an argument
  };
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const CommandRun run = PiWrite(dir, args);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.rfind("pi-write: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    for (char c : run.err.substr(0, run.err.size() - 1)) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << run.err;
    EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pi"));
  }
}

TEST(IndexedPng, ComesBackAsItWasWritten) {
  TempDir dir;
  const PiPicture picture = Picture();
  ASSERT_EQ(WriteIndexedPng((dir / "a.png").string(), picture), "");
  const PngReadResult back = ReadIndexedPng((dir / "a.png").string());
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.picture.width, 5);
  EXPECT_EQ(back.picture.height, 3);
  EXPECT_EQ(back.picture.pixels, picture.pixels);
  EXPECT_EQ(back.picture.palette, picture.palette);
}

TEST(IndexedPng, TakesTheFirstSixteenEntriesOfALongerPalette) {
  TempDir dir;
  WriteWidePalettePng(dir / "wide.png", {0, 15, 3, 2}, 2);
  const PngReadResult back = ReadIndexedPng((dir / "wide.png").string());
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.picture.pixels, (std::vector<u8>{0, 15, 3, 2}));
  ASSERT_TRUE(back.picture.palette);
  EXPECT_EQ((*back.picture.palette)[47], 47 * 4);
}

TEST(IndexedPng, ReadsAnInterlacedFile) {
  TempDir dir;
  std::vector<u8> indices(23 * 11);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<u8>(i * 5 % 16);
  WriteInterlacedPng(dir / "adam7.png", indices, 23);
  const PngReadResult back = ReadIndexedPng((dir / "adam7.png").string());
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.picture.pixels, indices);
}

TEST(IndexedPng, ACutFileGivesAnError) {
  TempDir dir;
  PiPicture big = FlatPicture(64, 64);
  for (std::size_t i = 0; i < big.pixels.size(); ++i) big.pixels[i] = static_cast<u8>(i * 7 % 16);
  ASSERT_EQ(WriteIndexedPng((dir / "a.png").string(), big), "");
  const std::string bytes = ReadFile(dir / "a.png");
  WriteFile(dir / "cut.png", bytes.substr(0, bytes.size() / 2));
  EXPECT_NE(ReadIndexedPng((dir / "cut.png").string()).error, "");
  EXPECT_NE(WriteIndexedPng((dir / "none" / "x.png").string(), big), "");
}

}  // namespace
}  // namespace orv::tools
