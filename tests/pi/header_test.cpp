// The set-up and the header: ParamBlock fields, the palette, the comment, the refusals.
#include "support/load_fixture.h"

namespace orv::test {
namespace {

namespace param = pi::param;

// A few bytes of pixel data: zero bits decode to a picture of any size.
const std::string kZeros(4, '\0');

// Loads small Pi files and checks what the loader leaves behind. A test changes fields of a
// PiHeader, turns it into bytes, adds kZeros as pixel data and calls Load; then it reads the
// parameter fields and palette in the work area, the console text, the display start or the count
// of open handles. console_ collects the machine's console output and grows from load to load, so
// a test that checks it twice clears it in between. Tables give the geometries, extension records
// and refusals, and the last tests build a machine of their own to vary the memory.
class HeaderTest : public LoadFixture {
 protected:
  std::string console_;
  void SetUp() override { CaptureConsole(pc(), console_); }
  void SetStart(u16 offset) { display::WriteDisplayStart(pc(), offset); }
};

// The picture and the caller's x and y, then what the fields must hold after the load. vram is the
// offset of the first line, and status is the plane copy bit or 0.
struct Geometry {
  const char* name;
  int width, height;
  i16 x, y;
  int image_x, image_y;
  int vram, span, ring_restart, ring_step, ring_end;
  u8 status;
};

class Geometries : public HeaderTest, public testing::WithParamInterface<Geometry> {};

TEST_P(Geometries, FillTheParamBlock) {
  const Geometry& g = GetParam();
  ASSERT_EQ(Load(HeaderFor(g.width, g.height).Bytes() + kZeros, g.x, g.y, pi::load_flag::kDirectToVideo | 0x0F), 0);
  EXPECT_EQ(Field(param::kImageX), static_cast<u16>(g.image_x));
  EXPECT_EQ(Field(param::kImageY), static_cast<u16>(g.image_y));
  EXPECT_EQ(Field(param::kImageWidth), g.width);
  EXPECT_EQ(Field(param::kImageHeight), g.height);
  // The offset has moved on by 80 bytes a line and ends one line past the picture: for X13, 561 +
  // 4 * 80 = 881.
  EXPECT_EQ(Field(param::kVramOffset), static_cast<u16>(g.vram + 80 * g.height));
  EXPECT_EQ(Field(param::kSpan), g.span);
  EXPECT_EQ(Field(param::kRingRestart), g.ring_restart);
  EXPECT_EQ(Field(param::kRingStep), g.ring_step);
  EXPECT_EQ(Field(param::kRingEnd), g.ring_end);
  // This is 65536 - 8032, and 8032 is 1F60h, the ring end of the widest picture in the table
  // below.
  EXPECT_EQ(Field(param::kInputSize), 57504);
  EXPECT_EQ(Field(param::kLinesLeft), 0);
  EXPECT_EQ(Wa().Byte(param::kLoadStatus) & pi::load_status::kPlaneCopy, g.status);
  EXPECT_EQ(Wa().Word(param::kLoadFlags), pi::load_flag::kDirectToVideo | 0x0F);
}

// The ring follows the width w: restart 352 + 2w, step 4w, end their sum. X13 has w = 20, hence
// 392, 80 and 472. Its offset is 7 * 80 + 13 / 8 = 561, and its span is the width plus the pixels
// before x in the same byte, 20 + 13 % 8 = 25. The plane copy bit, 2, is expected where the span
// passes 640 or the height passes 800, so a width of 640 at x = 1 has it and 640 x 800 at x = 0
// does not.
INSTANTIATE_TEST_SUITE_P(
    Headers, Geometries,
    testing::Values(Geometry{"Width640", 640, 8, 0, 0, 0, 0, 0, 640, 1632, 2560, 4192, 0},
                    Geometry{"X13", 20, 4, 13, 7, 13, 7, 1 + 560, 25, 352 + 40, 80, 352 + 120, 0},
                    Geometry{"Width2", 2, 4, 0, 0, 0, 0, 0, 2, 356, 8, 364, 0},
                    Geometry{"Width1280", 1280, 4, 0, 0, 0, 0, 0, 1280, 2912, 5120, 0x1F60, 2},
                    Geometry{"Screen640x800NoPlaneCopy", 640, 800, 0, 0, 0, 0, 0, 640, 1632, 2560, 4192, 0},
                    Geometry{"Tall640x801", 640, 801, 0, 0, 0, 0, 0, 640, 1632, 2560, 4192, 2},
                    Geometry{"Wide641x10", 641, 10, 0, 0, 0, 0, 0, 641, 1634, 2564, 4198, 2},
                    Geometry{"Span641AtX1", 640, 10, 1, 0, 1, 0, 0, 641, 1632, 2560, 4192, 2}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(HeaderTest, PaletteFromTheFileOrTheDefault) {
  ASSERT_EQ(Load(HeaderFor(8, 4).Bytes() + kZeros), 0);
  const auto file_palette = TestPalette();
  EXPECT_TRUE(std::equal(file_palette.begin(), file_palette.end(), Wa().At(pi::layout::kPalette)));

  // The first load has left the file's palette in place, so the default must really be written
  // over it.
  PiHeader none = HeaderFor(8, 4);
  none.palette.reset();
  ASSERT_EQ(Load(none.Bytes() + kZeros), 0);
  EXPECT_TRUE(std::equal(pi::kDefaultPalette.begin(), pi::kDefaultPalette.end(), Wa().At(pi::layout::kPalette)));
}

TEST_F(HeaderTest, CallerValuesAndBrightnessLowByte) {
  ASSERT_EQ(Load(HeaderFor(8, 4).Bytes() + kZeros, 3, 5, 0x4F | 0x1200, 300), 0);
  // 300 is 12Ch, and the field keeps the low byte, 2Ch or 44. The flags keep both of their bytes.
  EXPECT_EQ(Wa().Byte(param::kPaletteBrightness), 44);
  EXPECT_EQ(Field(param::kLoadFlags), 0x124F);
  EXPECT_EQ(Field(param::kImageX), 3);
  EXPECT_EQ(Field(param::kImageY), 5);
}

TEST_F(HeaderTest, CommentGoesToTheConsoleOnlyWithBitTwo) {
  PiHeader h = HeaderFor(8, 4);
  h.comment = "\x83\x65\x83\x58\x83\x67 ok";
  h.filler = "xyz";
  ASSERT_EQ(Load(h.Bytes() + kZeros), 0);
  EXPECT_EQ(console_, h.comment);
  console_.clear();
  // 0Bh has bit 2 clear. The filler xyz reaches the console in neither load.
  ASSERT_EQ(Load(h.Bytes() + kZeros, 0, 0, 0x0B), 0);
  EXPECT_EQ(console_, "");
}

TEST_F(HeaderTest, ZeroByteInsideTheComment) {
  // With bit 2 the comment runs to 1Ah and the filler to the next 00h; without it the first 00h
  // inside the comment ends the skip, and the mode byte is the byte after it.
  PiHeader h = HeaderFor(8, 4);
  // Read from the byte after the first 00h, the rest of this comment is a header of its own: mode
  // 80h, aspect 0 and 0, 4 planes, the four letters TEST, an extension length of 0, width 8 and
  // height 4.
  h.comment = std::string("ab\0", 3) + std::string("\x80\x00\x00\x04TEST\x00\x00\x00\x08\x00\x04", 14);
  ASSERT_EQ(Load(h.Bytes() + kZeros), 0);
  EXPECT_EQ(console_, h.comment);
  // Both readings give width 8, so the palette is what tells them apart.
  EXPECT_EQ(Field(param::kImageWidth), 8);
  const auto palette = TestPalette();
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), Wa().At(pi::layout::kPalette)));

