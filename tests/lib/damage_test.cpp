// Damaged and unusual input through the installed library: each with its status, the size it
// declares where it has one, and for a truncated picture the whole height and rows_complete;
// bad arguments; and the memory a decode takes, whatever the size a header declares.
#include <gtest/gtest.h>

#include <malloc.h>

#include <regex>
#include <set>

#include "pi_writer/pi_writer.h"
#include "support/declared_only.h"
#include "support/pi_library.h"
#include "support/png_chunks.h"
#include "support/run_pi2png.h"

namespace orv::test {
namespace {

// Builds small Pi files in memory, damages them or declares sizes they do not hold, and checks
// what the library's C calls answer. A picture goes from Noise through tools::EncodePi to a string
// of bytes, is cut there where a test needs it, and is handed to pi_read_info, pi_decode or
// pi_decode_rows. Refused headers and encoder input come from two tables run as parameterised
// tests. Row functions keep their counts in a struct passed as the user pointer. Noise is a fixed
// generator whose top four bits give indices 0 to 15, the first being 13, so the files are the
// same from run to run.
tools::PiPicture Noise(int width, int height) {
  tools::PiPicture p = tools::FlatPicture(width, height);
  u32 seed = 12345;
  for (u8& pixel : p.pixels) {
    seed = seed * 1103515245 + 12345;
    pixel = static_cast<u8>(seed >> 28);
  }
  return p;
}

TEST(Damage, AFileCutInsideItsHeaderIsNotPiOrABadHeader) {
  tools::PiPicture picture = Noise(16, 8);
  // Palette, comment and position are all set so that the cuts fall inside these optional parts
  // too.
  picture.palette = std::array<u8, 48>{};
  picture.comment = "cut";
  picture.position = std::pair<u16, u16>{1, 2};
  const std::string file = tools::EncodePi(picture);
  const std::size_t header = tools::EncodePiHeader(picture).size();
  // The header ends with the first byte of the pixels: the decoder takes it with the header.
  for (std::size_t cut = 0; cut <= header; ++cut) {
    pi_info info;
    // Below two bytes the signature is not whole, so the data is no Pi file; from two bytes on the
    // signature stands and the header is what falls short.
    EXPECT_EQ(pi_read_info(nullptr, file.data(), cut, &info), cut < 2 ? PI_NOT_PI : PI_BAD_HEADER) << cut;
    std::vector<u8> pixels(16 * 8);
    EXPECT_EQ(pi_decode(nullptr, file.data(), cut, &info, pixels.data(), 16), cut < 2 ? PI_NOT_PI : PI_BAD_HEADER) << cut;
  }
  pi_info info;
  // One byte past the header as the writer counts it is enough here; the rest of the pixels is not
  // needed.
  EXPECT_EQ(pi_read_info(nullptr, file.data(), header + 1, &info), PI_OK);
}

// A width and height left at 0 are checked as well: a refusal that does not get as far as the size
// must report 0 by 0.
struct RefusalCase {
  const char* name;
  std::string file;
  pi_status status;
  u32 width = 0;  // as declared, when the header says
  u32 height = 0;
};

// Noise gives indices up to 15 whatever the plane count, so the declared number of planes is what
// gets the file refused.
std::string OfPlanes(u8 planes) {
  tools::PiPicture p = Noise(40, 30);
  p.planes = planes;
  return tools::EncodePi(p);
}

// Widths 1 and 1281 lie just outside the accepted 2 to 1280. The plane cases expect 40 by 30 back:
// a file refused for its colours still has its size reported, as do those refused for the size
// itself.
const RefusalCase kRefusals[] = {
    {.name = "Empty", .file = "", .status = PI_NOT_PI},
    {.name = "OneByte", .file = "P", .status = PI_NOT_PI},
    {.name = "AnotherFormat", .file = "GIF89a\x01\x00\x01\x00", .status = PI_NOT_PI},
    {.name = "LowerCaseSignature", .file = "pi\x1A\x00", .status = PI_NOT_PI},
    {.name = "TwoHundredFiftySixColours", .file = OfPlanes(8), .status = PI_NOT_16_COLOURS, .width = 40, .height = 30},
    {.name = "TwoColours", .file = OfPlanes(1), .status = PI_NOT_16_COLOURS, .width = 40, .height = 30},
    {.name = "OneColumn", .file = DeclaredOnly(1, 10, 40), .status = PI_TOO_LARGE, .width = 1, .height = 10},
    {.name = "TooWide", .file = DeclaredOnly(1281, 10, 40), .status = PI_TOO_LARGE, .width = 1281, .height = 10},
    {.name = "NoWidth", .file = DeclaredOnly(0, 10, 40), .status = PI_TOO_LARGE, .width = 0, .height = 10},
    {.name = "NoHeight", .file = DeclaredOnly(8, 0, 40), .status = PI_TOO_LARGE, .width = 8, .height = 0},
    {.name = "NoCommentEnd", .file = std::string("Pi no end", 9), .status = PI_BAD_HEADER},
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, SayWhyAndTheSizeDeclared) {
  const RefusalCase& c = GetParam();
  // Starts unset, so the two size checks below need the call to fill these fields on a refusal
  // too.
  pi_info info;
  EXPECT_EQ(pi_read_info(nullptr, c.file.data(), c.file.size(), &info), c.status);
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  // 0xEE is no colour index, so a single pixel written would lower the count. At a stride of 40
  // the plane cases would need 40 * 30 = 1200 bytes, which fit.
  std::vector<u8> pixels(2000, 0xEE);
  // The case 1281 wide also gets a stride of 40 and must still answer PI_TOO_LARGE, so the
  // header's refusal goes before any complaint about the stride.
  EXPECT_EQ(pi_decode(nullptr, c.file.data(), c.file.size(), &info, pixels.data(), 40), c.status);
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xEE), 2000) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// The rows after the whole ones are what pi2png writes for the same file, and it counts the same.
TEST(Damage, AFileCutInItsPixelsGivesTheWholeHeightAsPi2pngDoes) {
  const std::string file = tools::EncodePi(Noise(64, 48));
  TempDir dir;
  // Both cuts must leave some rows whole and some not, as the two bounds on rows_complete below
  // require.
  for (const std::size_t cut : {file.size() / 2, file.size() - 30}) {
    const std::string cut_file = file.substr(0, cut);
    WriteFile(dir / "cut.pi", cut_file);
    const RunResult run = RunPi2png({"-f", (dir / "cut.pi").string()});
    // The matches point into run.err, so run has to live until lines[1] has been read.
    std::smatch lines;
    ASSERT_TRUE(std::regex_search(run.err, lines, std::regex("([0-9]+) of 48 lines whole"))) << run.err;
    const auto png = ReadPngChunks(dir / "cut.png");
    ASSERT_TRUE(png);

    const LibraryDecode d = DecodeWithLibrary(cut_file);
    EXPECT_EQ(d.status, PI_TRUNCATED) << cut;
    EXPECT_EQ(d.info.rows_complete, std::stoul(lines[1].str())) << cut;
    EXPECT_GT(d.info.rows_complete, 0u);
    EXPECT_LT(d.info.rows_complete, 48u);
    EXPECT_TRUE(d.pixels == png->pixels) << cut;
  }
}

// What the C library's allocator holds at this moment, mapped blocks included.
std::size_t BytesAllocated() {
  const struct mallinfo2 m = mallinfo2();
  // uordblks counts the heap chunks in use and hblkhd the blocks got by mmap; without the second,
  // a large allocation could go unseen.
  return m.uordblks + m.hblkhd;
}

// before is the baseline taken ahead of a decode, most the largest rise above it seen at a row.
// before comes first so that Census{BytesAllocated()} sets it.
struct Census {
  std::size_t before;
  std::size_t most = 0;
  u32 rows = 0;
};

// Runs at each row, so memory is sampled while the decoder is at work, not after the call has
// ended. The subtraction is unsigned: a fall below the baseline would wrap to a huge value and
// break the bound. Returning 0 lets the decode go on.
int CountAndMeasure(void* user, uint32_t, const uint8_t*) {
  Census& census = *static_cast<Census*>(user);
  census.most = std::max(census.most, BytesAllocated() - census.before);
  ++census.rows;
  return 0;
}

TEST(Damage, ThirtyBytesDeclaringTheLargestSizeAreTruncatedAtTheSmallMemoryBound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps no counts";
#endif
  // Both files are built before the first baseline, so their own bytes are not counted as the
  // decoder's.
  const std::string huge = DeclaredOnly(1280, 65535, 30);
  const std::string small = tools::EncodePi(Noise(5, 5));
  pi_info info;
  ASSERT_EQ(pi_read_info(nullptr, huge.data(), huge.size(), &info), PI_OK) << "the header is whole";
  EXPECT_EQ(info.width, 1280u);
  EXPECT_EQ(info.height, 65535u);

  Census huge_census{BytesAllocated()};
  EXPECT_EQ(pi_decode_rows(nullptr, huge.data(), huge.size(), &info, &CountAndMeasure, &huge_census), PI_TRUNCATED);
  // No row is whole, yet the row function still receives the full declared height of 65535 rows.
  EXPECT_EQ(info.rows_complete, 0u);
  EXPECT_EQ(huge_census.rows, 65535u);
  Census small_census{BytesAllocated()};
  EXPECT_EQ(pi_decode_rows(nullptr, small.data(), small.size(), &info, &CountAndMeasure, &small_census), PI_OK);
  EXPECT_EQ(small_census.rows, 5u);

  EXPECT_LE(huge_census.most, PI_DECODER_MEMORY_BOUND);
  EXPECT_LE(small_census.most, PI_DECODER_MEMORY_BOUND);
  // Equal peaks for 1280 x 65535 and 5 x 5 show that memory does not follow the declared size,
  // which staying under the bound would not show by itself.
  EXPECT_EQ(huge_census.most, small_census.most);
  EXPECT_GT(small_census.most, 0u) << "the census sees the decoder";
}

struct Stop {
  u32 at;
  u32 rows = 0;
};

// Nonzero ends the decode, and the row that returns it has already been counted: with at = 7, rows
// 0 to 7 arrive, which makes eight calls.
int StopAt(void* user, uint32_t y, const uint8_t*) {
  Stop& stop = *static_cast<Stop*>(user);
  ++stop.rows;
  return y == stop.at;
}

TEST(Damage, ARowFunctionStopsTheDecodeAtItsRow) {
  const std::string file = tools::EncodePi(Noise(33, 20));
  // The first, a middle and the last of the 20 rows: a stop at row 19 still gives PI_STOPPED,
  // although no row is left to decode.
  for (const u32 at : {0u, 7u, 19u}) {
    Stop stop{at};
    pi_info info;
    EXPECT_EQ(pi_decode_rows(nullptr, file.data(), file.size(), &info, &StopAt, &stop), PI_STOPPED);
    EXPECT_EQ(stop.rows, at + 1);
  }
}

TEST(Damage, BadArgumentsAreRefusedBeforeAnythingIsWritten) {
  const std::string file = tools::EncodePi(Noise(16, 4));
  pi_info info;
  std::vector<u8> pixels(64, 0xEE);
  EXPECT_EQ(pi_read_info(nullptr, nullptr, 10, &info), PI_BAD_ARGUMENT);
  EXPECT_EQ(pi_read_info(nullptr, nullptr, 0, &info), PI_NOT_PI) << "no bytes at all are no Pi file";
  EXPECT_EQ(pi_read_info(nullptr, file.data(), file.size(), nullptr), PI_BAD_ARGUMENT);
  EXPECT_EQ(pi_decode(nullptr, file.data(), file.size(), &info, nullptr, 16), PI_BAD_ARGUMENT);
  // A stride of 15 is one less than the width, so a row would run into the next.
  EXPECT_EQ(pi_decode(nullptr, file.data(), file.size(), &info, pixels.data(), 15), PI_BAD_ARGUMENT);
  EXPECT_EQ(pi_decode_rows(nullptr, file.data(), file.size(), &info, nullptr, nullptr), PI_BAD_ARGUMENT);
  // Has to stay ahead of the last call, which succeeds and fills the buffer.
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xEE), 64);
  EXPECT_EQ(pi_decode(nullptr, file.data(), file.size(), nullptr, pixels.data(), 16), PI_OK) << "info may be left out";
}

