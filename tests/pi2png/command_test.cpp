// build/pi2png as a user runs it: pictures to PNG files beside them or under a folder, what
// goes wrong said once per file with nothing half-written left behind, and thumbnails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "pi_writer/pi_writer.h"
#include "support/aside_files.h"
#include "support/file_tree.h"
#include "support/nodes.h"
#include "support/pgm.h"
#include "support/png_chunks.h"
#include "support/png_read.h"
#include "support/run_pi2png.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

const char* const kFixtures[] = {"future_640x400_nd", "storm_320x200_fs", "aqua_333x217_fs"};
const char* const kSamples[] = {"aisatsu", "aurora", "deepsea", "sakura", "seigaiha", "valley"};

std::string Fixture(const std::string& name) { return std::string(ORV_FIXTURES_DIR) + "/" + name + ".pi"; }
std::string Sample(const std::string& name) { return std::string(ORV_SOURCE_DIR) + "/samples/" + name + ".pi"; }

// The names in a folder, so that a test sees anything left behind, temporary files included.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

tools::PiPicture Checkerboard(int width, int height, std::array<u8, 2> aspect = {0, 0}) {
  tools::PiPicture p = tools::FlatPicture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.At(x, y) = static_cast<u8>((x + y) % 2);
  std::array<u8, 48> palette{};
  std::fill(palette.begin() + 3, palette.begin() + 6, 0xFF);  // colour 1 white, colour 0 black
  p.palette = palette;
  p.aspect[0] = aspect[0];
  p.aspect[1] = aspect[1];
  return p;
}

class Pi2png : public testing::Test {
 protected:
  fs::path Copy(const std::string& from, const std::string& name) {
    fs::create_directories((dir_ / name).parent_path());
    fs::copy_file(from, dir_ / name, fs::copy_options::overwrite_existing);
    return dir_ / name;
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }
  RunResult Run(const std::vector<std::string>& args, long file_size_limit = 0) {
    return RunPi2png(args, dir_.path(), file_size_limit);
  }
  TempDir dir_;
};

class Fixtures : public Pi2png, public testing::WithParamInterface<const char*> {};