  console_.clear();
  ASSERT_EQ(Load(h.Bytes() + kZeros, 0, 0, 0x0B), 0);
  EXPECT_EQ(console_, "");
  EXPECT_EQ(Field(param::kImageWidth), 8);
  // Mode 80h: the default palette, and the pixel data right after the height.
  EXPECT_TRUE(std::equal(pi::kDefaultPalette.begin(), pi::kDefaultPalette.end(), Wa().At(pi::layout::kPalette)));
}

// x and y are what the caller passes, image_x and image_y the position expected in the fields.
struct Records {
  const char* name;
  std::string extension;
  i16 x, y;
  int image_x, image_y;
};

class ExtensionRecords : public HeaderTest, public testing::WithParamInterface<Records> {};

TEST_P(ExtensionRecords, GiveThePositionForNegativeCallerValues) {
  const Records& r = GetParam();
  PiHeader h = HeaderFor(8, 4);
  h.extension = r.extension;
  ASSERT_EQ(Load(h.Bytes() + kZeros, r.x, r.y), 0);
  EXPECT_EQ(Field(param::kImageX), static_cast<u16>(r.image_x));
  EXPECT_EQ(Field(param::kImageY), static_cast<u16>(r.image_y));
  // The size comes after the extension area in the file, so these two checks show that the area
  // was passed over by its exact length.
  EXPECT_EQ(Field(param::kImageWidth), 8);
  EXPECT_EQ(Field(param::kImageHeight), 4);
}

// A negative caller value takes the position from the file, axis by axis: 100 and -1 with a record
// of 32, 16 give 100, 16. Zero counts as a given value and wins. With no record to use, the
// position is 0, 0. Of several position records the last one counts, and a zero tag hides the
// record behind it. LongArea is 256 bytes, a length whose low byte is 0, so both bytes of the
// length matter.
INSTANTIATE_TEST_SUITE_P(
    Headers, ExtensionRecords,
    testing::Values(Records{"None", "", -1, -1, 0, 0},
                    Records{"PositionThenUnknownTag", PositionRecord(32, 16) + "\x07\x01\x01\x01\x01\x01", -1, -1, 32, 16},
                    Records{"LastPositionCounts", PositionRecord(1, 2) + PositionRecord(40, 24), -1, -1, 40, 24},
                    Records{"IgnoredRecordBetween", PositionRecord(1, 2) + IgnoredRecord() + PositionRecord(5, 6), -5, -5, 5, 6},
                    Records{"CallerZeroWins", PositionRecord(32, 16), 0, 0, 0, 0},
                    Records{"XAndYApart", PositionRecord(32, 16), 100, -1, 100, 16},
                    Records{"TagZeroStops", std::string("\x00", 1) + PositionRecord(32, 16), -1, -1, 0, 0},
                    Records{"LongArea", std::string(256, '\x03'), -1, -1, 0, 0}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(HeaderTest, AspectReachesResetDisplayStart) {
  PiHeader h = HeaderFor(8, 4);
  // An aspect of 2 and 1 leaves the start at 1234; 1 and 2, or 0 and 0, set it to 0. The start is
  // put back before each load so that a reset can be seen.
  for (auto [a, b, start] : {std::tuple{2, 1, 1234}, std::tuple{1, 2, 0}, std::tuple{0, 0, 0}}) {
    h.aspect[0] = static_cast<u8>(a);
    h.aspect[1] = static_cast<u8>(b);
    SetStart(1234);
    ASSERT_EQ(Load(h.Bytes() + kZeros), 0);
    EXPECT_EQ(pc().vga.StartAddress(), start) << a << " " << b;
  }
  // h still has the aspect 0 and 0 of the last round, which reset the start above; flags of 07h
  // lack bit 3, and the start stays.
  SetStart(1234);
  ASSERT_EQ(Load(h.Bytes() + kZeros, 0, 0, 0x07), 0);
  EXPECT_EQ(pc().vga.StartAddress(), 1234);
}

struct Refusal {
  const char* name;
  std::string file;
  i16 result;
};

// Starts from an accepted 8 x 4 header, so that a refusal comes from the change made to it.
PiHeader With(std::function<void(PiHeader&)> change) {
  PiHeader h = HeaderFor(8, 4);
  change(h);
  return h;
}

class Refusals : public HeaderTest, public testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, CloseTheFile) {
  EXPECT_EQ(Load(GetParam().file), GetParam().result);
  // The refusals return early, and the handle must be closed on that way out too.
  EXPECT_EQ(pc().dos.OpenHandles(), 0);
}

// The cases use it whole, cut short, or with its first two bytes replaced by way of substr(2).
const std::string kHeader = HeaderFor(8, 4).Bytes();

// -31 answers a wrong or short signature, -32 eight planes, -33 a size out of range or a header
// that does not end in the data read. A complete header with nothing after it gets -33 too. The
// comment of 60000 bytes is longer than the input buffer's 57504, so that header cannot be held at
// once.
INSTANTIATE_TEST_SUITE_P(
    Headers, Refusals,
    testing::Values(
        Refusal{"UpperCaseI", "PI" + kHeader.substr(2) + kZeros, -31},
        Refusal{"LowerCaseP", "pi" + kHeader.substr(2) + kZeros, -31},
        Refusal{"OneByte", "P", -31},
        Refusal{"Empty", "", -31},
        Refusal{"EightPlanes", With([](PiHeader& h) { h.planes = 8; }).Bytes() + kZeros, -32},
        Refusal{"WidthOne", With([](PiHeader& h) { h.width = 1; }).Bytes() + kZeros, -33},
        Refusal{"WidthZero", With([](PiHeader& h) { h.width = 0; }).Bytes() + kZeros, -33},
        Refusal{"Width1281", With([](PiHeader& h) { h.width = 1281; }).Bytes() + kZeros, -33},
        Refusal{"HeightZero", With([](PiHeader& h) { h.height = 0; }).Bytes() + kZeros, -33},
        Refusal{"NoCommentEnd", "Pi just a comment", -33},
        Refusal{"NoFillerEnd", "Pi\x1A filler", -33},
        Refusal{"CutInThePalette", kHeader.substr(0, kHeader.size() - 5), -33},
        Refusal{"NoPixelData", kHeader, -33},
        Refusal{"ExtensionPastTheData", With([](PiHeader& h) { h.extension = std::string(10, '\x03'); }).Bytes().substr(0, 20), -33},
        Refusal{"HeaderLongerThanTheBuffer",
                With([](PiHeader& h) { h.comment = std::string(60000, 'c'); }).Bytes() + kZeros, -33}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(HeaderTest, EightPlanesWritesTheCommentFirst) {
  PiHeader h = With([](PiHeader& p) { p.planes = 8; p.comment = "256 colours"; });
  // The comment lies ahead of the plane count in the file and is already on the console when the
  // planes are refused.
  EXPECT_EQ(Load(h.Bytes() + kZeros), -32);
  EXPECT_EQ(console_, "256 colours");
  EXPECT_EQ(pc().dos.OpenHandles(), 0);
}

TEST_F(HeaderTest, MissingFileGivesTheDosErrorAndKeepsTheName) {
  // The n's fill the path up to 255 bytes, the slash included, which is what the place at the
  // start of the work area holds ahead of the zero byte at FFh.
  const std::string name = (dir_ / std::string(255 - dir_.path().string().size() - 1, 'n')).string();
  ASSERT_EQ(name.size(), 255u);
  // A marker where the palette goes: a failed open must leave it alone.
  Wa().SetByte(pi::layout::kPalette, 0x5A);
  // DOS error 2, file not found, comes back positive, while the refusals of a file's content are
  // negative.
  EXPECT_EQ(LoadFile(name), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Wa().At(0)), 255), name);
  EXPECT_EQ(Wa().Byte(0xFF), 0);
  EXPECT_EQ(Wa().Byte(pi::layout::kPalette), 0x5A);
  EXPECT_EQ(pc().dos.OpenHandles(), 0);
}

// The WorkArea's place holds the first 255 bytes; the open takes the path whole. Cut, the path
// would name the file beside it, whose name is those first bytes.
TEST_F(HeaderTest, NameLongerThan255BytesIsOpenedWhole) {
  const std::string folder = (dir_ / std::string(200, 'd')).string();
  std::filesystem::create_directory(folder);
  // The folder's path has to be shorter than 254 bytes, so that the first 255 bytes end among the
  // q's and name another file in the same folder.
  const std::string name = folder + "/" + std::string(300 - folder.size() - 1, 'q');
  const std::string cut = name.substr(0, 255);
  // The whole name holds no picture and the cut name holds a good one, so kNotPi tells which of
  // the two was opened.
  WriteFile(name, "not a picture");
  WriteFile(cut, HeaderFor(16, 4).Bytes() + kZeros);
  EXPECT_EQ(LoadFile(name), pi::result::kNotPi);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Wa().At(0)), 255), cut);
  EXPECT_EQ(Wa().Byte(0xFF), 0);
}

