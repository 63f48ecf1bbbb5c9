// The DOS names of host entries: their own Shift-JIS names, aliases for the rest, the way back
// from a DOS name to the entry, and the host's paths in DOS form (drive letters of their own).
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos.h"
#include "support/run_orv.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kCafe = "caf\xC3\xA9";            // café in UTF-8
const std::string kHyouSjis = "\x95\x5C";           // 表 in Shift-JIS (trail byte 5Ch)
const std::string kGazouSjis = "\x89\xE6\x91\x9C";  // 画像 in Shift-JIS
const std::string kGazouUtf8 = "\xE7\x94\xBB\xE5\x83\x8F";

struct NameCase {
  const char* name;
  Names host;     // a folder's entries
  Names dos;      // their DOS names, in the same (bytewise) order
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FolderNameCases : public testing::TestWithParam<NameCase> {};

TEST_P(FolderNameCases, GiveEachEntryAName) {
  const FolderNames names(GetParam().host);
  Names dos;
  for (const FolderEntry& entry : names.Entries()) dos.push_back(entry.dos);
  EXPECT_EQ(dos, GetParam().dos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderNameCases,
    testing::Values(
        NameCase{"OwnNames", {"b.pi", "A.PI", "my.photo.pi"}, {"A.PI", "b.pi", "my.photo.pi"}},
        NameCase{"Utf8InShiftJis", {kGazouUtf8 + ".pi"}, {kGazouSjis + ".pi"}},
        NameCase{"RawShiftJisPassesAsItsBytes", {kGazouSjis + "2.pi", kHyouSjis + ".pi"},
                 {kGazouSjis + "2.pi", kHyouSjis + ".pi"}},
        NameCase{"NoShiftJisFormGetsAnAlias", {kCafe + ".pi", "Caf\xC3\xA8.PI"}, {"CAF~1.PI", "CAF~2.PI"}},
        NameCase{"AliasesAvoidNamesThatExist", {kCafe + ".pi", "caf~1.pi"}, {"caf~1.pi", "CAF~2.PI"}},
        NameCase{"LongStemsAreCut", {"photograph" + kCafe + ".jpeg.pi"}, {"PHOTOG~1.PI"}},
        NameCase{"NothingLeftOfTheStem", {"\xF0\x9F\x98\x80"}, {"_~1"}},
        // A '\' or ':' would split the name, a control character would act on the console.
        NameCase{"NamesADosPathCannotHold", {"a\\b.pi", "c:d.pi", "e\x1B[2J.pi"}, {"AB~1.PI", "CD~1.PI", "E2J~1.PI"}},
        // The raw bytes read as the UTF-8 neighbour's characters: the neighbour keeps the name.
        NameCase{"RawNameThatCollides", {kGazouSjis + ".pi", kGazouUtf8 + ".pi"}, {"_~1.PI", kGazouSjis + ".pi"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(FolderNames, FindTakesTheExactNameThenTheFirstInAnotherCase) {
  const FolderNames names({"case.pi", "CASE.PI", "Case.pi", kCafe + ".pi"});
  EXPECT_EQ(names.Find("Case.pi")->host, "Case.pi");
  EXPECT_EQ(names.Find("case.PI")->host, "CASE.PI");  // bytewise first of the three
  EXPECT_EQ(names.Find("caf~1.pi")->host, kCafe + ".pi");
  EXPECT_EQ(names.FindExact("case.PI"), nullptr);
  EXPECT_EQ(names.Find("none.pi"), nullptr);
}

class DosPathTest : public testing::Test {
 protected:
  DosPathTest() {
    fs::create_directories(dir / ("jos\xC3\xA9") / "pics");
    fs::create_directories(dir / "plain");
    test::WriteFile(dir / ("jos\xC3\xA9") / "pics" / (kCafe + ".pi"), "cafe");
    test::WriteFile(dir / ("jos\xC3\xA9") / "pics" / "a.pi", "a");
    test::WriteFile(dir / "plain" / (kCafe + ".pi"), "plain cafe");
  }
  std::string At(const std::string& rest) const { return dir.path().string() + "/" + rest; }
  std::string Contents(const std::string& dos_name) {
    const DosResult<u16> opened = dos.Open(dos_name, access::kReadOnly);
    if (!opened.ok()) return "(error " + std::to_string(opened.error) + ")";
    u8 buffer[32];
    const u16 n = dos.Read(opened.value, buffer, sizeof buffer).value;
    dos.Close(opened.value);
    return std::string(reinterpret_cast<char*>(buffer), n);
  }

  test::TempDir dir;
  Dos dos;
};

TEST_F(DosPathTest, AFolderWithoutAShiftJisFormGetsADriveOfItsOwn) {
  EXPECT_EQ(dos.DosPath(At("jos\xC3\xA9/pics/*")), "D:*");
  EXPECT_EQ(dos.DosPath(At("jos\xC3\xA9/pics/a.pi")), "D:a.pi");  // the same folder, the same letter
  EXPECT_EQ(dos.DosPath(At("jos\xC3\xA9/*")), "E:*");
  EXPECT_EQ(dos.SubstitutedFolder('d'), At("jos\xC3\xA9/pics"));
  EXPECT_EQ(Contents("D:a.pi"), "a");
  EXPECT_EQ(Contents("d:\\A.PI"), "a");
  EXPECT_EQ(Contents("E:pics\\a.pi"), "a");
  EXPECT_EQ(dos.ShownPath("D:a.pi"), At("jos\xC3\xA9/pics/a.pi"));
}

TEST_F(DosPathTest, ANameWithoutOneGoesOverAsItsAlias) {
  EXPECT_EQ(dos.DosPath(At("plain/" + kCafe + ".pi")), "Z:" + At("plain/CAF~1.PI"));
  EXPECT_EQ(Contents("Z:" + At("plain/caf~1.pi")), "plain cafe");
  EXPECT_EQ(dos.DosPath(At("jos\xC3\xA9/pics/" + kCafe + ".pi")), "D:CAF~1.PI");
  EXPECT_EQ(Contents("D:CAF~1.PI"), "cafe");
  EXPECT_EQ(dos.ShownPath("D:CAF~1.PI"), At("jos\xC3\xA9/pics/" + kCafe + ".pi"));
  // A pattern with a character that Shift-JIS lacks, and a missing name without a form.
  EXPECT_EQ(dos.DosPath(At("plain/*\xC3\xA9*")), std::nullopt);
  EXPECT_EQ(dos.DosPath(At("plain/none\xC3\xA9.pi")), std::nullopt);
}

TEST_F(DosPathTest, PathsWithAFormOfTheirOwnGoOverAsTheyAre) {
  EXPECT_EQ(dos.DosPath("pics/*.pi"), "pics/*.pi");
  EXPECT_EQ(dos.DosPath(kGazouUtf8 + "/a.pi"), kGazouSjis + "/a.pi");
  EXPECT_EQ(dos.DosPath(kGazouSjis + "/a.pi"), kGazouSjis + "/a.pi");  // raw Shift-JIS bytes
  EXPECT_EQ(dos.DosPath("/abs/x.pi"), "Z:/abs/x.pi");
}

// The program takes a parameter that starts with '-' or '/' for an option.
TEST_F(DosPathTest, NoPathGoesOverAsAnOption) {
  EXPECT_EQ(dos.DosPath("/k"), "Z:/k");
  EXPECT_EQ(dos.DosPath("-x.pi"), "./-x.pi");
  EXPECT_EQ(dos.DosPath("--snapshot=a.png"), "./--snapshot=a.png");
  EXPECT_EQ(dos.DosPath("-pics/a.pi"), "./-pics/a.pi");
  EXPECT_EQ(dos.DosPath("./-x.pi"), "./-x.pi");
}

TEST_F(DosPathTest, WhenTheLettersRunOutFoldersGoOverAsAliases) {
  for (char letter = Dos::kFirstSubstituteDrive; letter <= Dos::kLastSubstituteDrive; ++letter) {
    const std::string folder = "f" + std::string(1, letter) + "\xC3\xA9";
    fs::create_directories(dir / folder);
    EXPECT_EQ(dos.DosPath(At(folder + "/*")), std::string(1, letter) + ":*");
  }
  EXPECT_EQ(dos.DosPath(At("jos\xC3\xA9/pics/a.pi")), "Z:" + At("JOS~1/pics/a.pi"));
  EXPECT_EQ(Contents(*dos.DosPath(At("jos\xC3\xA9/pics/a.pi"))), "a");
}

}  // namespace
}  // namespace orv::platform