// status has no default, so the cases name it. Designated initialisers must follow the order of
// the fields here.
struct EncodeCase {
  const char* name;
  u32 width = 8, height = 4;
  u8 colour = 3;
  std::string comment;
  bool palette_and_position = false;  // the longest header
  pi_status status;
};

// Colour 16 is the first index past 0 to 15. 1Ah ends a comment in the file, so it cannot be part
// of one; its literal is split because the b would otherwise be read as a digit of the escape. The
// comment with a zero byte is given its length, 3, or it would end after the a. The two long
// comments lie on either side of the limit, and the accepted one has palette and position as well.
const EncodeCase kEncodes[] = {
    {.name = "Fits", .status = PI_OK},
    {.name = "Narrowest", .width = 2, .height = 1, .status = PI_OK},
    {.name = "OneColumn", .width = 1, .status = PI_TOO_LARGE},
    {.name = "TooWide", .width = 1281, .status = PI_TOO_LARGE},
    {.name = "NoHeight", .height = 0, .status = PI_TOO_LARGE},
    {.name = "SeventeenthColour", .colour = 16, .status = PI_BAD_ARGUMENT},
    {.name = "CommentEndInComment", .comment = "a\x1A" "b", .status = PI_BAD_ARGUMENT},
    {.name = "NulInComment", .comment = std::string("a\0b", 3), .status = PI_BAD_ARGUMENT},
    {.name = "LongestComment", .comment = std::string(PI_MAX_COMMENT_SIZE, 'c'), .palette_and_position = true,
     .status = PI_OK},
    {.name = "CommentTooLong", .comment = std::string(PI_MAX_COMMENT_SIZE + 1, 'c'), .status = PI_BAD_ARGUMENT},
};