// A path longer than a path can be is refused, never cut: DOS error 3, as for a path that does
// not exist. So is one whose host form (UTF-8 is longer than Shift-JIS) would be too long.
TEST_F(HeaderTest, APathTooLongToHoldFailsWithError3) {
  EXPECT_EQ(LoadFile(std::string(kPathMax + 1, 'q')), platform::dos_error::kPathNotFound);
  // Grows to 2000 characters: 4000 bytes in Shift-JIS, 6000 in UTF-8.
  std::string sjis_path;
  while (sjis_path.size() < 4000) sjis_path += "\x95\x5C";  // 表: 2 bytes here, 3 on the host
  EXPECT_EQ(LoadFile(sjis_path), platform::dos_error::kPathNotFound);
  EXPECT_EQ(pc().dos.OpenHandles(), 0);
}

struct Memory {
  u16 paragraphs;
  int input_size;
  u8 plane_copy;
};

class WorkAreaSizes : public testing::TestWithParam<Memory> {};

TEST_P(WorkAreaSizes, SetInputSizeAndThePlaneCopy) {
  platform::Machine pc(GetParam().paragraphs);
  TempDir dir;
  // A line of 1000 pixels takes 125 bytes in a plane, so 600 lines in 4 planes take 300000 bytes,
  // or 150 * 125 = 18750 paragraphs of 16 bytes.
  WriteFile(dir / "a.pi", HeaderFor(1000, 600).Bytes() + kZeros);
  ASSERT_EQ(pi::LoadImage(pc, display::kScreenOutput, (dir / "a.pi").string(), 0, GetParam().paragraphs, 0, 0, 100, 0x0F), 0);
  const pi::WorkArea wa(pc, 0, GetParam().paragraphs);
  EXPECT_EQ(wa.Word(param::kInputSize), GetParam().input_size);
  EXPECT_EQ(wa.Byte(param::kLoadStatus) & pi::load_status::kPlaneCopy, GetParam().plane_copy);
}

