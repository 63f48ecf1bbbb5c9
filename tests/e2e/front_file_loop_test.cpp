// The program over directories of pictures: the title lines in the search's order with their
// comments, the messages of loads that fail while the loop goes on, patterns with directories
// and drives, and runs where nothing matches.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/view_fixture.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The terminal mirror turns ESC "[2J" into a line break.
std::string Title(const std::string& name, const std::string& comment) { return "\n" + name + "\t" + comment; }

const std::string kNotPi = "Pi\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\r\n";
const std::string kNot16 = "256\x90\x46\x82\xCD\x83\x54\x83\x7C\x81\x5B\x83\x67\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\r\n";
const std::string kError = "\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
const std::string kNihon = "\x93\xFA\x96\x7B";  // 日本

void WritePi(const fs::path& path, const tools::PiPicture& picture) {
  const std::string bytes = tools::EncodePi(picture);
  ASSERT_FALSE(bytes.empty()) << tools::CheckPicture(picture);
  WriteFile(path, bytes);
}

RunResult Orv(const std::vector<std::string>& dos, const fs::path& cwd) {
  std::vector<std::string> args = {"--headless", "--console=sjis"};
  args.insert(args.end(), dos.begin(), dos.end());
  return RunOrv(args, cwd);
}

TEST(FrontFileLoop, TitlesInOrderAndFailedLoadsReported) {
  TempDir dir;
  WritePi(dir / "a.pi", CommentedPicture(32, 32, 1, "first"));
  WriteFile(dir / "b.pi", "PX not a picture");
  tools::PiPicture planes8 = CommentedPicture(32, 32, 2, "deep");
  planes8.planes = 8;
  WritePi(dir / "c.pi", planes8);
  WritePi(dir / "d.pi", CommentedPicture(1300, 2, 3, "wide"));
  fs::create_directory(dir / "e.pi");
  WritePi(dir / "F.PI", CommentedPicture(32, 32, 4, kNihon));
  WritePi(dir / ".g.pi", CommentedPicture(32, 32, 5, "hidden"));
  WriteFile(dir / "h.txt", "not matched");

  const RunResult r = Orv({"*"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Title(".g.pi", "hidden") + Title("F.PI", kNihon) + Title("a.pi", "first") + Title("b.pi", kNotPi) +
                       Title("c.pi", "deep" + kNot16) + Title("d.pi", "wide" + kError + "-33\r\n") +
                       Title("e.pi", kError + "5\r\n"));
  EXPECT_EQ(r.err,
            "orv: b.pi: not a Pi file\n"
            "orv: c.pi: not a 16-colour Pi picture\n"
            "orv: d.pi: a size outside 2..1280 x 1..65535\n"
            "orv: e.pi: DOS error 5 (access denied)\n");
}

struct PatternCase {
  std::string name;
  std::vector<std::string> dos;
  std::string cwd;  // below the fixture directory
  std::string out;
  std::string err = {};  // standard error; a line there makes the status 1
};
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class FrontPattern : public testing::TestWithParam<PatternCase> {};

const std::string kLongDirectory(120, 'd');

// A directory with a.pi, ソ.pi (ソ ends in the byte 5Ch), sub/b.pi, my.dir/c.pi, ソ/s.pi and
// l.pi below a directory of 120 bytes: each found name is shown alone, and the path handed on
// keeps the pattern's directory whole, so the load finds its file.
TEST_P(FrontPattern, FindsTheFilesWhereThePatternSays) {
  const PatternCase& c = GetParam();
  TempDir dir;
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "my.dir");
  WritePi(dir / "a.pi", CommentedPicture(32, 32, 1, "A"));
  WritePi(dir / "sub/b.pi", CommentedPicture(32, 32, 2, "B"));
  WritePi(dir / "my.dir/c.pi", CommentedPicture(32, 32, 3, "C"));
  WritePi(dir / "\xE3\x82\xBD.pi", CommentedPicture(32, 32, 6, "T"));  // ソ in UTF-8, as the host names it
  fs::create_directories(dir / "\xE3\x82\xBD");
  WritePi(dir / "\xE3\x82\xBD/s.pi", CommentedPicture(32, 32, 4, "S"));
  fs::create_directories(dir / kLongDirectory);
  WritePi(dir / kLongDirectory / "l.pi", CommentedPicture(32, 32, 5, "L"));

  const RunResult r = Orv(c.dos, dir.path() / c.cwd);
  EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
  EXPECT_EQ(r.out, AtRunEnd(c.out));
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FrontPattern,
    testing::Values(PatternCase{"Directory", {"sub\\*"}, "", Title("b.pi", "B")},
                    PatternCase{"SlashDirectory", {"sub/b"}, "", Title("b.pi", "B")},
                    PatternCase{"DriveLetter", {"C:a"}, "", Title("a.pi", "A")},
                    PatternCase{"DriveLetterAndWildcard", {"A:*.jpg"}, "", Title("a.pi", "A") + Title("\x83\x5C.pi", "T")},
                    PatternCase{"TrailByte5CIsNoSeparator", {"\xE3\x82\xBD.jpg"}, "", Title("\x83\x5C.pi", "T")},
                    PatternCase{"FolderEndingInTrailByte5C", {"\xE3\x82\xBD"}, "", Title("s.pi", "S")},
                    PatternCase{"DotInTheDirectory", {"my.dir\\c.jpg"}, "", Title("c.pi", "C")},
                    PatternCase{"TrailByte5CInTheDirectory", {"\xE3\x82\xBD\\*"}, "", Title("s.pi", "S")},
                    PatternCase{"LongDirectory", {kLongDirectory + "\\l"}, "", Title("l.pi", "L")},
                    PatternCase{"UpAndDown", {"..\\sub\\b"}, "my.dir", Title("b.pi", "B")},
                    PatternCase{"NothingMatched", {"none"}, "", "", "orv: no picture matches 'none.pi'\n"},
                    PatternCase{"NothingMatchedWithK", {"/k", "none"}, "", "", "orv: no picture matches 'none.pi'\n"},
                    PatternCase{"NoSuchDirectory", {"missing\\*"}, "", "", "orv: no such folder 'missing\\'\n"},
                    PatternCase{"NoSuchFolderNamed", {"missing/"}, "", "", "orv: no such folder 'missing/'\n"},
                    PatternCase{"NoSuchFolderAbove", {"missing/deeper/a"}, "", "", "orv: no such folder 'missing/deeper/'\n"},
                    PatternCase{"AFileIsNoFolder", {"a.pi/b"}, "", "", "orv: no such folder 'a.pi/'\n"}),
    [](const testing::TestParamInfo<PatternCase>& i) { return i.param.name; });

}  // namespace
}  // namespace orv::test
