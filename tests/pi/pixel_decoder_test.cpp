// The pixel stream: codes, tables, copies and literal runs, as the image lands in video memory.
#include <functional>

#include "support/load_fixture.h"

namespace orv::test {
namespace {

using Pixels = std::vector<u8>;

// Turns a hand-made bit stream into a loaded picture. Most tests let a StreamBuilder produce both
// the encoded bytes and the pixels they stand for, then compare those pixels with what Decode
// reads back; the first two tests spell out the expected pixels themselves.
class PixelDecoderTest : public LoadFixture {
 protected:
  // Loads the stream as a picture at 0, 0 and gives what video memory shows of it.
  Pixels Decode(int width, int height, const std::string& stream) {
    // An ASSERT cannot be used in a function that returns a value, so after a failed load the
    // image is still read back and compared.
    EXPECT_EQ(Load(HeaderFor(width, height).Bytes() + stream), 0);
    return VideoImage(0, 0, width, height);
  }
  static Pixels Cut(Pixels p, int width, int height) {
    // Streams may write a little past the picture, and resize drops the excess. It would also pad
    // a short vector with colour 0, so callers must supply at least width * height pixels.
    p.resize(static_cast<std::size_t>(width) * height);
    return p;
  }
};

TEST_F(PixelDecoderTest, WorkedExampleOfEightByFour) {
  const Pixels line = {0, 13, 0, 13, 0, 13, 12, 7};
  Pixels expected;
  for (int i = 0; i < 4; ++i) expected.insert(expected.end(), line.begin(), line.end());
  // The bits split as 10 001 (colours 0 and 13), 01 101 (position 1, one line up, 3 units), 01
  // (the same position again, so a literal run), 11 01001 (colours 12 and 7), 0 (the run ends), 00
  // 0 (position 0, 1 unit) and 01 1110011 (position 1, 11 units). With two pixels a unit that
  // makes 6 + 2 + 2 + 22 = 32.
  EXPECT_EQ(Decode(8, 4, "\x8B\x5D\x20\xF3"), expected);
  EXPECT_EQ(Field(pi::param::kLinesLeft), 0);
}

TEST_F(PixelDecoderTest, CodesOneOneAndOneZeroSwapOrKeepTheTable) {
  // First pair: 1 1 takes entry 1 of table 0 (15) and swaps; 1 0 takes entry 0 of table 15.
  BitWriter w;
  // Sixteen units of two pixels fill the 8 by 4 picture.
  w.Bits(0b11, 2).Bits(0b10, 2).Position(1).Length(16);
  EXPECT_EQ(Decode(8, 4, w.Finish()), Pixels(32, 15));
  const u8* tables = Wa().At(pi::layout::kColourTables);
  // Table 0 began 0, 15, 14; taking entry 1 exchanged the first two and left 14 in place. A colour
  // sits in the upper four bits of its byte.
  EXPECT_EQ(tables[0], 0xF0);
  EXPECT_EQ(tables[1], 0x00);
  EXPECT_EQ(tables[2], 0xE0);
  // Entry 0 was taken from table 15, which leaves its order as it was set up: 15, 14 and so on
  // down to 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(tables[15 * 16 + i], ((15 - i) & 15) << 4) << i;
}

struct StreamCase {
  const char* name;
  int width, height;
  // Receives a builder already made for the case's width and adds the codes, without finishing the
  // stream.
  std::function<void(StreamBuilder&)> write;
};

class StreamCases : public PixelDecoderTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(StreamCases, DecodeAsUnitByUnitCopying) {
  const StreamCase& c = GetParam();
  StreamBuilder b(c.width);
  c.write(b);
  // Start adds no pixels, so the units of the copies and literals must cover the picture: in
  // SecondColourFromTheUpdatedTable 1 + 1 + 14 = 16 units are the 32 pixels of 8 by 4.
  ASSERT_GE(b.Written(), static_cast<std::size_t>(c.width) * c.height);
  EXPECT_EQ(Decode(c.width, c.height, b.Finish()), Cut(b.Pixels(), c.width, c.height));
}

// Repeating a position code announces a literal run, but the first position after a run is
// compared with nothing: FirstCopyAfterALiteralRunCopies uses position 1 on both sides of its run
// and must still copy.
INSTANTIATE_TEST_SUITE_P(
    Edges, StreamCases,
    testing::Values(
        StreamCase{"FirstPairOverOddHistoryLines", 5, 4, [](StreamBuilder& b) { b.Start(3, 9).Copy(2, 10); }},
        // Table 0 is 13, 0, 15, ... after the start; the pair 0, 13 after a 0 is entry 1 twice, the
        // second time from table 0 as the first pick left it: 0, 13, 15, ...
        StreamCase{"SecondColourFromTheUpdatedTable", 8, 4,
                   [](StreamBuilder& b) { b.Start(13, 0).Copy(1, 1).Literal({{0, 13}}).Copy(1, 14); }},
        StreamCase{"PositionZeroEqualPairTwoBack", 8, 4,
                   [](StreamBuilder& b) { b.Start(1, 2).Copy(1, 1).Literal({{5, 5}}).Copy(0, 14); }},
        StreamCase{"PositionZeroDifferentPairFourBack", 8, 4,
                   [](StreamBuilder& b) { b.Start(0, 0).Copy(1, 1).Literal({{3, 5}}).Copy(0, 14); }},
        StreamCase{"PositionZeroAtTheStart", 6, 4, [](StreamBuilder& b) { b.Start(4, 11).Copy(0, 12); }},
        StreamCase{"PositionZeroTwiceIsARepeat", 8, 4,
                   [](StreamBuilder& b) {
                     // Position 0 changes its source here, four pixels back after 3, 5 and two
                     // back after 7, 7, yet using it again still counts as a repeat and opens the
                     // next run.
                     b.Start(0, 0).Copy(1, 1).Literal({{3, 5}}).Copy(0, 1).Literal({{7, 7}}).Copy(0, 1)
                         .Literal({{2, 9}, {9, 9}}).Copy(1, 9);
                   }},
        StreamCase{"FirstCopyAfterALiteralRunCopies", 8, 4,
                   [](StreamBuilder& b) { b.Start(2, 6).Copy(1, 2).Literal({{1, 3}, {8, 8}}).Copy(1, 12); }},
        StreamCase{"KeyOfTwoLinesUpIsPositionZerosAtWidth2", 2, 8,
                   [](StreamBuilder& b) { b.Start(1, 2).Copy(0, 1).Literal({{5, 6}}, 2).Copy(2, 6); }},
        StreamCase{"KeyUpLeftIsPositionZerosAtWidth3", 3, 8,
                   [](StreamBuilder& b) { b.Start(1, 2).Copy(4, 1).Literal({{5, 6}}, 0).Copy(1, 10); }},
        StreamCase{"KeyOneLineUpIsPositionZerosAtWidth4", 4, 8,
                   [](StreamBuilder& b) { b.Start(1, 2).Copy(0, 1).Literal({{5, 6}}, 1).Copy(1, 14); }},
        StreamCase{"KeyUpRightIsPositionZerosAtWidth5", 5, 8,
                   [](StreamBuilder& b) { b.Start(1, 2).Copy(3, 1).Literal({{5, 6}}, 0).Copy(1, 18); }},
        StreamCase{"WidthTwoUpRightTakesTheOverwrittenByte", 2, 12,
                   [](StreamBuilder& b) { b.Start(1, 2).Copy(1, 1).Literal({{7, 9}}).Copy(3, 10); }},
        StreamCase{"LiteralPairThatFillsTheRing", 4, 8,
                   [](StreamBuilder& b) { b.Start(0, 0).Copy(1, 7).Literal({{1, 2}}).Copy(2, 8); }},
        StreamCase{"LiteralRunAcrossAFlush", 4, 8,
                   [](StreamBuilder& b) {
                     // The first copy ends at pixel 12 and the run covers pixels 12 to 19, so it
                     // crosses the end of the fourth line at pixel 16, where the ring is full.
                     b.Start(0, 0).Copy(1, 6).Literal({{1, 2}, {3, 4}, {5, 6}, {7, 8}}).Copy(0, 6);
                   }},
        StreamCase{"CopyOverSeveralFlushes", 8, 16,
                   [](StreamBuilder& b) { b.Start(1, 2).Copy(1, 1).Literal({{3, 4}, {5, 6}, {7, 8}}).Copy(1, 60); }},
        StreamCase{"CopyEndingOnRingEnd", 8, 8,
                   [](StreamBuilder& b) { b.Start(1, 2).Copy(1, 1).Literal({{3, 4}}).Copy(4, 14).Copy(2, 16); }},
        StreamCase{"ShortCopyEndingOnRingEnd", 16, 8,
                   [](StreamBuilder& b) {
                     // 1 + 3 + 20 + 8 = 32 units, so the copy of 8 ends exactly at pixel 64, the
                     // end of four lines of 16.
                     b.Start(1, 2).Copy(1, 1).Literal({{3, 4}, {5, 6}, {7, 8}}).Copy(2, 20).Copy(1, 8).Literal({{9, 9}}).Copy(2, 31);
                   }},
        StreamCase{"PatternFillFromTwoAndFourBack", 16, 8,
                   [](StreamBuilder& b) {
                     // The last pair 5, 6 has two colours, so the first long copy repeats 3, 4, 5,
                     // 6; after 9, 9 the second repeats that pair.
                     b.Start(1, 1).Copy(1, 1).Literal({{3, 4}, {5, 6}}).Copy(0, 30).Literal({{9, 9}}).Copy(0, 30);
                   }},
        StreamCase{"OddWidthUnitsStraddleLines", 7, 6,
                   [](StreamBuilder& b) {
                     // These 22 units write 44 pixels for a picture of 42, and Cut drops the last
                     // two.
                     b.Start(3, 12).Copy(2, 3).Literal({{1, 14}, {6, 6}, {0, 2}}).Copy(4, 5).Copy(3, 3)
                         .Literal({{10, 10}}).Copy(1, 7);
                   }},
        StreamCase{"HeightOfOne", 8, 1, [](StreamBuilder& b) { b.Start(1, 2).Copy(1, 1).Literal({{3, 4}}).Copy(2, 14); }},
        StreamCase{"HeightNotAMultipleOfFour", 6, 6,
                   [](StreamBuilder& b) { b.Start(1, 2).Copy(1, 2).Literal({{3, 4}, {11, 5}}).Copy(3, 20); }},
        StreamCase{"WidthTwoLong", 2, 40,
                   [](StreamBuilder& b) { b.Start(5, 6).Copy(3, 5).Literal({{1, 2}}).Copy(4, 9).Copy(2, 25); }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Length codes are held in 32 bits: the copy takes exactly this many units, then a literal
// run of colour 5 fills the rest of the picture.
struct LongCopy {
  const char* name;
  int ones;
  std::uint64_t value;
  // The low 32 bits of 2^ones + value: 17 ones and 3 give 131072 + 3 = 131075, and 33 ones with
  // 2^32 + 131075 give the same once the higher bits are gone.
  std::uint64_t units;
  int height;
};

class LongCopies : public PixelDecoderTest, public testing::WithParamInterface<LongCopy> {};

TEST_P(LongCopies, CopyExactlyTheirLength) {
  const LongCopy& c = GetParam();
  constexpr int kWidth = 640;
  StreamBuilder b(kWidth);
  b.Start(1, 2).CopyRaw(1, c.ones, c.value, c.units);
  // The picture must hold at least the copied units, or this unsigned subtraction wraps to a huge
  // count. At 206 lines it holds 65920 units, 384 more than the 65536 copied.
  const std::size_t left = static_cast<std::size_t>(kWidth) * c.height / 2 - c.units;
  b.Literal(std::vector<std::pair<int, int>>(left + 4, {5, 5}));
  EXPECT_EQ(Decode(kWidth, c.height, b.Finish()), Cut(b.Pixels(), kWidth, c.height));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongCopies,
                         testing::Values(LongCopy{"SixteenOnes", 16, 0, 65536, 206},
                                         LongCopy{"SeventeenOnes", 17, 3, 131075, 412},
                                         LongCopy{"ThirtyTwoOnes", 32, 131075, 131075, 412},
                                         LongCopy{"ThirtyThreeOnesKeepTheLow32Bits", 33, (1ull << 32) + 131075,
                                                  131075, 412}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(PixelDecoderTest, RingStartsAsColourZeroWhateverTheWorkAreaHeld) {
  // Width 2, position 3 takes the byte it overwrites: in the first four lines that is colour 0
  // even after the WorkArea served as some other buffer.
  StreamBuilder b(2);
  b.Start(1, 2).Copy(1, 1).Literal({{7, 9}}).Copy(3, 10);
  // The ring is dirtied before the load, so the picture matches only if loading clears it first.
  std::memset(Wa().At(pi::layout::kLineRing), 0x37, 64);
  EXPECT_EQ(Decode(2, 12, b.Finish()), Cut(b.Pixels(), 2, 12));
}

TEST_F(PixelDecoderTest, LengthOfZeroCopiesNothing) {
  // 32 one-bits and v = 0: 2^32 held in 32 bits is 0.
  StreamBuilder b(8);
  // The last argument tells the builder to add no pixels, although the code itself is in the
  // stream.
  b.Start(1, 2).Copy(1, 1).Literal({{3, 4}}).CopyRaw(2, 32, 0, 0).Copy(1, 14);
  EXPECT_EQ(Decode(8, 4, b.Finish()), Cut(b.Pixels(), 8, 4));
}

TEST_F(PixelDecoderTest, LengthOfZeroLeavesThePixelsThatPositionZeroLooksAt) {
  // A wide picture: the empty copy from one line up, then position 0, which picks its source
  // and its pattern from the two and four pixels before the write position.
  StreamBuilder b(32);
  // The pixels before the write position are 3, 4, 5, 6. Since 5 and 6 differ, position 0 must
  // repeat all four, which fails if the empty copy disturbs them.
  b.Start(1, 2).Copy(1, 1).Literal({{3, 4}, {5, 6}}).CopyRaw(1, 32, 0, 0).Copy(0, 3).Copy(1, 58);
  EXPECT_EQ(Decode(32, 4, b.Finish()), Cut(b.Pixels(), 32, 4));
}

TEST_F(PixelDecoderTest, LongNoiseOverSeveralFillsOfTheInputBuffer) {
  StreamBuilder b = NoiseStream(640, 400, 7);
  const std::string file = HeaderFor(640, 400).Bytes() + b.Finish();
  // More than two full buffers of 57504 bytes, so at least a third fill is needed.
  ASSERT_GT(file.size(), 2u * 57504);
  EXPECT_EQ(Load(file), 0);
  EXPECT_EQ(VideoImage(0, 0, 640, 400), Cut(b.Pixels(), 640, 400));
}

}  // namespace
}  // namespace orv::test
