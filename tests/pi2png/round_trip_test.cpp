// pi2png, then pi-write on its PNG, then pi2png again: the second PNG is the first, byte for
// byte, because pi-write takes the comment, position and aspect the PNG carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pi_writer/pi_writer.h"
#include "support/palettes.h"
#include "support/png_write.h"
#include "support/run_pi2png.h"

namespace orv::test {
namespace {

RunResult RunPiWrite(const std::vector<std::string>& args) {
  return RunProgram(ORV_PI_WRITE, args, {.timeout_seconds = 60});
}

// The first PNG of a Pi file, the Pi file pi-write makes of it with `options`, and its PNG.
struct Trip {
  std::filesystem::path first, pi, second;
};

Trip Paths(const TempDir& dir) { return {dir / "first.png", dir / "back.pi", dir / "second.png"}; }

void ToPng(const std::filesystem::path& pi, const std::filesystem::path& png) {
  const RunResult run = RunPi2png({"-q", "-o", png.string(), pi.string()});
  ASSERT_EQ(run.status, 0) << run.err;
}

void ExpectSamePngAfterTheTrip(const std::filesystem::path& pi) {
  SCOPED_TRACE(pi.string());
  TempDir dir;
  const Trip trip = Paths(dir);
  ToPng(pi, trip.first);
  const RunResult write = RunPiWrite({trip.first.string(), trip.pi.string()});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.err, "");
  ToPng(trip.pi, trip.second);
  EXPECT_TRUE(ReadFile(trip.first) == ReadFile(trip.second));
}

TEST(PngRoundTrip, TheSamplesAndTheThirdPartyPicturesComeBackTheSame) {
  std::vector<std::filesystem::path> pictures;
  for (const char* folder : {ORV_SOURCE_DIR "/samples", ORV_FIXTURES_DIR})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".pi") pictures.push_back(entry.path());
  ASSERT_GE(pictures.size(), 9u) << "the samples and the fixtures are missing";
  for (const auto& pi : pictures) ExpectSamePngAfterTheTrip(pi);
}

tools::PiPicture Stripes() {
  tools::PiPicture picture = tools::FlatPicture(12, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 12; ++x) picture.At(x, y) = static_cast<u8>((x + 2 * y) % 16);
  return picture;
}

// The picture as pi-write writes it from pi2png's PNG: with the colours pi2png gave it.
tools::PiPicture WithPngPalette(tools::PiPicture picture) {
  picture.palette = Widened(DefaultPalette());
  return picture;
}

struct HeaderTrip {
  const char* name;
  std::string comment;  // Shift-JIS
  std::optional<std::pair<u16, u16>> position;
  std::array<u8, 2> aspect = {0, 0};
};

const HeaderTrip kHeaderTrips[] = {
    {.name = "AsciiComment", .comment = "Sunset 1992\r\nby K."},
    {.name = "JapaneseComment", .comment = "\x93\xfa\x96\x7b abc"},
    // The viewer reads the position as signed: pi2png writes 65535 as -1.
    {.name = "Position", .position = std::pair<u16, u16>{640, 65535}},
    {.name = "TallPixels", .aspect = {2, 1}},
    {.name = "EverythingAtOnce", .comment = "\x87\x40 x", .position = std::pair<u16, u16>{3, 4}, .aspect = {5, 6}},
};

class HeaderTrips : public testing::TestWithParam<HeaderTrip> {};

TEST_P(HeaderTrips, ComeBackTheSame) {
  const HeaderTrip& c = GetParam();
  TempDir dir;
  tools::PiPicture picture = Stripes();
  picture.comment = c.comment;
  picture.position = c.position;
  picture.aspect[0] = c.aspect[0];
  picture.aspect[1] = c.aspect[1];
  WriteFile(dir / "p.pi", tools::EncodePi(picture));
  ExpectSamePngAfterTheTrip(dir / "p.pi");
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderTrips, testing::ValuesIn(kHeaderTrips),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// What the options say wins over what the PNG says; each field left alone comes from the PNG.
TEST(PngRoundTrip, OptionsSayOtherwise) {
  TempDir dir;
  tools::PiPicture source = Stripes();
  source.comment = "from the PNG";
  source.position = std::pair<u16, u16>{7, 8};
  source.aspect[0] = 1;
  source.aspect[1] = 2;
  WriteFile(dir / "p.pi", tools::EncodePi(source));
  const Trip trip = Paths(dir);
  ToPng(dir / "p.pi", trip.first);

  const tools::PiPicture picture = WithPngPalette(Stripes());
  const auto with = [&](std::string comment, std::optional<std::pair<u16, u16>> position, u8 a, u8 b) {
    tools::PiPicture p = picture;
    p.comment = std::move(comment);
    p.position = position;
    p.aspect[0] = a;
    p.aspect[1] = b;
    return p;
  };
  struct Case {
    std::vector<std::string> options;
    tools::PiPicture expected;
  };
  const Case cases[] = {
      {{}, with("from the PNG", std::pair<u16, u16>{7, 8}, 1, 2)},
      {{"--comment=mine"}, with("mine", std::pair<u16, u16>{7, 8}, 1, 2)},
      {{"--no-comment"}, with("", std::pair<u16, u16>{7, 8}, 1, 2)},
      {{"--position=1,2", "--aspect=2,1"}, with("from the PNG", std::pair<u16, u16>{1, 2}, 2, 1)},
      {{"--no-position", "--no-aspect"}, with("from the PNG", std::nullopt, 0, 0)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(trip.first.string());
    args.push_back(trip.pi.string());
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult run = RunPiWrite(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadFile(trip.pi) == tools::EncodePi(c.expected));
  }
}

// A character the PNG's comment holds that Shift-JIS cannot is named, and nothing is written;
// --drop-unmappable leaves it out.
TEST(PngRoundTrip, ACharacterShiftJisLacksIsRefusedUnlessDropped) {
  TempDir dir;
  tools::PiPicture undecodable = Stripes();
  undecodable.comment = "a\xFD" "b";  // pi2png shows the lone FDh as U+FFFD
  WriteFile(dir / "p.pi", tools::EncodePi(undecodable));
  ToPng(dir / "p.pi", dir / "replaced.png");
  // A tEXt comment in Latin-1, as other programs write one.
  ASSERT_TRUE(test::WritePalettePng(dir / "latin1.png", {.width = 2, .indices = {0, 0}, .latin1_comment = "caf\xE9!"}));
  struct Case {
    const char* png;
    std::string refusal;
    tools::PiPicture kept;  // with --drop-unmappable
  };
  tools::PiPicture ab = WithPngPalette(Stripes());
  ab.comment = "ab";
  tools::PiPicture cafe = tools::FlatPicture(2, 1);
  cafe.palette = std::array<u8, tools::kPiPaletteBytes>{};
  cafe.comment = "caf!";
  const Case cases[] = {
      {"replaced.png", "pi-write: the PNG's comment holds U+FFFD at character 2", ab},
      {"latin1.png", "pi-write: the PNG's comment holds U+00E9 at character 4", cafe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    const std::string png = (dir / c.png).string(), out = (dir / "out.pi").string();
    const RunResult refused = RunPiWrite({png, out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind(c.refusal, 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find("--drop-unmappable"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    const RunResult dropped = RunPiWrite({"--drop-unmappable", png, out});
    ASSERT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_TRUE(ReadFile(out) == tools::EncodePi(c.kept));
    std::filesystem::remove(out);
  }
}

}  // namespace
}  // namespace orv::test
