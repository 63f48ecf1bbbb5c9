// The Pi writer: the header it writes, and pictures that come back pixel for pixel through a
// decoder that follows the format to the letter.
#include "pi_writer/pi_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "host/pi_writer_reference_decoder.h"
#include "pi_writer/pixel_encoder.h"

namespace orv::tools {
namespace {

using test::ReferenceDecode;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Machine "ORVL", and the size words of a 3x2 picture.
const std::string kMachine = "ORVL";
const std::string kSize3x2 = Bytes({0x00, 0x03, 0x00, 0x02});

struct HeaderCase {
  const char* name;
  PiPicture picture;
  std::string expected;
};

PiPicture Small() { return FlatPicture(3, 2, 5); }

std::vector<HeaderCase> HeaderCases() {
  std::vector<HeaderCase> cases;
  {
    PiPicture p = Small();
    cases.push_back({"palette-less", p, "Pi" + Bytes({0x1A, 0x00, 0x80, 0, 0, 4}) + kMachine + Bytes({0, 0}) + kSize3x2});
  }
  {
    PiPicture p = Small();
    p.comment = "\x93\xfa\x96\x7b abc";  // Shift-JIS "Japan" and ASCII
    std::array<u8, 48> palette;
    for (int i = 0; i < 48; ++i) palette[i] = static_cast<u8>(i * 5);
    p.palette = palette;
    std::string expected = "Pi\x93\xfa\x96\x7b abc" + Bytes({0x1A, 0x00, 0x00, 0, 0, 4}) + kMachine +
                           Bytes({0, 0}) + kSize3x2;
    expected.append(reinterpret_cast<const char*>(palette.data()), 48);
    cases.push_back({"comment and palette", p, expected});
  }
  {
    PiPicture p = Small();
    p.position = std::pair<u16, u16>{0x0120, 0x0010};
    cases.push_back({"position record", p,
                     "Pi" + Bytes({0x1A, 0x00, 0x80, 0, 0, 4}) + kMachine + Bytes({0, 5, 1, 0x01, 0x20, 0x00, 0x10}) +
                         kSize3x2});
  }
  {
    PiPicture p = Small();
    p.position = std::pair<u16, u16>{32, 16};
    p.extension = Bytes({7, 0xAA, 0xBB});
    cases.push_back({"position and more records", p,
                     "Pi" + Bytes({0x1A, 0x00, 0x80, 0, 0, 4}) + kMachine +
                         Bytes({0, 8, 1, 0, 32, 0, 16, 7, 0xAA, 0xBB}) + kSize3x2});
  }
  {
    PiPicture p = Small();
    p.aspect[0] = 2;
    p.aspect[1] = 1;
    p.planes = 8;
    p.mode = 0x01;
    p.filler = "xy";
    cases.push_back({"aspect, planes, mode and filler", p,
                     "Pi" + Bytes({0x1A, 'x', 'y', 0x00, 0x81, 2, 1, 8}) + kMachine + Bytes({0, 0}) + kSize3x2});
  }
  return cases;
}

TEST(PiWriterHeader, WritesEveryFieldWhereTheDecoderLooks) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodePiHeader(c.picture), c.expected);
    const std::string file = EncodePi(c.picture);
    ASSERT_EQ(file.substr(0, c.expected.size()), c.expected);
    if (c.picture.planes != 4) continue;
    const auto decoded = ReferenceDecode(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->comment, c.picture.comment);
    EXPECT_EQ(decoded->position, c.picture.position);
    EXPECT_EQ(decoded->pixels, c.picture.pixels);
  }
}

TEST(PiWriterHeader, RefusesPicturesAFileCannotHold) {
  PiPicture wrong_count = FlatPicture(4, 4);
  wrong_count.pixels.pop_back();
  PiPicture wrong_colour = FlatPicture(4, 4);
  wrong_colour.pixels[3] = 16;
  PiPicture too_wide = FlatPicture(0, 1);
  too_wide.width = 70000;
  PiPicture long_records = FlatPicture(2, 2);
  long_records.extension.assign(0xFFFF, '\0');
  long_records.position = std::pair<u16, u16>{0, 0};
  for (const PiPicture* p : {&wrong_count, &wrong_colour, &too_wide, &long_records}) {
    EXPECT_NE(CheckPicture(*p), "");
    EXPECT_EQ(EncodePi(*p), "");
  }
  EXPECT_EQ(CheckPicture(FlatPicture(640, 400)), "");
}

// The worked example of the format: width 8, height 4, pixel data 8B 5D 20 F3. It shows that
// the reference decoder reads the codes as the viewer does.
TEST(PiWriterReferenceDecoder, DecodesTheWorkedExample) {
  PiPicture header = FlatPicture(8, 4);
  const auto decoded = ReferenceDecode(EncodePiHeader(header) + Bytes({0x8B, 0x5D, 0x20, 0xF3}));
  ASSERT_TRUE(decoded);
  const std::vector<u8> line = {0, 13, 0, 13, 0, 13, 12, 7};
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(std::vector<u8>(decoded->pixels.begin() + y * 8, decoded->pixels.begin() + y * 8 + 8), line);
}