class Encodes : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encodes, WriteOnlyWhatTheDecoderReads) {
  const EncodeCase& c = GetParam();
  std::vector<u8> pixels(static_cast<std::size_t>(c.width) * c.height, c.colour);
  pi_info info{};
  info.width = c.width;
  info.height = c.height;
  info.comment = reinterpret_cast<const u8*>(c.comment.data());
  info.comment_size = c.comment.size();
  info.has_palette = info.has_position = c.palette_and_position;
  std::string out;
  ASSERT_EQ(pi_encode(pixels.data(), c.width, &info, &AppendBytes, &out), c.status);
  if (c.status != PI_OK) {
    // The input is checked before the first write, so a refusal leaves the output empty, not half
    // a file.
    EXPECT_EQ(out, "");
    return;
  }
  const LibraryDecode d = DecodeWithLibrary(out);
  EXPECT_EQ(d.status, PI_OK);
  EXPECT_TRUE(d.pixels == pixels);
  EXPECT_EQ(d.info.comment_size, c.comment.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, Encodes, testing::ValuesIn(kEncodes),
                         [](const testing::TestParamInfo<EncodeCase>& p) { return std::string(p.param.name); });

int Refuse(void*, const void*, size_t) { return 1; }

TEST(Encode, AWriteThatFailsStopsIt) {
  std::vector<u8> pixels(8 * 4, 1);
  pi_info info{};
  info.width = 8;
  info.height = 4;
  // Refuse returns nonzero at the first write, and the encoder reports that with the same status
  // as a decode stopped by its row function.
  EXPECT_EQ(pi_encode(pixels.data(), 8, &info, &Refuse, nullptr), PI_STOPPED);
}

TEST(StatusText, EveryStatusHasWordsOfItsOwn) {
  // This list is kept by hand: a new status is checked once it is added here.
  const pi_status all[] = {PI_OK, PI_TRUNCATED, PI_NOT_PI, PI_NOT_16_COLOURS, PI_BAD_HEADER,
                           PI_TOO_LARGE, PI_NO_MEMORY, PI_BAD_ARGUMENT, PI_STOPPED,
                           PI_NOT_UTF8, PI_NO_SHIFT_JIS, PI_COMMENT_END};
  std::set<std::string> words;
  for (const pi_status s : all) {
    EXPECT_STRNE(pi_status_text(s), "unknown status") << s;
    words.insert(pi_status_text(s));
  }
  // A set drops duplicates, so two statuses sharing their words would make it smaller than the
  // list.
  EXPECT_EQ(words.size(), std::size(all));
  EXPECT_STREQ(pi_status_text(PI_NOT_PI), "not a Pi file");
  EXPECT_STREQ(pi_status_text(static_cast<pi_status>(42)), "unknown status");
}

}  // namespace
}  // namespace orv::test