// Pictures from an encoder we did not write: the PNG holds the colour numbers of the picture
// beside them, and its palette (a 4-bit one widened).
TEST_P(Fixtures, ConvertToTheirPicturesAndPalettes) {
  Copy(Fixture(GetParam()), "f.pi");
  const RunResult run = Run({"f.pi"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto png = ReadPngChunks(dir_ / "f.png");
  ASSERT_TRUE(png);
  const Pgm expected = ReadPgm(std::string(ORV_FIXTURES_DIR) + "/" + GetParam() + ".pgm");
  EXPECT_EQ(png->width, expected.width);
  EXPECT_EQ(png->height, expected.height);
  EXPECT_EQ(png->pixels, expected.pixels);
  std::string pal = ReadFile(std::string(ORV_FIXTURES_DIR) + "/" + GetParam() + ".pal");
  const bool four_bit = std::all_of(pal.begin(), pal.end(), [](char b) { return (b & 0x0F) == 0; });
  ASSERT_EQ(png->palette.size(), 16u);
  for (std::size_t i = 0; i < 48; ++i) {
    const u8 stored = static_cast<u8>(pal[i]);
    EXPECT_EQ(png->palette[i / 3][i % 3], four_bit ? stored | stored >> 4 : stored) << i;
  }
  EXPECT_TRUE(PngcheckAccepts(dir_ / "f.png"));
}

INSTANTIATE_TEST_SUITE_P(ThirdParty, Fixtures, testing::ValuesIn(kFixtures));

class Samples : public Pi2png, public testing::WithParamInterface<const char*> {};

// The PNG with the screen's colours is the viewer's snapshot at /l0,0, for the pictures that fit
// the screen (a bigger one scrolls while it loads; the row sink's tests compare those with the
// PlaneCopy).
TEST_P(Samples, AreWhatTheViewerShows) {
  Copy(Sample(GetParam()), "s.pi");
  const RunResult run = Run({"--palette=screen", "s.pi"});
  ASSERT_EQ(run.status, 0) << run.err;
  const RunResult shown = RunOrv({"--headless", "--snapshot=shot.png", "/l0,0", "s"}, dir_.path());
  ASSERT_EQ(shown.status, 0) << shown.err;
  const auto png = ReadPngChunks(dir_ / "s.png");
  const auto shot = ReadPng(dir_ / "shot.png");
  ASSERT_TRUE(png && shot);
  EXPECT_TRUE(PngcheckAccepts(dir_ / "s.png"));
  if (png->width > 640 || png->height > 480) return;
  for (int y = 0; y < png->height; ++y)
    for (int x = 0; x < png->width; ++x)
      ASSERT_EQ(png->palette[png->At(x, y)], shot->At(x, y)) << GetParam() << " at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Bundled, Samples, testing::ValuesIn(kSamples));

// Cut anywhere in its header, a file gets its message, status 1 and no file written.
TEST_F(Pi2png, AFileCutInItsHeaderIsRefusedAndNothingIsWritten) {
  tools::PiPicture picture = Checkerboard(8, 4);
  picture.comment = "cut";
  const std::string header = tools::EncodePiHeader(picture);
  for (std::size_t cut = 0; cut <= header.size(); ++cut) {
    Write("h.pi", header.substr(0, cut));
    const RunResult run = Run({"h.pi"});
    EXPECT_EQ(run.status, 1) << cut;
    const std::string why = cut < 2 ? "not a Pi file" : "damaged or incomplete header";
    EXPECT_EQ(run.err, "pi2png: h.pi: " + why + "\n") << cut;
    EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"h.pi"}) << cut;
  }
}

struct Damage {
  const char* name;
  std::function<std::string(Pi2png&)> make;  // the input's name, made in the test's folder
  std::vector<std::string> options;
  std::string message;  // after "pi2png: INPUT: "
  long file_size_limit = 0;
};

// Noise: a PNG of it is much bigger than the file-size limit of the full-disk case.
tools::PiPicture Big() {
  tools::PiPicture p = tools::FlatPicture(200, 100);
  std::mt19937 random(7);
  for (u8& c : p.pixels) c = static_cast<u8>(random() % 16);
  return p;
}

// Root writes into a folder of mode 555; sysfs refuses even root (read-only, or not permitted).
std::string ReadOnlyFolder() { return geteuid() == 0 ? "/sys/kernel" : "readonly"; }

// What creating a file there says, in strerror's words.
std::string WhyNotWritable(const std::string& folder) {
  if (folder == "readonly") return std::strerror(EACCES);
  const std::string probe = folder + "/.pi2png-probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return "writable";
}

const Damage kDamages[] = {
    {.name = "NotPi", .make = [](Pi2png&) { return std::string("n.pi"); }, .message = "not a Pi file"},
    {.name = "TwoHundredFiftySixColours",
     .make = [](Pi2png&) { return std::string("c.pi"); }, .message = "not a 16-colour Pi picture"},
    {.name = "ADirectory", .make = [](Pi2png&) { return std::string("folder.pi"); }, .options = {"-o", "out.png"},
     .message = "is a directory"},
    {.name = "Unreadable",
     .make = [](Pi2png&) { return geteuid() == 0 ? std::string() : std::string("locked.pi"); },
     .message = "cannot open: Permission denied"},
    {.name = "ReadOnlyFolder",
     .make = [](Pi2png&) { return std::string("ok.pi"); },
     .options = {"-d", ReadOnlyFolder()},
     .message = "cannot write " + ReadOnlyFolder() + "/ok.png: " + WhyNotWritable(ReadOnlyFolder())},
    {.name = "FullDisk", .make = [](Pi2png&) { return std::string("big.pi"); },
     .message = "cannot write big.png: File too large", .file_size_limit = 4096},
};

class DamagedFiles : public Pi2png, public testing::WithParamInterface<Damage> {
 protected:
  void SetUp() override {
    Write("n.pi", "PNG is not Pi");
    tools::PiPicture c = Checkerboard(8, 4);
    c.planes = 8;
    Write("c.pi", tools::EncodePi(c));
    fs::create_directory(dir_ / "folder.pi");
    Write("locked.pi", tools::EncodePi(Checkerboard(8, 4)));
    chmod((dir_ / "locked.pi").c_str(), 0);
    Write("ok.pi", tools::EncodePi(Checkerboard(8, 4)));
    fs::create_directory(dir_ / "readonly");
    chmod((dir_ / "readonly").c_str(), 0555);
    Write("big.pi", tools::EncodePi(Big()));
  }
};

TEST_P(DamagedFiles, GetTheirMessageAndLeaveNoPartialFile) {
  const Damage& d = GetParam();
  const std::string input = d.make(*this);
  if (input.empty()) GTEST_SKIP() << "root reads what a user may not";
  std::vector<std::string> args = d.options;
  args.push_back(input);
  const std::set<std::string> before = Names(dir_.path());
  const RunResult run = Run(args, d.file_size_limit);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "pi2png: " + input + ": " + d.message + "\n");
  EXPECT_EQ(Names(dir_.path()), before);
  EXPECT_TRUE(Names(dir_ / "readonly").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFiles, testing::ValuesIn(kDamages),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// A file that ends before its last line: the PNG has the full height, the whole lines are the
// picture's, and the message says how many there are.
// A picture is deflated whole while its rows fit the converter's bound and streamed past it:
// either way the PNG holds every pixel, the same chunks in the same order, and passes pngcheck.
struct Shape {
  const char* name;
  int width;
  int height;
};
void PrintTo(const Shape& c, std::ostream* os) { *os << c.name; }

class Shapes : public Pi2png, public testing::WithParamInterface<Shape> {};

TEST_P(Shapes, KeepEveryPixel) {
  const Shape& shape = GetParam();
  tools::PiPicture picture = tools::FlatPicture(shape.width, shape.height);
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x) picture.At(x, y) = static_cast<u8>((3 * x + 5 * y + x * y / 7) % 16);
  Write("p.pi", tools::EncodePi(picture));
  ASSERT_EQ(Run({"-q", "p.pi"}).status, 0);
  const auto png = ReadPngChunks(dir_ / "p.png");
  ASSERT_TRUE(png);
  ASSERT_EQ(png->width, shape.width);
  ASSERT_EQ(png->height, shape.height);
  int wrong = 0;
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x) wrong += png->At(x, y) != picture.At(x, y);
  EXPECT_EQ(wrong, 0);
  std::vector<std::string> kinds = png->names;
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  EXPECT_TRUE(PngcheckAccepts(dir_ / "p.png"));
}

// 641 bytes a filtered row at 1,280 pixels: 6,543 rows are the last that fit 4 MB.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Shapes,
    testing::Values(Shape{.name = "5 x 5", .width = 5, .height = 5}, Shape{.name = "odd width", .width = 333, .height = 217},
                    Shape{.name = "the tallest deflated whole", .width = 1280, .height = 6543},
                    Shape{.name = "the first streamed", .width = 1280, .height = 6544}));

TEST_F(Pi2png, ATruncatedFileIsWrittenAtFullHeightAndCountsAsFailed) {
  const std::string whole = ReadFile(Fixture("storm_320x200_fs"));
  Write("t.pi", whole.substr(0, whole.size() - 120));
  const RunResult run = Run({"t.pi"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "pi2png: t.pi: the file ends before the picture does (198 of 200 lines whole)\n");
  const auto png = ReadPngChunks(dir_ / "t.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->height, 200);
  const Pgm picture = ReadPgm(std::string(ORV_FIXTURES_DIR) + "/storm_320x200_fs.pgm");
  EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.begin() + 198 * 320, png->pixels.begin()));
  EXPECT_TRUE(PngcheckAccepts(dir_ / "t.png"));
}

// However many files are converted at a time, the files and the lines are the same.
TEST_F(Pi2png, ManyAtATimeGiveTheSameBytes) {
  for (const char* name : kFixtures) Copy(Fixture(name), std::string("one/") + name + ".pi");
  for (const char* name : kSamples) Copy(Sample(name), std::string("one/") + name + ".pi");
  Write("one/bad.pi", "not a picture");
  fs::copy(dir_ / "one", dir_ / "eight");
  const RunResult one = Run({"-j", "1", "one"});
  const RunResult eight = Run({"-j8", "eight"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(eight.status, 1);
  EXPECT_EQ(one.err, "pi2png: one/bad.pi: not a Pi file\n");
  EXPECT_EQ(eight.err, "pi2png: eight/bad.pi: not a Pi file\n");
  std::size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "one")) {
    if (entry.path().extension() != ".png") continue;
    EXPECT_EQ(ReadFile(entry.path()), ReadFile(dir_ / "eight" / entry.path().filename())) << entry.path();
    EXPECT_TRUE(PngcheckAccepts(entry.path()));
    ++compared;
  }
  EXPECT_EQ(compared, std::size(kFixtures) + std::size(kSamples));
}