enum class Pattern { kFlat, kStripes, kDither, kRandom, kGradient, kFewColours };

PiPicture Make(int width, int height, Pattern pattern, unsigned seed = 1) {
  PiPicture p = FlatPicture(width, height, 9);
  std::mt19937 random(seed + static_cast<unsigned>(width * 131 + height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      u8 c = 9;
      switch (pattern) {
        case Pattern::kFlat: break;
        case Pattern::kStripes: c = static_cast<u8>((x / 3 + y / 2) % 16); break;
        case Pattern::kDither: c = static_cast<u8>((x + y) % 2 ? 3 : 12); break;
        case Pattern::kRandom: c = static_cast<u8>(random() % 16); break;
        case Pattern::kGradient: c = static_cast<u8>((x * 16 / std::max(width, 1) + ((x ^ y) & 1)) % 16); break;
        case Pattern::kFewColours: c = static_cast<u8>(random() % 7 == 0 ? random() % 16 : (x / 5) % 3); break;
      }
      p.At(x, y) = c;
    }
  }
  return p;
}

// Decodes the header and pixel data without the padding that EncodePi adds, so that a stream
// that ends too early fails here instead of reading the padding.
void ExpectRoundTrip(const PiPicture& p) {
  const std::string file = EncodePiHeader(p) + EncodePixels(p.width, p.height, p.pixels);
  const auto decoded = ReferenceDecode(file);
  ASSERT_TRUE(decoded) << p.width << "x" << p.height;
  ASSERT_EQ(decoded->width, p.width);
  ASSERT_EQ(decoded->height, p.height);
  ASSERT_EQ(decoded->pixels, p.pixels) << p.width << "x" << p.height;
}

TEST(PiWriterRoundTrip, SmallSizesOfEveryPattern) {
  for (Pattern pattern : {Pattern::kFlat, Pattern::kStripes, Pattern::kDither, Pattern::kRandom,
                          Pattern::kGradient, Pattern::kFewColours})
    for (int width = 1; width <= 17; ++width)
      for (int height = 1; height <= 9; ++height) ExpectRoundTrip(Make(width, height, pattern));
}

TEST(PiWriterRoundTrip, ManyRandomPicturesOfNarrowWidths) {
  // Widths 2 to 5 give one line position the key of position 0; odd widths make units straddle
  // lines. Many seeds reach the rare paths: repeats of position 0 with its two sources.
  for (unsigned seed = 0; seed < 300; ++seed)
    for (int width : {2, 3, 4, 5, 7})
      ExpectRoundTrip(Make(width, 1 + seed % 11, seed % 2 ? Pattern::kFewColours : Pattern::kRandom, seed));
}

TEST(PiWriterRoundTrip, ScreenSizedAndWidePictures) {
  for (int width : {640, 1000, 1280})
    for (int height : {1, 6, 401})
      for (Pattern pattern : {Pattern::kFlat, Pattern::kGradient, Pattern::kRandom, Pattern::kFewColours})
        ExpectRoundTrip(Make(width, height, pattern));
}

// Dithered photographs: short copies from every position between literal runs.
TEST(PiWriterRoundTrip, Photographs) {
  for (const char* name : {"aqua_333x217_fs.pgm", "storm_320x200_fs.pgm", "future_640x400_nd.pgm"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(ORV_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    PiPicture p = FlatPicture(width, height);
    in.read(reinterpret_cast<char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()));
    ASSERT_TRUE(in && magic == "P5" && maxval == 15);
    ExpectRoundTrip(p);
  }
}

TEST(PiWriterRoundTrip, AFlatPictureIsOneLongCopy) {
  // 1000x600 of one colour: 300,000 units, more than 17 bits of length can say.
  const PiPicture p = Make(1000, 600, Pattern::kFlat);
  const std::string pixels = EncodePixels(p.width, p.height, p.pixels);
  EXPECT_LT(pixels.size(), 8u);
  ExpectRoundTrip(p);
}

TEST(PiWriterRoundTrip, EndsWhereTheLastGroupOfLinesIsFull) {
  // Heights 1 and 5 leave three lines of the last group below the picture: the stream must
  // still carry codes for them, and nothing more is read once the last line is out.
  for (int height : {1, 5, 8}) {
    PiPicture p = Make(12, height, Pattern::kRandom);
    const std::string header = EncodePiHeader(p);
    const std::string file = header + EncodePixels(p.width, p.height, p.pixels);
    const auto decoded = ReferenceDecode(file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bytes_used, file.size()) << height;
  }
}

}  // namespace
}  // namespace orv::tools