// The input size is the work area, counted up to 65536 bytes, less 8032: 3000 paragraphs are 48000
// bytes and leave 39968. The plane copy needs its 18750 paragraphs beyond the first 4096; with one
// fewer the load still succeeds, but the bit stays clear.
INSTANTIATE_TEST_SUITE_P(Headers, WorkAreaSizes,
                         testing::Values(Memory{3000, 39968, 0}, Memory{4096, 57504, 0},
                                         Memory{4096 + 150 * 125 - 1, 57504, 0},
                                         Memory{4096 + 150 * 125, 57504, 2}));

TEST(WorkAreaLimits, TooSmallForItsInputBufferIsRefusedUntouched) {
  platform::Machine pc;
  TempDir dir;
  WriteFile(dir / "a.pi", HeaderFor(8, 4).Bytes() + kZeros);
  // Offset 0 is where the file name is stored, so this marker shows that the refusal comes before
  // even that.
  pc.memory.Data()[0] = 0x77;
  // 1F6h paragraphs are 8032 bytes, exactly what is taken off for the input size, so no byte would
  // be left for input.
  EXPECT_EQ(pi::LoadImage(pc, display::kScreenOutput, (dir / "a.pi").string(), 0, 0x1F6, 0, 0, 100, 0x0F), -33);
  EXPECT_EQ(pc.memory.Data()[0], 0x77);
  EXPECT_EQ(pc.dos.OpenHandles(), 0);
}

}  // namespace
}  // namespace orv::test