TEST_F(Pi2png, AnExistingOutputIsKeptUnlessForced) {
  Copy(Sample("sakura"), "s.pi");
  Write("s.png", "mine");
  const RunResult kept = Run({"s.pi"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "pi2png: s.pi: s.png exists, use -f\n");
  EXPECT_EQ(ReadFile(dir_ / "s.png"), "mine");
  const RunResult forced = Run({"-f", "-o", "s.png", "s.pi"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(ReadPngChunks(dir_ / "s.png"));
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"s.pi", "s.png"}));
}

// Two pictures that would write one file both fail, each naming the other, and the rest convert.
TEST_F(Pi2png, PicturesThatWouldWriteOneFileBothFail) {
  Copy(Sample("sakura"), "a/x.pi");
  Copy(Sample("aurora"), "b/x.pi");
  Copy(Sample("valley"), "b/y.pi");
  const RunResult run = Run({"-d", "out", "a", "b"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "pi2png: a/x.pi: out/x.png would also be written for b/x.pi\n"
            "pi2png: b/x.pi: out/x.png would also be written for a/x.pi\n");
  EXPECT_EQ(Names(dir_ / "out"), std::set<std::string>{"y.png"});

  Copy(Sample("sakura"), "c/p.pi");
  Copy(Sample("aurora"), "c/P.PI");
  const RunResult beside = Run({"c"});
  EXPECT_EQ(beside.err,
            "pi2png: c/P.PI: c/P.png would also be written for c/p.pi\n"
            "pi2png: c/p.pi: c/p.png would also be written for c/P.PI\n");
  EXPECT_EQ(Names(dir_ / "c"), (std::set<std::string>{"P.PI", "p.pi"}));
}

// -r goes into folders, and -d repeats their tree; a picture is found by its name in a folder
// and by its content when named; its modification time goes to the PNG.
TEST_F(Pi2png, FoldersTreesNamesAndTimes) {
  Copy(Sample("sakura"), "in/top.PI");
  Copy(Sample("aurora"), "in/sub/deep.pi");
  Write("in/notes.txt", "not a picture");
  Copy(Sample("valley"), "by-content");
  const timespec times[2] = {{1000000000, 5}, {1000000000, 123456789}};
  utimensat(AT_FDCWD, (dir_ / "by-content").c_str(), times, 0);

  EXPECT_EQ(Run({"-d", "flat", "in"}).status, 0);
  EXPECT_EQ(Names(dir_ / "flat"), std::set<std::string>{"top.png"});
  EXPECT_EQ(Run({"-r", "-d", "tree", "in", "by-content"}).status, 0);
  EXPECT_EQ(Names(dir_ / "tree"), (std::set<std::string>{"by-content.png", "sub", "top.png"}));
  EXPECT_EQ(Names(dir_ / "tree" / "sub"), std::set<std::string>{"deep.png"});
  struct stat st;
  ASSERT_EQ(stat((dir_ / "tree" / "by-content.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
}

TEST_F(Pi2png, CommandLine) {
  const RunResult none = Run({});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("Usage: pi2png"), std::string::npos);
  EXPECT_EQ(Run({"-x", "a.pi"}).status, 2);
  EXPECT_EQ(Run({"-o", "a.png", "a.pi", "b.pi"}).status, 2);
  EXPECT_EQ(Run({"--thumbnail=2000", "a.pi", "a.png"}).status, 2);
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: pi2png", 0), 0u);
  const RunResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("pi2png (Orvale) ") + ORV_VERSION + "\n");
}

// A name's control bytes never reach the terminal.
TEST_F(Pi2png, NamesAreSanitisedOnStandardError) {
  Write("bad\x1b[2J\x07name.pi", "not Pi");
  const RunResult run = Run({"bad\x1b[2J\x07name.pi"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "pi2png: bad\uFFFD[2J\uFFFDname.pi: not a Pi file\n");
}

struct ThumbnailCase {
  const char* name;
  int size;
  int width, height;  // of the thumbnail
};

class Thumbnails : public Pi2png, public testing::WithParamInterface<ThumbnailCase> {};

// A 640x400 picture in each freedesktop size: scaled down to fit, never enlarged.
TEST_P(Thumbnails, FitTheSizeAsked) {
  const ThumbnailCase& c = GetParam();
  Copy(Fixture("future_640x400_nd"), "picture.jpg");  // read by content, whatever the name
  const RunResult run = Run({"--thumbnail=" + std::to_string(c.size), "picture.jpg", "thumb.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto png = ReadPngChunks(dir_ / "thumb.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->colour_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(png->width, c.width);
  EXPECT_EQ(png->height, c.height);
  EXPECT_TRUE(PngcheckAccepts(dir_ / "thumb.png"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, Thumbnails,
                         testing::Values(ThumbnailCase{"Normal", 128, 128, 80}, ThumbnailCase{"Large", 256, 256, 160},
                                         ThumbnailCase{"XLarge", 512, 512, 320},
                                         ThumbnailCase{"XXLargeNotEnlarged", 1024, 640, 400}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// A dithered picture keeps its tone: black and white pixels average to grey, and pixels twice
// as tall as wide make a square picture of twice the height first.
TEST_F(Pi2png, ThumbnailsAverageSquarePixels) {
  Write("c.pi", tools::EncodePi(Checkerboard(256, 64, {2, 1})));
  ASSERT_EQ(Run({"--thumbnail=128", "c.pi", "c.png"}).status, 0);
  const auto png = ReadPng(dir_ / "c.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 128);
  EXPECT_EQ(png->height, 64);
  for (int y = 0; y < png->height; ++y)
    for (int x = 0; x < png->width; ++x) {
      const auto rgb = png->At(x, y);
      ASSERT_GE(rgb[0], 127) << x << "," << y;
      ASSERT_LE(rgb[0], 128) << x << "," << y;
    }
}

// An empty output is written in place: the file a file manager made and holds stays the same file.
TEST_F(Pi2png, ThumbnailsAreWrittenInPlace) {
  Copy(Sample("aurora"), "a.pi");
  Write("thumb.png", "");
  struct stat before, after;
  ASSERT_EQ(stat((dir_ / "thumb.png").c_str(), &before), 0);
  ASSERT_EQ(Run({"--thumbnail=256", "a.pi", "thumb.png"}).status, 0);
  ASSERT_EQ(stat((dir_ / "thumb.png").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(ReadPngChunks(dir_ / "thumb.png"));
  EXPECT_EQ(Names(dir_.path()), (std::set<std::string>{"a.pi", "thumb.png"}));
}

// A damaged or truncated picture gets no thumbnail: status 1, the output absent or as it was.
TEST_F(Pi2png, DamagedPicturesGetNoThumbnail) {
  const std::string whole = ReadFile(Fixture("storm_320x200_fs"));
  Write("t.pi", whole.substr(0, whole.size() - 120));
  Write("n.pi", "not Pi");
  for (const char* input : {"t.pi", "n.pi"}) {
    const RunResult absent = Run({"--thumbnail=128", input, std::string(input) + ".png"});
    EXPECT_EQ(absent.status, 1) << input;
    EXPECT_FALSE(fs::exists(dir_ / (std::string(input) + ".png"))) << input;
    Write("held.png", "");
    EXPECT_EQ(Run({"--thumbnail=128", input, "held.png"}).status, 1) << input;
    EXPECT_EQ(ReadFile(dir_ / "held.png"), "") << input;
    Write("held.png", "an old thumbnail");
    EXPECT_EQ(Run({"--thumbnail=128", input, "held.png"}).status, 1) << input;
    EXPECT_EQ(ReadFile(dir_ / "held.png"), "an old thumbnail") << input;
  }
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// Where a file system reports a failed write only when the file is closed (NFS), the close comes
// before the PNG is put in place: the failure is told and no PNG appears, for the first picture
// and for the next, which finds the output folder held.
TEST_F(Pi2png, AWriteThatFailsOnlyAtCloseLeavesNoPng) {
  Copy(Sample("sakura"), "in/a.pi");
  Copy(Sample("aurora"), "in/b.pi");
  std::vector<std::string> command = Preloaded(ORV_CLOSE_REPORTS_ERRORS);
  command.insert(command.end(), {ORV_PI2PNG, "-j1", "-d", "out", "in"});
  const RunResult run = RunProgram("/usr/bin/env", command, {.cwd = dir_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "pi2png: in/a.pi: cannot write out/a.png: Input/output error\n"
            "pi2png: in/b.pi: cannot write out/b.png: Input/output error\n");
  EXPECT_EQ(Names(dir_ / "out"), std::set<std::string>{});
}

// The output folder moved away after the first picture (and another made in its place): the next
// picture goes where the path leads now, never into the folder that was moved.
TEST_F(Pi2png, AnOutputFolderMovedAwayDuringTheRunIsNotWrittenInto) {
  struct {
    const char* name;
    bool new_folder;
    int status;
    std::string err;
    std::set<std::string> out;
  } cases[] = {
      {.name = "another folder there", .new_folder = true, .status = 0, .err = "", .out = {"b.png"}},
      {.name = "nothing there", .new_folder = false, .status = 1,
       .err = "pi2png: in/b.pi: cannot write out/b.png: No such file or directory\n", .out = {}},
  };
  Copy(Sample("sakura"), "in/a.pi");
  Copy(Sample("aurora"), "in/b.pi");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "out");
    fs::remove_all(dir_ / "out.old");
    std::vector<std::string> command = Preloaded(ORV_FOLDER_MOVED_AWAY);
    command.insert(command.end(), {std::string("ORV_TEST_NEW_FOLDER=") + (c.new_folder ? "1" : "0"), ORV_PI2PNG, "-j1", "-d", "out", "in"});
    const RunResult run = RunProgram("/usr/bin/env", command, {.cwd = dir_.path()});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Names(dir_ / "out.old"), std::set<std::string>{"a.png"});
    EXPECT_EQ(fs::exists(dir_ / "out") ? Names(dir_ / "out") : std::set<std::string>{}, c.out);
  }
}

// On a terminal, a line of progress is drawn over itself and cleared at the end; -q keeps it off.
TEST_F(Pi2png, ShowsProgressOnATerminal) {
  if (RunProgram("/bin/sh", {"-c", "command -v script"}).status != 0) GTEST_SKIP() << "no script(1) for a terminal";
  Copy(Sample("sakura"), "in/a.pi");
  Copy(Sample("aurora"), "in/b.pi");
  const auto on_terminal = [&](const std::string& options) {
    return RunProgram("/bin/sh", {"-c", "script -qec \"$0 " + options + " -f in\" /dev/null", ORV_PI2PNG}, {.cwd = dir_.path()});
  };
  const RunResult shown = on_terminal("-j1");
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("\r\033[K2/2 files"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.substr(shown.out.size() - 4), "\r\033[K");
  const RunResult quiet = on_terminal("-q");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
}

// A signal that ends the run takes the temporary file with it: no PNG, whole or partial; on a
// file system that makes unnamed files and on one that does not.
TEST_F(Pi2png, ASignalLeavesNothingBehind) {
  tools::PiPicture noise = tools::FlatPicture(1280, 6000);
  std::mt19937 random(3);
  for (u8& c : noise.pixels) c = static_cast<u8>(random() % 16);
  Write("big.pi", tools::EncodePi(noise));
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed aside file" : "named aside file");
    const pid_t pid = fork();
    if (pid == 0) {
      if (!unnamed) WithoutUnnamedFiles();
      if (chdir(dir_.path().c_str()) != 0) _exit(127);
      execl(ORV_PI2PNG, ORV_PI2PNG, "-q", "big.pi", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until the temporary file is there, or the run has ended.
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
      writing = WritingAside(pid, dir_.path(), ".pi2png-");
      if (!writing) usleep(100);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(writing) << "the conversion ended before it could be interrupted";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(Names(dir_.path()), std::set<std::string>{"big.pi"});
  }
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// What an output case starts from and what it must leave: every other entry of the scratch
// folder as it was, byte for byte and node for node.
struct OutputCase {
  const char* name;
  std::function<bool(const fs::path& dir)> make;  // false: this machine cannot make it (not root)
  std::vector<std::string> args;
  int status;
  std::string err;
  TreeState changes;  // after the run; "png" stands for the picture's own PNG, "thumbnail" for its thumbnail,
                      // "*" for any file
  bool as_nobody = false;  // run without root's power over permissions
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// Locks that a case holds on files of its folder while pi2png runs.
std::vector<int> held_locks;

void HoldLock(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << path;
  held_locks.push_back(fd);
}

// pi2png as an ordinary user when the tests run as root: a folder of mode 0 stops it then.
RunResult RunPi2pngAsNobody(const std::vector<std::string>& args, const fs::path& cwd) {
  if (geteuid() != 0) return RunPi2png(args, cwd);
  std::vector<std::string> command = {"--reuid=65534", "--regid=65534", "--clear-groups", ORV_PI2PNG};
  command.insert(command.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/setpriv", command, {.cwd = cwd});
}

bool Nothing(const fs::path&) { return true; }

// A scratch folder with a picture, a file that is not one and some notes, and what the picture
// converts to.
class WithReferences : public Pi2png {
 protected:
  void SetUp() override {
    Copy(Sample("sakura"), "s.pi");
    Write("n.pi", "not Pi");
    Write("notes.txt", "my notes");
    // The bytes the picture converts to, and its thumbnail, made in a folder of their own.
    TempDir reference;
    fs::copy_file(dir_ / "s.pi", reference / "s.pi");
    ASSERT_EQ(RunPi2png({"s.pi"}, reference.path()).status, 0);
    ASSERT_EQ(RunPi2png({"--thumbnail=128", "s.pi", "t.png"}, reference.path()).status, 0);
    png_ = ContentHash(ReadFile(reference / "s.png"));
    thumbnail_ = ContentHash(ReadFile(reference / "t.png"));
  }

  // The scratch folder as it was with a case's changes made: "png" and "thumbnail" stand for the
  // picture's PNG and thumbnail, "*" for whatever the folder now holds under that name.
  TreeState Expected(const TreeState& before, TreeState changes) const {
    const TreeState after = StateOf(dir_.path());
    for (auto& [name, state] : changes) {
      if (state == "png") state = png_;
      if (state == "thumbnail") state = thumbnail_;
      if (state == "*") state = after.contains(name) ? after.at(name) : "absent";
    }
    return WithChanges(before, changes);
  }

  std::string png_, thumbnail_;
};

class Outputs : public WithReferences, public testing::WithParamInterface<OutputCase> {
 protected:

  void TearDown() override {
    for (const int fd : held_locks) close(fd);
    held_locks.clear();
  }

  void Check(const OutputCase& c) {
    if (!c.make(dir_.path())) GTEST_SKIP() << "a device node needs root";
    const TreeState before = StateOf(dir_.path());
    const RunResult run = c.as_nobody ? RunPi2pngAsNobody(c.args, dir_.path()) : Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(StateOf(dir_.path()), Expected(before, c.changes));
  }
};

bool NullDevice(const fs::path& dir) { return MakeNullDevice(dir / "null"); }

// An existing output that is not a regular file after links is never replaced nor written
// through, with -f or without; a link to a regular file is replaced as a file is.
const OutputCase kNotRegularOutputs[] = {
    {.name = "ADeviceForced", .make = NullDevice, .args = {"-f", "-o", "null", "s.pi"}, .status = 1,
     .err = "pi2png: s.pi: cannot write null: it is a character device\n"},
    {.name = "ADevice", .make = NullDevice, .args = {"-o", "null", "s.pi"}, .status = 1,
     .err = "pi2png: s.pi: cannot write null: it is a character device\n"},
    {.name = "ALinkToADevice",
     .make = [](const fs::path& dir) { fs::create_symlink("null", dir / "stdout"); return NullDevice(dir); },
     .args = {"-f", "-o", "stdout", "s.pi"}, .status = 1,
     .err = "pi2png: s.pi: cannot write stdout: it is a character device\n"},
    {.name = "AFifo", .make = [](const fs::path& dir) { MakeFifo(dir / "fifo"); return true; },
     .args = {"-f", "-o", "fifo", "s.pi"}, .status = 1, .err = "pi2png: s.pi: cannot write fifo: it is a FIFO\n"},
    {.name = "ASocket", .make = [](const fs::path& dir) { MakeSocketNode(dir / "sock"); return true; },
     .args = {"-f", "-o", "sock", "s.pi"}, .status = 1, .err = "pi2png: s.pi: cannot write sock: it is a socket\n"},
    {.name = "AFolder", .make = [](const fs::path& dir) { return fs::create_directory(dir / "folder"); },
     .args = {"-f", "-o", "folder", "s.pi"}, .status = 1, .err = "pi2png: s.pi: cannot write folder: it is a folder\n"},
    {.name = "ALinkToAFolderBesideThePicture",
     .make = [](const fs::path& dir) { fs::create_directory(dir / "folder"); fs::create_symlink("folder", dir / "s.png"); return true; },
     .args = {"-f", "s.pi"}, .status = 1, .err = "pi2png: s.pi: cannot write s.png: it is a folder\n"},
    {.name = "ALinkToAFileIsReplaced",
     .make = [](const fs::path& dir) { WriteFile(dir / "real.png", "mine"); fs::create_symlink("real.png", dir / "link.png"); return true; },
     .args = {"-f", "-o", "link.png", "s.pi"}, .status = 0, .changes = {{"link.png", "png"}}},
};

TEST_P(Outputs, LeaveEverythingElseAsItWas) { Check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(NotRegular, Outputs, testing::ValuesIn(kNotRegularOutputs),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The thumbnail is written only when its picture has decoded; IN and OUT that are one file are
// refused; an old OUT stays as it was on any failure.
const OutputCase kThumbnailOutputs[] = {
    {.name = "ArgumentsSwapped", .make = Nothing, .args = {"--thumbnail=128", "t.png", "s.pi"}, .status = 1,
     .err = "pi2png: t.png: cannot open: No such file or directory\n"},
    {.name = "ThePictureTwice", .make = Nothing, .args = {"--thumbnail=128", "s.pi", "s.pi"}, .status = 1,
     .err = "pi2png: s.pi: the output s.pi is the input itself\n"},
    {.name = "NotesTwice", .make = Nothing, .args = {"--thumbnail=128", "notes.txt", "notes.txt"}, .status = 1,
     .err = "pi2png: notes.txt: the output notes.txt is the input itself\n"},
    {.name = "AHardLinkOfThePicture",
     .make = [](const fs::path& dir) { fs::create_hard_link(dir / "s.pi", dir / "h.png"); return true; },
     .args = {"--thumbnail=128", "s.pi", "h.png"}, .status = 1, .err = "pi2png: s.pi: the output h.png is the input itself\n"},
    {.name = "ALinkToThePicture",
     .make = [](const fs::path& dir) { fs::create_symlink("s.pi", dir / "l.png"); return true; },
     .args = {"--thumbnail=128", "s.pi", "l.png"}, .status = 1, .err = "pi2png: s.pi: the output l.png is the input itself\n"},
    {.name = "AnOldThumbnailStaysWhenThePictureFails",
     .make = [](const fs::path& dir) { WriteFile(dir / "old.png", "an old thumbnail"); return true; },
     .args = {"--thumbnail=128", "n.pi", "old.png"}, .status = 1, .err = "pi2png: n.pi: not a Pi file\n"},
    {.name = "AnOldThumbnailIsReplacedWhole",
     .make = [](const fs::path& dir) { WriteFile(dir / "old.png", "an old thumbnail"); return true; },
     .args = {"--thumbnail=128", "s.pi", "old.png"}, .status = 0, .changes = {{"old.png", "thumbnail"}}},
    {.name = "AFifo", .make = [](const fs::path& dir) { MakeFifo(dir / "fifo"); return true; },
     .args = {"--thumbnail=128", "s.pi", "fifo"}, .status = 1, .err = "pi2png: s.pi: cannot write fifo: it is a FIFO\n"},
    {.name = "ADevice", .make = NullDevice, .args = {"--thumbnail=128", "s.pi", "null"}, .status = 1,
     .err = "pi2png: s.pi: cannot write null: it is a character device\n"},
};

INSTANTIATE_TEST_SUITE_P(Thumbnail, Outputs, testing::ValuesIn(kThumbnailOutputs),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// An output that is also an input of the run fails with that input before anything is written,
// each line naming the other, however many threads run.
bool PiNamedPng(const fs::path& dir) {
  fs::copy_file(dir / "s.pi", dir / "x.pi");
  fs::copy_file(dir / "s.pi", dir / "x.png");
  return true;
}
bool HardLinkAsPng(const fs::path& dir) {
  fs::copy_file(dir / "s.pi", dir / "a.pi");
  fs::copy_file(dir / "s.pi", dir / "b.pi");
  fs::create_hard_link(dir / "b.pi", dir / "a.png");
  return true;
}
const std::string kBothNamed = "pi2png: x.pi: its PNG x.png is the picture x.png of this run\n"
                               "pi2png: x.png: the PNG of x.pi would replace it\n";
const OutputCase kOutputsThatAreInputs[] = {
    {.name = "OneThread", .make = PiNamedPng, .args = {"-f", "-j", "1", "x.pi", "x.png"}, .status = 1, .err = kBothNamed},
    {.name = "EightThreads", .make = PiNamedPng, .args = {"-f", "-j", "8", "x.pi", "x.png"}, .status = 1, .err = kBothNamed},
    {.name = "NotForced", .make = PiNamedPng, .args = {"x.pi", "x.png"}, .status = 1, .err = kBothNamed},
    {.name = "InputsGivenTheOtherWayRound", .make = PiNamedPng, .args = {"-f", "x.png", "x.pi"}, .status = 1,
     .err = "pi2png: x.png: the PNG of x.pi would replace it\n"
            "pi2png: x.pi: its PNG x.png is the picture x.png of this run\n"},
    {.name = "AHardLinkOfAnotherPicture", .make = HardLinkAsPng, .args = {"-f", "a.pi", "b.pi"}, .status = 1,
     .err = "pi2png: a.pi: its PNG a.png is the picture b.pi of this run\n"
            "pi2png: b.pi: the PNG of a.pi would replace it\n"},
    {.name = "ThePictureItself", .make = Nothing, .args = {"-f", "-o", "s.pi", "s.pi"}, .status = 1,
     .err = "pi2png: s.pi: its PNG s.pi is the picture itself\n"},
};

INSTANTIATE_TEST_SUITE_P(AlsoInputs, Outputs, testing::ValuesIn(kOutputsThatAreInputs),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// A folder that cannot be opened, given by name or met under -r, gets its line and the status 1.
const std::string kDeep = [] {
  std::string folder = "in";
  for (int i = 0; i < 16; ++i) folder += "/" + std::string(250, static_cast<char>('a' + i));
  return folder;
}();
const std::string kTooDeep = kDeep + "/" + std::string(80, 'n');  // past 4,095 bytes

bool LockedFolders(const fs::path& dir) {
  fs::create_directories(dir / "in" / "locked");
  fs::copy_file(dir / "s.pi", dir / "in" / "a.pi");
  fs::copy_file(dir / "s.pi", dir / "in" / "locked" / "b.pi");
  chmod((dir / "in").c_str(), 0777);  // pi2png writes in/a.png as nobody
  chmod((dir / "in" / "locked").c_str(), 0);
  return true;
}

// The last folder is made from its parent's descriptor: no path names it whole.
bool TooDeepFolder(const fs::path& dir) {
  fs::create_directories(dir / kDeep);
  fs::copy_file(dir / "s.pi", dir / "in" / "a.pi");
  const int parent = open((dir / kDeep).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool made = parent >= 0 && mkdirat(parent, std::string(80, 'n').c_str(), 0777) == 0;
  if (parent >= 0) close(parent);
  return made;
}

const OutputCase kUnreadableFolders[] = {
    {.name = "GivenByName", .make = LockedFolders, .args = {"in/locked"}, .status = 1,
     .err = "pi2png: in/locked: cannot open the folder: Permission denied\n", .as_nobody = true},
    {.name = "MetUnderR", .make = LockedFolders, .args = {"-r", "in"}, .status = 1,
     .err = "pi2png: in/locked: cannot open the folder: Permission denied\n", .changes = {{"in/a.png", "png"}},
     .as_nobody = true},
    {.name = "PastTheLongestPath", .make = TooDeepFolder, .args = {"-r", "in"}, .status = 1,
     .err = "pi2png: " + kTooDeep + ": cannot open the folder: File name too long\n", .changes = {{"in/a.png", "png"}}},
};

INSTANTIATE_TEST_SUITE_P(UnreadableFolders, Outputs, testing::ValuesIn(kUnreadableFolders),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The temporary file's name is short whatever the output's: a name as long as a file system
// allows converts.
const std::string kKana81 = [] {
  std::string name;
  for (int i = 0; i < 81; ++i) name += "\xE3\x81\x82";  // あ
  return name;
}();

bool LongNames(const fs::path& dir) {
  fs::copy_file(dir / "s.pi", dir / (kKana81 + ".pi"));
  fs::create_directory(dir / "long");
  fs::copy_file(dir / "s.pi", dir / "long" / (kKana81 + ".pi"));
  return true;
}

const OutputCase kLongNames[] = {
    {.name = "EightyOneKana", .make = LongNames, .args = {kKana81 + ".pi"}, .status = 0,
     .changes = {{kKana81 + ".png", "png"}}},
    {.name = "TheLongestNameWithO", .make = Nothing, .args = {"-o", std::string(251, 'a') + ".png", "s.pi"}, .status = 0,
     .changes = {{std::string(251, 'a') + ".png", "png"}}},
    {.name = "UnderD", .make = LongNames, .args = {"-d", "out", "long"}, .status = 0,
     .changes = {{"out", "dir"}, {"out/" + kKana81 + ".png", "png"}}},
};

INSTANTIATE_TEST_SUITE_P(LongNames, Outputs, testing::ValuesIn(kLongNames),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Temporary files that an earlier run left (killed, or a machine that went down) are removed
// once per output folder when no running writer holds their lock, and counted.
bool StaleFiles(const fs::path& dir) {
  fs::create_directories(dir / "p");
  fs::create_directories(dir / "out");
  fs::copy_file(dir / "s.pi", dir / "p" / "a.pi");
  fs::copy_file(dir / "s.pi", dir / "p" / "b.pi");
  for (const char* name : {".pi2png-abcdef", ".pi2png-Z9Z9Z9", "p/.pi2png-000000", "out/.pi2png-qwerty",
                           "out/.pi2png-asdfgh", ".pi2png-locked", ".pi2png-short", "x.pi2png-abcdef", ".pi2png-abc"})
    WriteFile(dir / name, "part of a PNG");
  HoldLock(dir / ".pi2png-locked");
  return true;
}

const OutputCase kStaleFiles[] = {
    {.name = "BesideThePictures", .make = StaleFiles, .args = {"-q", "s.pi", "p"}, .status = 0,
     .err = "pi2png: .: removed 2 temporary files that an earlier run left\n"
            "pi2png: p: removed 1 temporary file that an earlier run left\n",
     .changes = {{".pi2png-abcdef", ""}, {".pi2png-Z9Z9Z9", ""}, {"p/.pi2png-000000", ""}, {"s.png", "png"},
                 {"p/a.png", "png"}, {"p/b.png", "png"}}},
    {.name = "UnderD", .make = StaleFiles, .args = {"-q", "-d", "out", "p"}, .status = 0,
     .err = "pi2png: out: removed 2 temporary files that an earlier run left\n",
     .changes = {{"out/.pi2png-qwerty", ""}, {"out/.pi2png-asdfgh", ""}, {"out/a.png", "png"}, {"out/b.png", "png"}}},
    {.name = "WithO", .make = StaleFiles, .args = {"-o", "out/x.png", "s.pi"}, .status = 0,
     .err = "pi2png: out: removed 2 temporary files that an earlier run left\n",
     .changes = {{"out/.pi2png-qwerty", ""}, {"out/.pi2png-asdfgh", ""}, {"out/x.png", "png"}}},
};

INSTANTIATE_TEST_SUITE_P(StaleFiles, Outputs, testing::ValuesIn(kStaleFiles),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// libpng writes and reads at most 1,000,000 rows: said before any work, not as "out of memory".
bool TallPictures(const fs::path& dir) {
  tools::PiPicture past = tools::FlatPicture(2, 65535);
  past.aspect[0] = 16;
  past.aspect[1] = 1;
  WriteFile(dir / "past.pi", tools::EncodePi(past));
  tools::PiPicture at = tools::FlatPicture(2, 62500);
  at.aspect[0] = 16;
  at.aspect[1] = 1;
  WriteFile(dir / "at.pi", tools::EncodePi(at));
  return true;
}

const OutputCase kRowLimit[] = {
    {.name = "PastIt", .make = TallPictures, .args = {"--square", "past.pi"}, .status = 1,
     .err = "pi2png: past.pi: with --square the PNG would be 1048560 rows high; PNG readers take at most "
            "1,000,000 (libpng's limit)\n"},
    {.name = "AtIt", .make = TallPictures, .args = {"--square", "at.pi"}, .status = 0, .changes = {{"at.png", "*"}}},
};

INSTANTIATE_TEST_SUITE_P(RowLimit, Outputs, testing::ValuesIn(kRowLimit),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Bidirectional controls in a name are control characters like the others: a line never reads
// backwards.
std::vector<OutputCase> BidirectionalNames() {
  const char* const controls[] = {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E",
                                  "\u2066", "\u2067", "\u2068", "\u2069"};
  std::vector<OutputCase> cases;
  for (const char* control : controls) {
    const std::string name = std::string("a") + control + "gnp.pi";
    cases.push_back({.name = "AName", .make = [name](const fs::path& dir) { WriteFile(dir / name, "not Pi"); return true; },
                     .args = {name}, .status = 1, .err = "pi2png: a\uFFFDgnp.pi: not a Pi file\n"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Bidirectional, Outputs, testing::ValuesIn(BidirectionalNames()));

// -o - writes the PNG to standard output, never to a terminal nor into the picture itself.
struct ShellCase {
  const char* name;
  std::string command;  // run by sh in the scratch folder, "$0" the program
  int status;
  std::string err;
  TreeState changes;
};

const ShellCase kStandardOutput[] = {
    {.name = "ToAPipe", .command = "\"$0\" -o - s.pi | cat > piped.png", .status = 0, .changes = {{"piped.png", "png"}}},
    {.name = "ToAFile", .command = "\"$0\" -o - s.pi > file.png", .status = 0, .changes = {{"file.png", "png"}}},
    {.name = "AppendedToThePicture", .command = "\"$0\" -o - s.pi >> s.pi", .status = 1,
     .err = "pi2png: s.pi: its PNG standard output is the picture itself\n"},
    // A link into /proc names a process's open file: a file written aside must not replace it.
    {.name = "ALinkToStandardOutput", .command = "ln -s /proc/self/fd/1 fd1 && \"$0\" -f -o fd1 s.pi > file.png",
     .status = 1, .err = "pi2png: s.pi: cannot write fd1: it is a link to an open file of a process\n",
     .changes = {{"fd1", "link:/proc/self/fd/1"}, {"file.png", "*"}}},
    {.name = "OnATerminal", .command = "script -qec \"$0 -o - s.pi\" /dev/null > typescript.txt", .status = 1,
     .changes = {{"typescript.txt", "*"}}},
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class PngToStandardOutput : public WithReferences, public testing::WithParamInterface<ShellCase> {};

TEST_P(PngToStandardOutput, TakesThePng) {
  const ShellCase& c = GetParam();
  const TreeState before = StateOf(dir_.path());
  const RunResult run = RunProgram("/bin/sh", {"-c", c.command, ORV_PI2PNG}, {.cwd = dir_.path()});
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(StateOf(dir_.path()), Expected(before, c.changes));
  if (c.changes.contains("typescript.txt")) {
    EXPECT_NE(ReadFile(dir_ / "typescript.txt").find("pi2png: s.pi: standard output is a terminal: give -o FILE"),
              std::string::npos) << ReadFile(dir_ / "typescript.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PngToStandardOutput, testing::ValuesIn(kStandardOutput),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Whether every character of the text is whole.
bool WholeUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The progress line shortens a long name from its front by whole characters.
TEST_F(Pi2png, TheProgressLineShortensNamesByWholeCharacters) {
  if (RunProgram("/bin/sh", {"-c", "command -v script"}).status != 0) GTEST_SKIP() << "no script(1) for a terminal";
  const struct {
    const char* name;
    std::string stem;
  } cases[] = {
      {.name = "Kana", .stem = kKana81.substr(0, 3 * 30)},
      {.name = "TwoByteLetters", .stem = [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xC3\xA9"; return s; }()},
      {.name = "FourByteLetters", .stem = "x" + [] { std::string s; for (int i = 0; i < 25; ++i) s += "\xF0\x9F\x8C\xB8"; return s; }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "in");
    Copy(Sample("sakura"), "in/" + c.stem + "1.pi");
    Copy(Sample("aurora"), "in/" + c.stem + "2.pi");
    const RunResult shown = RunProgram("/bin/sh", {"-c", "script -qec \"$0 -j1 in\" /dev/null", ORV_PI2PNG},
                                       {.cwd = dir_.path()});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("2/2 files"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("..."), std::string::npos) << shown.out;
    EXPECT_TRUE(WholeUtf8(shown.out)) << shown.out;
  }
}

// A run killed outright on a file system that makes no unnamed files leaves its temporary files;
// the next run in that folder removes them and says how many.
TEST_F(Pi2png, WhatAKilledRunLeftIsRemovedByTheNext) {
  tools::PiPicture noise = tools::FlatPicture(1280, 3000);
  std::mt19937 random(5);
  for (u8& c : noise.pixels) c = static_cast<u8>(random() % 16);
  for (int i = 0; i < 4; ++i) Write("p/big" + std::to_string(i) + ".pi", tools::EncodePi(noise));
  const pid_t pid = fork();
  if (pid == 0) {
    WithoutUnnamedFiles();
    if (chdir(dir_.path().c_str()) != 0) _exit(127);
    execl(ORV_PI2PNG, ORV_PI2PNG, "-q", "-j4", "p", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto temporaries = [&] {
    std::size_t count = 0;
    for (const std::string& name : Names(dir_ / "p")) count += name.rfind(".pi2png-", 0) == 0;
    return count;
  };
  std::size_t left = 0;
  for (int i = 0; i < 20000 && left == 0; ++i) {
    left = temporaries();
    if (left == 0) usleep(100);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  left = temporaries();
  ASSERT_GT(left, 0u) << "the run ended before it could be killed";
  std::set<std::string> pngs;
  for (const std::string& name : Names(dir_ / "p"))
    if (name.ends_with(".png")) pngs.insert(name);
  std::vector<std::string> args = {"-q", "-f"};
  for (int i = 0; i < 4; ++i) args.push_back("p/big" + std::to_string(i) + ".pi");
  const RunResult next = Run(args);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "pi2png: p: removed " + std::to_string(left) + " temporary file" + (left == 1 ? "" : "s") +
                          " that an earlier run left\n");
  EXPECT_EQ(temporaries(), 0u);
}

// Where the file system makes unnamed files, a run killed outright leaves nothing of the PNGs it
// was writing: no temporary file, no part of a PNG, nothing for the next run to remove.
TEST_F(Pi2png, ARunKilledOutrightLeavesNoPartOfAPng) {
  tools::PiPicture noise = tools::FlatPicture(1280, 3000);
  std::mt19937 random(5);
  for (u8& c : noise.pixels) c = static_cast<u8>(random() % 16);
  std::set<std::string> pictures;
  for (int i = 0; i < 4; ++i) {
    pictures.insert("big" + std::to_string(i) + ".pi");
    Write("p/big" + std::to_string(i) + ".pi", tools::EncodePi(noise));
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.path().c_str()) != 0) _exit(127);
    execl(ORV_PI2PNG, ORV_PI2PNG, "-q", "-j4", "p", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool writing = false;
  for (int i = 0; i < 20000 && !writing; ++i) {
    writing = WritingAside(pid, dir_ / "p", ".pi2png-");
    if (!writing) usleep(100);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(writing) << "the run ended before it could be killed";
  std::set<std::string> others = Names(dir_ / "p");
  for (const std::string& name : Names(dir_ / "p")) {
    if (!name.ends_with(".png")) continue;
    others.erase(name);
    const auto png = ReadPng(dir_ / "p" / name);
    ASSERT_TRUE(png) << name;
    EXPECT_EQ(png->height, 3000) << name << " is not whole";
  }
  EXPECT_EQ(others, pictures);
  const RunResult next = Run({"-q", "-f", "p"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "");
}

}  // namespace
}  // namespace orv::test
