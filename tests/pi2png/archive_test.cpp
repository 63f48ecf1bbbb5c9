// pi2png over archives: the PNGs of what an archive holds are those of the folder it was made
// of, under -d in a folder named after it, beside it without, found in folders with -r, and a
// path into an archive is an input of its own.
#include <gtest/gtest.h>

#include "support/archives.h"
#include "support/run_pi2png.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// A name outside ASCII has to come out the same whether an archive stores its names in CP932 or
// UTF-8.
const std::string kSakura = "\xE6\xA1\x9C";
// Keep kSakura above this array: both are initialised in order of definition, and the second name
// is built from it.
const std::string kPngs[] = {"aurora.png", kSakura + ".png", "sub/valley.png"};

struct ArchiveCase {
  const char* label;
  ArchiveTool tool;
  const char* archive;
  const char* folder;  // the folder its PNGs go to
};

// GoogleTest finds this overload by the argument's namespace and prints the label instead of the
// bytes of the struct.
void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.label; }

// The folder is the archive's name without its extension, case kept; cg.tar.gz loses both parts.
// An archive called plain cg gets cg.d, since a folder beside it cannot share its name.
const ArchiveCase kArchives[] = {
    {.label = "Lh5", .tool = ArchiveTool::kJlhaLh5Level1, .archive = "cg.lzh", .folder = "cg"},
    {.label = "Lh7", .tool = ArchiveTool::kJlhaLh7Level2, .archive = "CG.LZH", .folder = "CG"},
    {.label = "ZipCp932Names", .tool = ArchiveTool::kZipCp932, .archive = "cg.zip", .folder = "cg"},
    {.label = "ZipUtf8Names", .tool = ArchiveTool::kZipUtf8, .archive = "cg.zip", .folder = "cg"},
    {.label = "TarGz", .tool = ArchiveTool::kTarGz, .archive = "cg.tar.gz", .folder = "cg"},
    {.label = "TarXz", .tool = ArchiveTool::kTarXz, .archive = "cg.txz", .folder = "cg"},
    {.label = "SevenZip", .tool = ArchiveTool::k7z, .archive = "cg.7z", .folder = "cg"},
    {.label = "Cab", .tool = ArchiveTool::kCab, .archive = "cg.cab", .folder = "cg"},
    {.label = "NoExtension", .tool = ArchiveTool::kJlhaStored0, .archive = "cg", .folder = "cg.d"},
};

// Packs a picture folder into the case's archive and converts the same folder directly; the tests
// then compare the archive's PNGs with those of the direct conversion byte for byte.
class ArchiveConversion : public testing::TestWithParam<ArchiveCase> {
 protected:
  ArchiveConversion() {
    WritePictureFolder(dir_ / "pics");
    MakeArchive(GetParam().tool, dir_ / "pics", dir_ / GetParam().archive);
    // The reference run needs -r to reach the picture in sub, and it writes outside pics, so the
    // source folder gains no PNGs.
    const RunResult reference = RunPi2png({"-r", "-d", "reference", "pics"}, dir_.path());
    EXPECT_EQ(reference.status, 0) << reference.err;
  }

  void ExpectReferencePngs(const fs::path& folder) {
    for (const std::string& png : kPngs) {
      // A missing PNG ends this function, though not the test that called it.
      ASSERT_TRUE(fs::exists(folder / png)) << folder / png;
      EXPECT_EQ(ReadFile(folder / png), ReadFile(dir_ / "reference" / png)) << png;
    }
  }

  TempDir dir_;
};

TEST_P(ArchiveConversion, UnderDGivesTheUnpackedFoldersPngs) {
  // No -r is given, yet sub/valley.png is expected: an archive named as an input is converted with
  // its subfolders.
  const RunResult run = RunPi2png({"-d", "png", GetParam().archive}, dir_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectReferencePngs(dir_ / "png" / GetParam().folder);
}

TEST_P(ArchiveConversion, WithoutDWritesBesideTheArchive) {
  const RunResult run = RunPi2png({GetParam().archive}, dir_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectReferencePngs(dir_ / GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveConversion, testing::ValuesIn(kArchives),
                         [](const testing::TestParamInfo<ArchiveCase>& kind) { return kind.param.label; });

class ArchiveInputs : public testing::Test {
 protected:
  ArchiveInputs() {
    WritePictureFolder(dir_ / "pics");
    fs::create_directories(dir_ / "tree/deeper");
    // The archive lies two folders down, so a run on tree has to pass through a plain folder
    // before it meets the archive.
    MakeArchive(ArchiveTool::kJlhaLh6Level2, dir_ / "pics", dir_ / "tree/deeper/cg.lzh");
  }
  TempDir dir_;
};

TEST_F(ArchiveInputs, RecursionGoesIntoArchivesFoundInFolders) {
  ASSERT_EQ(RunPi2png({"-r", "-d", "reference", "pics"}, dir_.path()).status, 0);
  // Finding nothing to convert still gives status 0, and the output folder is not even made.
  const RunResult flat = RunPi2png({"-d", "flat", "tree/deeper"}, dir_.path());
  EXPECT_EQ(flat.status, 0) << flat.err;
  EXPECT_FALSE(fs::exists(dir_ / "flat")) << "without -r an archive in a folder is a file";
  const RunResult run = RunPi2png({"-r", "-d", "png", "tree"}, dir_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // Under -d the tree below the named input is repeated, with the archive as one more folder:
  // tree/deeper/cg.lzh becomes png/deeper/cg.
  for (const std::string& png : kPngs)
    EXPECT_EQ(ReadFile(dir_ / "png/deeper/cg" / png), ReadFile(dir_ / "reference" / png)) << png;
}

TEST_F(ArchiveInputs, APathIntoAnArchiveIsAnInput) {
  // Converted from the unpacked folder, this PNG is what all four runs below must reproduce.
  ASSERT_EQ(RunPi2png({"-o", "valley.png", "pics/sub/valley.pi"}, dir_.path()).status, 0);
  // With -o or -d the path inside the archive is dropped, as in out/valley.png. With neither, it
  // is kept below the archive's folder: tree/deeper/cg/sub/valley.png. A folder inside the archive
  // is accepted like a single picture.
  const struct {
    std::vector<std::string> args;
    const char* written;
  } kRuns[] = {
      {.args = {"-o", "one.png", "tree/deeper/cg.lzh/sub/valley.pi"}, .written = "one.png"},
      {.args = {"-d", "out", "tree/deeper/cg.lzh/sub/valley.pi"}, .written = "out/valley.png"},
      {.args = {"tree/deeper/cg.lzh/sub/valley.pi"}, .written = "tree/deeper/cg/sub/valley.png"},
      {.args = {"-d", "folder", "tree/deeper/cg.lzh/sub"}, .written = "folder/valley.png"},
  };
  // The runs share one scratch folder and none passes -f, so each row must write to a path of its
  // own.
  for (const auto& run : kRuns) {
    const RunResult result = RunPi2png(run.args, dir_.path());
    EXPECT_EQ(result.status, 0) << run.written << ": " << result.err;
    EXPECT_EQ(ReadFile(dir_ / run.written), ReadFile(dir_ / "valley.png")) << run.written;
  }
  // A path that leads into the archive but names nothing there fails with status 1.
  EXPECT_EQ(RunPi2png({"tree/deeper/cg.lzh/none.pi"}, dir_.path()).status, 1);
}

}  // namespace
}  // namespace orv::test
