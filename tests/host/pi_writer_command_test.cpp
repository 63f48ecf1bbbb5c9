// pi-write as a user runs it, and the palette PNGs it reads.
#include <gtest/gtest.h>

#include <orvale/pi.h>

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <chrono>
#include <random>

#include "pi_writer/pi_writer.h"
#include "support/file_tree.h"
#include "support/nodes.h"
#include "support/png_write.h"
#include "support/run_orv.h"

namespace orv::tools {
namespace {

using test::ContentHash;
using test::ReadFile;
using test::StateOf;
using test::TreeState;
using test::WithChanges;
using test::TempDir;
using test::WriteFile;

// Gives a picture whose 15 pixels are the colours 0 to 14 in order, so a swapped or shifted pixel
// shows. The palette falls by 5 a byte from 255 to 20 at index 47: it never wraps, and no two
// bytes are equal.
PiPicture Picture() {
  PiPicture p = FlatPicture(5, 3);
  for (int i = 0; i < 15; ++i) p.pixels[i] = static_cast<u8>(i);
  std::array<u8, kPiPaletteBytes> palette;
  for (int i = 0; i < kPiPaletteBytes; ++i) palette[i] = static_cast<u8>(255 - 5 * i);
  p.palette = palette;
  return p;
}

// status is the program's exit code, or -1 when the shell itself did not exit normally. err holds
// everything the run wrote to standard error.
struct CommandRun {
  int status;
  std::string err;
};

// Runs pi-write in the directory, as a shell would with these arguments.
CommandRun PiWrite(const TempDir& dir, const std::string& args) {
  const std::string err = (dir / "stderr").string();
  // The arguments go in unquoted, so the shell handles the quotes, redirections and $(...) that
  // the cases hold. The cd lets them use relative names, which the messages then repeat as typed.
  // A hanging run ends through timeout with status 124, which no case expects.
  const std::string command = "cd '" + dir.path().string() + "' && timeout 20 " ORV_PI_WRITE " " + args + " 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err)};
}

// A palette PNG of 20 entries through libpng's simple interface: more entries than a Pi
// palette holds, as many painting programs write them.
void WriteWidePalettePng(const std::filesystem::path& path, const std::vector<u8>& indices, int width) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  // The indices must fill whole rows: 4 indices at width 2 give height 2.
  image.height = static_cast<png_uint_32>(indices.size() / width);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 20;
  std::vector<u8> colours(3 * 20);
  // The last byte is 59 * 4 = 236, so no value wraps and each byte tells its own position.
  for (int i = 0; i < 60; ++i) colours[i] = static_cast<u8>(i * 4);
  // A failed ASSERT here leaves only this helper; the calling test goes on. The stride of 0 lets
  // libpng work out the row length from the width.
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

// EncodePi is the measure: the command must give the same bytes as the library call with the same
// settings. All cases write the same out.pi and expect different bytes, so a run that left the
// previous file in place would fail.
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
  // The case passes this comment as UTF-8 on the command line, so the match also proves the
  // conversion to Shift-JIS. The comment file, by contrast, already holds Shift-JIS bytes.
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
  // 0x1A is the byte that ends the comment in a Pi file, so a comment that holds it would be cut
  // short there.
  WriteFile(dir / "eof.txt", "ab\x1A");
  WriteRgbPng(dir / "rgb.png");
  // Index 17 is past the 16 colours of a Pi palette. The long palette alone is no reason to
  // refuse: the IndexedPng test below reads one whose indices stay at 15 or less.
  WriteWidePalettePng(dir / "wide.png", {0, 1, 17, 2}, 2);
  // Sizes and a comment that the library's encoder writes no file for: no decoder could read it.
  ASSERT_EQ(WriteIndexedPng((dir / "toowide.png").string(), FlatPicture(1281, 2)), "");
  ASSERT_EQ(WriteIndexedPng((dir / "onecolumn.png").string(), FlatPicture(1, 4)), "");
  // One byte over the limit, just as 1281 above is one column over the widest picture.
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
  // The cases share one directory and none may create out.pi, so a file left by one case also
  // fails the cases after it.
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const CommandRun run = PiWrite(dir, args);
    EXPECT_NE(run.status, 0);
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(run.err.rfind("pi-write: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Together with the count of one newline, this proves that the newline comes last: anywhere
    // else it would fail as a byte below 0x20. The cast keeps UTF-8 bytes from counting as
    // negative where char is signed.
    for (char c : run.err.substr(0, run.err.size() - 1)) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << run.err;
    // C2 9B is the UTF-8 form of the control code U+009B. Both bytes are above 0x20, so the loop
    // before this cannot catch it.
    EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pi"));
  }
}

// OUT is written aside and renamed when whole: an old file is replaced whole or kept, a node that
// is no regular file is never opened, and every message gives the system's reason.
struct WriteCase {
  // Also becomes the test's name through INSTANTIATE_TEST_SUITE_P, so it must be unique and hold
  // only letters, digits and underscores.
  const char* name;
  // Runs after in.png is written and before the first snapshot, so what it creates counts as the
  // state to keep.
  std::function<bool(const std::filesystem::path& dir)> make;  // false: not possible here (not root)
  std::string args;  // as a shell reads them
  int status;
  // Compared in full. Left out, it is empty, and the run must then print nothing to standard
  // error.
  std::string err;
  // Lists only what the run may change; anything else in the directory must stay as it was. The
  // two words are turned into content hashes in the test body.
  TreeState changes;  // "pi" stands for the picture's Pi file, "empty" for an empty file
};

// GoogleTest finds this by its name and argument type. Without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// For cases that need no more than in.png. It must give true, as false would skip the case.
bool Nothing(const std::filesystem::path&) { return true; }

const WriteCase kWrites[] = {
    {.name = "AnOldFileIsReplacedWhole",
     .make = [](const std::filesystem::path& dir) { WriteFile(dir / "old.pi", "an old picture"); return true; },
     .args = "in.png old.pi", .status = 0, .changes = {{"old.pi", "pi"}}},
    {.name = "ALinkToAFileIsReplaced",
     .make = [](const std::filesystem::path& dir) {
       // real.pi is not among the changes, so it must still hold "mine" afterwards: the link
       // itself gives way to the new file, and its target is not written through.
       WriteFile(dir / "real.pi", "mine");
       std::filesystem::create_symlink("real.pi", dir / "link.pi");
       return true;
     },
     .args = "in.png link.pi", .status = 0, .changes = {{"link.pi", "pi"}}},
    {.name = "AFifo", .make = [](const std::filesystem::path& dir) { test::MakeFifo(dir / "fifo.pi"); return true; },
     .args = "in.png fifo.pi", .status = 1, .err = "pi-write: cannot create fifo.pi: it is a FIFO\n"},
    {.name = "ADevice", .make = [](const std::filesystem::path& dir) { return test::MakeNullDevice(dir / "null.pi"); },
     .args = "in.png null.pi", .status = 1, .err = "pi-write: cannot create null.pi: it is a character device\n"},
    {.name = "AFolder", .make = [](const std::filesystem::path& dir) { return std::filesystem::create_directory(dir / "folder.pi"); },
     .args = "in.png folder.pi", .status = 1, .err = "pi-write: cannot create folder.pi: it is a folder\n"},
    {.name = "AMissingFolder", .make = Nothing, .args = "in.png none/out.pi", .status = 1,
     .err = "pi-write: cannot create none/out.pi: No such file or directory\n"},
    {.name = "ALinkIntoProc",
     .make = [](const std::filesystem::path& dir) { std::filesystem::create_symlink("/proc/self/fd/1", dir / "fd1"); return true; },
     .args = "in.png fd1 > file.pi", .status = 1, .err = "pi-write: cannot create fd1: it is a link to an open file of a process\n",
     .changes = {{"file.pi", "empty"}}},
    {.name = "AMissingInput", .make = Nothing, .args = "missing.png out.pi", .status = 1,
     .err = "pi-write: missing.png: cannot open the file: No such file or directory\n"},
    {.name = "AMissingCommentFile", .make = Nothing, .args = "--comment-sjis-file=none.txt in.png out.pi", .status = 1,
     .err = "pi-write: none.txt: cannot read the file: No such file or directory\n"},
    {.name = "TheInputItself", .make = Nothing, .args = "in.png in.png", .status = 1,
     .err = "pi-write: cannot create in.png: it is the input file\n"},
    {.name = "ABidirectionalControlInAName", .make = Nothing, .args = "in.png 'none/a\u202Eb.pi'", .status = 1,
     .err = "pi-write: cannot create none/a\uFFFDb.pi: No such file or directory\n"},
    {.name = "WhatAnEarlierRunLeft",
     .make = [](const std::filesystem::path& dir) {
       // Two names with the same prefix: the one with six characters after it is removed and
       // counted in the message, the one with three must stay.
       WriteFile(dir / ".pi-write-abcdef", "part of a Pi file");
       WriteFile(dir / ".pi-write-abc", "not ours");
       return true;
     },
     .args = "in.png out.pi", .status = 0, .err = "pi-write: .: removed 1 temporary file that an earlier run left\n",
     .changes = {{".pi-write-abcdef", ""}, {"out.pi", "pi"}}},
};

class PiWriteOutputs : public testing::TestWithParam<WriteCase> {};

TEST_P(PiWriteOutputs, LeaveEverythingElseAsItWas) {
  const WriteCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(WriteIndexedPng((dir / "in.png").string(), Picture()), "");
  if (!c.make(dir.path())) GTEST_SKIP() << "a device node needs root";
  // Taken after make and before the run, so the comparison at the end shows only what pi-write
  // did.
  const TreeState before = StateOf(dir.path());
  const CommandRun run = PiWrite(dir, c.args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.err);
  // PiWrite's own redirection created this file after the first snapshot; left in place, it would
  // count as a change.
  std::filesystem::remove(dir / "stderr");
  // A copy, because the parameter is const and the words in it are replaced by hashes.
  TreeState changes = c.changes;
  for (auto& [name, state] : changes)
    state = state == "pi" ? ContentHash(EncodePi(Picture())) : state == "empty" ? ContentHash("") : state;
  EXPECT_EQ(StateOf(dir.path()), WithChanges(before, changes));
}

INSTANTIATE_TEST_SUITE_P(Cases, PiWriteOutputs, testing::ValuesIn(kWrites),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PiWriteCommand, SaysItsVersion) {
  const test::RunResult run = test::RunProgram(ORV_PI_WRITE, {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string("pi-write (Orvale) ") + ORV_VERSION + "\n");
}

// A file system with room for part of the picture: a small tmpfs of the test's own, in a mount
// namespace of its own, gone with it. The old OUT stays whole and no temporary file is left.
TEST(PiWriteCommand, AFullDiskKeepsTheOldPicture) {
  // Tries the mount namespace with a harmless command first, so that a lack of rights skips the
  // test and does not fail it.
  if (test::RunProgram("/usr/bin/unshare", {"-m", "true"}).status != 0) GTEST_SKIP() << "no mount namespace here (not root)";
  constexpr int kPage = 4096, kDiskPages = 16;
  PiPicture noise = FlatPicture(256, 256);
  // The fixed seed gives the same noise, and so the same file size, on each run. Noise packs
  // badly, which keeps the file large enough to overrun the disk.
  std::mt19937 random(11);
  for (u8& c : noise.pixels) c = static_cast<u8>(random() % 16);
  const std::size_t needed = EncodePi(noise).size();
  // Room for about half the file, so the write starts and then fails midway. A file of 40,000
  // bytes would take 9 whole pages, which gives 4 pages of room.
  const int room_pages = static_cast<int>(needed / kPage / 2);
  ASSERT_GE(room_pages, 2);
  // Keeps the filler at one page or more: it takes 15 - room_pages pages, and the page left over
  // is for the old file. Without an old file the room is one page larger, still less than the
  // picture needs.
  ASSERT_LT(room_pages + 1, kDiskPages);
  const struct {
    const char* name;
    bool old_file;
  } cases[] = {{.name = "AnOldFile", .old_file = true}, {.name = "NoOldFile", .old_file = false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(WriteIndexedPng((dir / "in.png").string(), noise), "");
    std::filesystem::create_directory(dir / "disk");
    // The error text, status and listing go outside the small disk, so its being full cannot cut
    // them. The filler goes before the listing, and ls -A also shows names with a leading dot,
    // such as a temporary file. A failed mount ends the script with 99, which the status check
    // reports.
    const std::string script =
        "mount -t tmpfs -o size=" + std::to_string(kDiskPages * kPage) + " orv-full disk || exit 99\n" +
        (c.old_file ? "printf 'an old picture' > disk/out.pi\n" : "") +
        "head -c " + std::to_string((kDiskPages - 1 - room_pages) * kPage) + " /dev/zero > disk/filler\n"
        "\"$0\" in.png disk/out.pi 2> err.txt; echo $? > status.txt\n"
        "rm disk/filler; ls -A disk > names.txt; cat disk/out.pi > kept.txt 2>/dev/null\n"
        "umount disk\n";
    // After -c and the script, sh takes the next argument as $0, so the script reaches the
    // program's path without quoting it into the text.
    const test::RunResult run = test::RunProgram("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script, ORV_PI_WRITE},
                                                 {.cwd = dir.path(), .timeout_seconds = 30});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "status.txt"), "1\n");
    EXPECT_EQ(ReadFile(dir / "err.txt"), "pi-write: cannot write disk/out.pi: No space left on device\n");
    EXPECT_EQ(ReadFile(dir / "names.txt"), c.old_file ? "out.pi\n" : "");
    EXPECT_EQ(ContentHash(ReadFile(dir / "kept.txt")), ContentHash(c.old_file ? "an old picture" : ""));
    // The tmpfs was mounted only in the child's namespace, so the test sees the bare folder, and
    // nothing may have been written into it.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "disk"));
  }
}

// A signal that ends a run takes its temporary file with it; the old OUT stays as it was.
TEST(PiWriteCommand, AnEndingSignalLeavesTheOldPicture) {
  TempDir dir;
  PiPicture noise = FlatPicture(1280, 6400);  // the widest a Pi picture can be, and tall enough to take a while
  std::mt19937 random(13);
  for (u8& c : noise.pixels) c = static_cast<u8>(random() % 16);
  ASSERT_EQ(WriteIndexedPng((dir / "in.png").string(), noise), "");
  const struct {
    const char* name;
    int signal;
  } cases[] = {{.name = "SIGINT", .signal = SIGINT}, {.name = "SIGTERM", .signal = SIGTERM}, {.name = "SIGHUP", .signal = SIGHUP}};
  // Tells that a run has begun to write: its temporary file lies in the same directory as OUT and
  // is known by its prefix.
  const auto writing = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with(".pi-write-")) return true;
    return false;
  };
  // Encodes what ReadIndexedPng gives for in.png, the same input the command gets, and keeps the
  // hash, the form in which the snapshots hold a file.
  const std::string whole = ContentHash(EncodePi(ReadIndexedPng((dir / "in.png").string()).picture));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "out.pi", "an old picture");
    const TreeState before = StateOf(dir.path());
    bool interrupted = false;
    // The file is written in a few milliseconds: a run that ends first, or that the signal
    // reaches only once the new picture is in place, is tried again.
    for (int attempt = 0; attempt < 8 && !interrupted; ++attempt) {
      const pid_t pid = fork();
      if (pid == 0) {
        // An ignored signal stays ignored across exec. If the test runs with one of these ignored,
        // the child would inherit that, so each is put back to its default.
        for (const int ending : {SIGINT, SIGTERM, SIGHUP}) signal(ending, SIG_DFL);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        execl(ORV_PI_WRITE, ORV_PI_WRITE, "in.png", "out.pi", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit skips the exit handlers and the buffered output that
        // the child copied from the test process.
        _exit(127);
      }
      int status = 0;
      bool seen = false, ended = false;
      // Encoding comes first, and takes seconds in a sanitizer's build: the wait is bounded by
      // time, not by a number of looks.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!seen && !ended && std::chrono::steady_clock::now() < deadline) {
        seen = writing();
        // Once the temporary file is seen, the child is not reaped here. Its process number
        // therefore stays taken, even if it has just ended, and the kill below cannot hit another
        // process.
        ended = !seen && waitpid(pid, &status, WNOHANG) == pid;
      }
      if (seen) kill(pid, c.signal);
      // Skipped when the loop has already reaped the child, as a second wait would fail. After the
      // deadline this waits for the run to finish by itself.
      if (!ended) waitpid(pid, &status, 0);
      const TreeState after = StateOf(dir.path());
      // Whenever the signal came: no temporary file left, OUT old or new but whole.
      EXPECT_EQ(after.size(), 2u);
      ASSERT_TRUE(after.contains("out.pi"));
      EXPECT_TRUE(after.at("out.pi") == before.at("out.pi") || after.at("out.pi") == whole);
      // Seeing the temporary file is not enough: if the rename came before the signal, out.pi is
      // new, the snapshots differ and the attempt does not count.
      interrupted = seen && after == before;
      if (interrupted) {
        // The run must die of the signal itself, not exit with a code after cleaning up, so that
        // its parent can tell it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      }
      // An attempt that finished has replaced out.pi. The old content must be back before the next
      // one, whose result is compared with the same snapshot.
      WriteFile(dir / "out.pi", "an old picture");
    }
    EXPECT_TRUE(interrupted) << "no run could be interrupted while it wrote";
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
  // Twenty palette entries but no index above 15, so the file is accepted; 15 is the highest index
  // allowed.
  WriteWidePalettePng(dir / "wide.png", {0, 15, 3, 2}, 2);
  const PngReadResult back = ReadIndexedPng((dir / "wide.png").string());
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.picture.pixels, (std::vector<u8>{0, 15, 3, 2}));
  ASSERT_TRUE(back.picture.palette);
  // Byte 47 is the last of entry 15, the final colour kept, and 47 * 4 = 188 is what the helper
  // wrote there.
  EXPECT_EQ((*back.picture.palette)[47], 47 * 4);
}

TEST(IndexedPng, ReadsAnInterlacedFile) {
  TempDir dir;
  std::vector<u8> indices(23 * 11);
  // Steps of 5 modulo 16 go through all 16 colours: 0, 5, 10, 15, 4 and so on. Each row of 23
  // starts 3 further on than the one before, so no two of the 11 rows are alike and a misplaced
  // row shows.
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<u8>(i * 5 % 16);
  // An interlaced PNG: its rows come in seven passes.
  ASSERT_TRUE(test::WritePalettePng(dir / "adam7.png", {.width = 23, .indices = indices, .interlaced = true}));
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
  // Half of the bytes, so the file starts as a real PNG and ends too early.
  WriteFile(dir / "cut.png", bytes.substr(0, bytes.size() / 2));
  EXPECT_NE(ReadIndexedPng((dir / "cut.png").string()).error, "");
  // The folder "none" does not exist. The writer reports failure the same way as the reader, by a
  // text that is not empty.
  EXPECT_NE(WriteIndexedPng((dir / "none" / "x.png").string(), big), "");
}

}  // namespace
}  // namespace orv::tools
