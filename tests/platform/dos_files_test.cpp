/*
 * Runs the DOS file services against real files in a temporary folder and compares what a DOS
 * program gets back, byte counts, handles and error codes, with what the host then holds. It
 * covers reading and writing, opening nodes that are no plain files, copies written aside and
 * committed, handle numbers, names in DOS spelling, time stamps and injected faults. Most tests
 * prepare files through the host, act through one Dos object and then look at the host again. The
 * checks lean on Linux: pipes, symbolic links, /proc and /dev/full.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/run_orv.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

// The Dos is declared after the folder, so it is destroyed first, before the folder that its files
// are in.
class DosFiles : public testing::Test {
 protected:
  // Joins a host path with a name that may hold backslashes, so one path can mix both separators,
  // as in "nowhere\\a.pi".
  std::string At(const std::string& name) const { return (dir / name).string(); }
  std::string Contents(const std::string& name) const { return test::ReadFile(dir / name); }

  // Reports a failure but goes on and returns the value anyway, as ASSERT can't be used here. The
  // caller closes the handle.
  u16 MustOpen(const std::string& name, u8 access_code) {
    const DosResult<u16> r = dos.Open(At(name), access_code);
    EXPECT_EQ(r.error, 0) << name;
    return r.value;
  }
  u16 MustCreate(const std::string& name) {
    const DosResult<u16> r = dos.Create(At(name));
    EXPECT_EQ(r.error, 0) << name;
    return r.value;
  }
  // DOS counts bytes in 16 bits, so text of 65536 bytes or more would lose the top of its length
  // in the cast.
  DosResult<u16> Write(u16 handle, std::string_view bytes) {
    return dos.Write(handle, reinterpret_cast<const u8*>(bytes.data()), static_cast<u16>(bytes.size()));
  }

  test::TempDir dir;
  Dos dos;
};

TEST_F(DosFiles, ReadsAndWritesReturnTheBytesMoved) {
  const u16 out = MustCreate("data.bin");
  EXPECT_EQ(out, Dos::kFirstFileHandle);
  EXPECT_EQ(Write(out, "0123456789").value, 10);
  EXPECT_EQ(dos.Close(out), 0);
  EXPECT_EQ(Contents("data.bin"), "0123456789");

  const u16 in = MustOpen("data.bin", access::kReadOnly);
  u8 buffer[100] = {};
  EXPECT_EQ(dos.Read(in, buffer, 4).value, 4);
  // Asks for 100 bytes with 6 left. A short count is a success, and so is the 0 at the end of the
  // file after it; neither is an error.
  const DosResult<u16> rest = dos.Read(in, buffer, sizeof buffer);
  EXPECT_TRUE(rest.ok());
  EXPECT_EQ(rest.value, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "456789");
  const DosResult<u16> at_end = dos.Read(in, buffer, sizeof buffer);
  EXPECT_TRUE(at_end.ok());
  EXPECT_EQ(at_end.value, 0);
  EXPECT_EQ(dos.Close(in), 0);
  EXPECT_EQ(dos.OpenHandles(), 0);
}

// A file is read as the host has it at each read: what the host appends after the open is read
// too, what it cuts off is not there; the end is where the host says it is.
struct ChangedFile {
  const char* name;
  std::function<void(const std::string&)> change;
  std::vector<std::string> reads;  // what a read of 4 bytes and then reads of 100 give, in turn
};
void PrintTo(const ChangedFile& c, std::ostream* os) { *os << c.name; }

class FileChangedAfterTheOpen : public DosFiles, public testing::WithParamInterface<ChangedFile> {};

TEST_P(FileChangedAfterTheOpen, IsReadAsTheHostHasIt) {
  const ChangedFile& c = GetParam();
  test::WriteFile(dir / "grows.bin", "0123456789");
  const u16 h = MustOpen("grows.bin", access::kReadOnly);
  std::vector<std::string> got;
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    // The host changes the file after the first read, with the pointer at 4. A file cut to 6 bytes
    // then gives "45" and nothing more, and one with "abc" appended gives "456789abc". Bytes
    // buffered or a size noted at the open would give "456789" in both cases.
    if (i == 1) c.change(At("grows.bin"));
    u8 buffer[100];
    const DosResult<u16> r = dos.Read(h, buffer, i == 0 ? 4 : sizeof buffer);
    ASSERT_TRUE(r.ok());
    got.emplace_back(reinterpret_cast<const char*>(buffer), r.value);
  }
  EXPECT_EQ(got, c.reads);
  EXPECT_EQ(dos.Close(h), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileChangedAfterTheOpen,
    testing::Values(
        ChangedFile{.name = "kept", .change = [](const std::string&) {}, .reads = {"0123", "456789", ""}},
        ChangedFile{.name = "appended to",
                    .change = [](const std::string& path) { std::ofstream(path, std::ios::app) << "abc"; },
                    .reads = {"0123", "456789abc", ""}},
        ChangedFile{.name = "cut short", .change = [](const std::string& path) { fs::resize_file(path, 6); },
                    .reads = {"0123", "45", ""}}));

TEST_F(DosFiles, CreateCutsAnExistingFileAndAccessCodesAreKept) {
  test::WriteFile(dir / "old.txt", "previous contents");
  const u16 h = MustCreate("old.txt");
  EXPECT_EQ(dos.Close(h), 0);
  EXPECT_EQ(Contents("old.txt"), "");

  u8 byte = 0;
  // Opened while the file is still empty and kept open over the write through the other handle. It
  // must then read the new byte, so the two handles share the file but not their access.
  const u16 read_only = MustOpen("old.txt", access::kReadOnly);
  EXPECT_EQ(Write(read_only, "x").error, dos_error::kAccessDenied);
  const u16 write_only = MustOpen("old.txt", access::kWriteOnly);
  EXPECT_EQ(dos.Read(write_only, &byte, 1).error, dos_error::kAccessDenied);
  EXPECT_EQ(Write(write_only, "w").value, 1);
  dos.Close(write_only);
  EXPECT_EQ(dos.Read(read_only, &byte, 1).value, 1);
  EXPECT_EQ(byte, 'w');
  dos.Close(read_only);
  // The access codes used here are 0 to 2; 3 is none of them and is refused before a handle is
  // taken.
  EXPECT_EQ(dos.Open(At("old.txt"), 3).error, dos_error::kInvalidAccessCode);
}

TEST_F(DosFiles, WritingNothingEndsTheFileAtThePointer) {
  test::WriteFile(dir / "f", "abcdef");
  const u16 h = MustOpen("f", access::kReadWrite);
  u8 buffer[2];
  // Moves the pointer to 2. In DOS a write of zero bytes sets the file's length to the pointer, so
  // "abcdef" becomes "ab"; passing the empty write on to the host would change nothing.
  dos.Read(h, buffer, 2);
  EXPECT_TRUE(Write(h, "").ok());
  dos.Close(h);
  EXPECT_EQ(Contents("f"), "ab");
}

struct OpenFailure {
  const char* name;
  u8 access_code;
  u16 error;
};
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name << " access " << int(c.access_code); }

class OpenFailures : public DosFiles, public testing::WithParamInterface<OpenFailure> {};

// Whether the error is 2 or 3 depends on which part of the name is missing: the last one gives
// file not found, while a folder on the way that is missing or is a plain file gives path not
// found. A folder as the last part is access denied, in any case of its letters.
TEST_P(OpenFailures, ReportTheDosError) {
  fs::create_directory(dir / "folder");
  test::WriteFile(dir / "file", "");
  EXPECT_EQ(dos.Open(At(GetParam().name), GetParam().access_code).error, GetParam().error) << GetParam().name;
  EXPECT_EQ(dos.OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, OpenFailures,
                         testing::Values(OpenFailure{"missing.pi", 0, 2}, OpenFailure{"nowhere\\a.pi", 0, 3},
                                         OpenFailure{"file\\a.pi", 0, 3}, OpenFailure{"folder", 0, 5},
                                         OpenFailure{"folder", 2, 5}, OpenFailure{"FOLDER", 0, 5}));

TEST_F(DosFiles, CreateFailsOnADirectoryAndInAMissingOne) {
  fs::create_directory(dir / "folder");
  EXPECT_EQ(dos.Create(At("folder")).error, dos_error::kAccessDenied);
  EXPECT_EQ(dos.Create(At("nowhere\\new.pi")).error, dos_error::kPathNotFound);
}

TEST_F(DosFiles, APipeIsRefusedRatherThanWaitedFor) {
  // On the host, opening a pipe to read waits until someone opens it to write. Without the refusal
  // this test would hang, not fail.
  ASSERT_EQ(mkfifo(At("pipe.pi").c_str(), 0600), 0);
  EXPECT_EQ(dos.Open(At("pipe.pi"), access::kReadOnly).error, dos_error::kAccessDenied);
}

// Read, a device has no end or blocks: only regular files open for reading, links followed.
TEST_F(DosFiles, DevicesAreRefusedForReading) {
  // The link has a harmless name and leads to a device, so a check on the name or on the link
  // itself isn't enough; what counts is the node it ends at.
  fs::create_symlink("/dev/zero", dir / "zero.pi");
  for (const std::string& name : {std::string("/dev/zero"), std::string("/dev/urandom"), At("zero.pi")}) {
    EXPECT_EQ(dos.Open(name, access::kReadOnly).error, dos_error::kAccessDenied) << name;
    EXPECT_EQ(dos.Open(name, access::kReadWrite).error, dos_error::kAccessDenied) << name;
  }
  // The link is relative, so it leads to plain.pi in the same folder, which is written on the next
  // line.
  fs::create_symlink("plain.pi", dir / "link.pi");
  test::WriteFile(dir / "plain.pi", "x");
  EXPECT_TRUE(dos.Open(At("link.pi"), access::kReadOnly).ok());
}

// A copy's file is written aside: closed without Commit it is gone and the old file stays; at
// Commit it takes the name, a link there replaced rather than written through.
TEST_F(DosFiles, AReplacementTakesItsNameOnlyWhenCommitted) {
  test::WriteFile(dir / "source.pi", "new");
  test::WriteFile(dir / "elsewhere.pi", "elsewhere");
  fs::create_directory(dir / "out");
  test::WriteFile(dir / "out/kept.pi", "old");
  fs::create_symlink(dir / "elsewhere.pi", dir / "out/linked.pi");
  const u16 source = MustOpen("source.pi", access::kReadOnly);
  // First round: both copies are written in part and closed without Commit. The old file, the link
  // and the number of entries in the folder must be as before, so no working file may stay behind
  // either.
  for (const char* name : {"kept.pi", "linked.pi"}) {
    const DosResult<u16> dropped = dos.CreateReplacement(At("out\\") + name, source);
    ASSERT_TRUE(dropped.ok());
    Write(dropped.value, "partial");
    dos.Close(dropped.value);
  }
  EXPECT_EQ(Contents("out/kept.pi"), "old");
  EXPECT_TRUE(fs::is_symlink(dir / "out/linked.pi"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);

  // Second round, with Commit, over a file, over a link and under a new name. Until Commit the
  // name must not show the new bytes.
  for (const char* name : {"kept.pi", "linked.pi", "fresh.pi"}) {
    const DosResult<u16> copy = dos.CreateReplacement(At("out\\") + name, source);
    ASSERT_TRUE(copy.ok());
    Write(copy.value, "whole");
    EXPECT_NE(Contents(std::string("out/") + name), "whole");  // not yet
    EXPECT_EQ(dos.Commit(copy.value), dos_error::kNone);
    EXPECT_EQ(Contents(std::string("out/") + name), "whole");
  }
  // The link itself has been replaced by a file. Writing through it would have changed
  // elsewhere.pi, which must keep its text.
  EXPECT_FALSE(fs::is_symlink(dir / "out/linked.pi"));
  EXPECT_EQ(Contents("elsewhere.pi"), "elsewhere");
  // As any created file: 0666 less the umask.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat((dir / "out/fresh.pi").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  // The three finished copies and nothing else: Commit too must leave no working file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 3);
  dos.Close(source);
}

// Only a file or a link is replaced: a folder, a pipe or a socket of the copy's name stays as it
// was and the copy is refused.
TEST_F(DosFiles, AReplacementLeavesANodeThatIsNoFile) {
  test::WriteFile(dir / "source.pi", "new");
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "out/folder.pi");
  ASSERT_EQ(mkfifo((dir / "out/pipe.pi").c_str(), 0600), 0);
  // Binding makes the socket's node in the folder, and the node stays after the descriptor is
  // closed.
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "out/socket.pi").string();
  // The path must leave room for a closing NUL, hence less than and not equal. The copy below
  // writes none; it comes from the address being zeroed.
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  close(s);
  const u16 source = MustOpen("source.pi", access::kReadOnly);
  for (const char* name : {"folder.pi", "pipe.pi", "socket.pi"}) {
    // Refused at the creation already, not at Commit, so a program doesn't write a whole copy in
    // vain.
    EXPECT_EQ(dos.CreateReplacement(At("out\\") + name, source).error, dos_error::kAccessDenied) << name;
  }
  EXPECT_TRUE(fs::is_directory(dir / "out/folder.pi"));
  EXPECT_TRUE(fs::is_fifo(dir / "out/pipe.pi"));
  EXPECT_TRUE(fs::is_socket(dir / "out/socket.pi"));
  // Just the three nodes: a refused copy leaves no working file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 3);
  dos.Close(source);
}

// The copy of a file found in another case, or by its alias, is named as that file.
TEST_F(DosFiles, AReplacementNamedAfterItsSourceTakesTheSourcesName) {
  fs::create_directory(dir / "out");
  test::WriteFile(dir / "Case.Pi", "case");
  const u16 source = MustOpen("CASE.PI", access::kReadOnly);
  // The file was opened as CASE.PI, but its name is given as the host spells it. The copy is
  // created under that spelling, which a host that tells cases apart would otherwise not have.
  EXPECT_EQ(dos.NameOf(source), "Case.Pi");
  const DosResult<u16> copy = dos.CreateReplacement(At("out\\") + dos.NameOf(source), source);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(dos.Commit(copy.value), dos_error::kNone);
  EXPECT_TRUE(fs::exists(dir / "out/Case.Pi"));
  dos.Close(source);
}

TEST_F(DosFiles, HandlesRunFrom5To19AndCloseOnce) {
  test::WriteFile(dir / "f", "x");
  // 15 opens take handles 5 to 19 in order; the handles below 5 belong to the standard devices in
  // DOS. The 16th open fails until one is closed.
  for (u16 expected = Dos::kFirstFileHandle; expected < Dos::kMaxHandles; ++expected) {
    EXPECT_EQ(MustOpen("f", access::kReadOnly), expected);
  }
  EXPECT_EQ(dos.Open(At("f"), access::kReadOnly).error, dos_error::kTooManyOpenFiles);
  EXPECT_EQ(dos.Close(7), 0);
  EXPECT_EQ(dos.Close(7), dos_error::kInvalidHandle);
  // The handle just freed is the lowest free one, so it is given out again.
  EXPECT_EQ(MustOpen("f", access::kReadOnly), 7);
  u8 byte;
  // Handle 3 is in range but is no file here, and kMaxHandles is one past the last; both must give
  // an error.
  EXPECT_EQ(dos.Read(3, &byte, 1).error, dos_error::kInvalidHandle);
  EXPECT_EQ(dos.Close(Dos::kMaxHandles), dos_error::kInvalidHandle);
}

TEST_F(DosFiles, HostDescriptorsStayOutOfChildProcesses) {
  test::WriteFile(dir / "f", "x");
  const u16 h = MustOpen("f", access::kReadOnly);
  int flagged = 0, found = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    // The loop sees every descriptor of the process, also the one that lists this folder, so a
    // link that can't be read is no failure. The links give resolved paths, so the test folder's
    // own path must not lead through a symbolic link.
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) != dir / "f") continue;
    ++found;
    if (fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC) ++flagged;
  }
  // Without this count, a loop that matched nothing could not be told from one that found the flag
  // missing.
  EXPECT_EQ(found, 1);
  EXPECT_EQ(flagged, 1);
  dos.Close(h);
}

TEST_F(DosFiles, NamesAreFoundWithoutRegardToCase) {
  fs::create_directory(dir / "Docs");
  test::WriteFile(dir / "Docs" / "A.DOC", "text");
  const DosResult<u16> r = dos.Open(At("docs\\a.doc"), access::kReadOnly);
  ASSERT_TRUE(r.ok());
  u8 buffer[8];
  EXPECT_EQ(dos.Read(r.value, buffer, 8).value, 4);
  dos.Close(r.value);
  // The path comes back with the host's own letters, for the folder as well as for the file.
  EXPECT_EQ(dos.HostPath(At("docs/a.doc")), (dir / "Docs" / "A.DOC").string());
  // A name that exists as written is taken as written.
  test::WriteFile(dir / "Docs" / "a.doc", "");
  EXPECT_EQ(dos.HostPath(At("Docs\\a.doc")), (dir / "Docs" / "a.doc").string());
  // A create never takes an entry whose name differs in case: it makes the name asked for.
  const u16 h = MustCreate("DOCS\\A.doc");
  dos.Close(h);
  EXPECT_EQ(Contents("Docs/A.DOC"), "text");
  EXPECT_EQ(Contents("Docs/A.doc"), "");
}

TEST_F(DosFiles, HostPathsTakeDrivesSeparatorsAndShiftJis) {
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it must be put back before the test ends.
  // Nothing in between is an ASSERT, which would return early and skip that.
  fs::current_path(dir.path());
  fs::create_directory("\xE8\xA1\xA8");  // 表: Shift-JIS 95 5C
  test::WriteFile("\xE8\xA1\xA8/x.pi", "");
  // The drive letter is dropped and a bare drive means the current folder. The 5Ch inside 95h 5Ch
  // is part of the character, not a separator. A part that doesn't exist, such as sub, stays as
  // written and keeps its final separator. Bytes that are no Shift-JIS, or a NUL, give no path at
  // all.
  EXPECT_EQ(dos.HostPath("A:"), ".");
  EXPECT_EQ(dos.HostPath("a:x.pi"), "x.pi");
  EXPECT_EQ(dos.HostPath("C:\x95\x5C\\X.PI"), "\xE8\xA1\xA8/x.pi");
  EXPECT_EQ(dos.HostPath("\x95\x5C/sub\\"), "\xE8\xA1\xA8/sub/");
  EXPECT_EQ(dos.HostPath("\\tmp"), "/tmp");
  EXPECT_EQ(dos.HostPath("\xFF\xFF"), std::nullopt);
  EXPECT_EQ(dos.HostPath(std::string_view("a\0b", 3)), std::nullopt);
  // Opened while the current folder is still the test's, as the name is relative; the check waits
  // until the old one is back.
  const DosResult<u16> r = dos.Open("a:\x95\x5C\\x.pi", access::kReadOnly);
  fs::current_path(previous);
  EXPECT_TRUE(r.ok());
}

TEST_F(DosFiles, NamesOpenFileSeesThroughSpellingsAndLinks) {
  test::WriteFile(dir / "Image.pi", "pi");
  test::WriteFile(dir / "other.pi", "pi");
  fs::create_hard_link(dir / "Image.pi", dir / "hard.pi");
  fs::create_symlink(dir / "Image.pi", dir / "soft.pi");
  const u16 h = MustOpen("Image.pi", access::kReadWrite);
  // The comparison is by file, not by name: a hard link counts as the open file, while other.pi
  // with the same contents doesn't.
  for (const char* name : {"Image.pi", "IMAGE.PI", "hard.pi", "soft.pi", "./image.pi"}) {
    EXPECT_TRUE(dos.NamesOpenFile(h, At(name))) << name;
  }
  for (const char* name : {"other.pi", "missing.pi"}) EXPECT_FALSE(dos.NamesOpenFile(h, At(name))) << name;
  // A handle that isn't open names no file, so the answer is no, not an error.
  EXPECT_FALSE(dos.NamesOpenFile(h + 1, At("Image.pi")));
  dos.Close(h);
}

TEST_F(DosFiles, DeleteRemovesAFile) {
  test::WriteFile(dir / "Gone.pi", "");
  EXPECT_EQ(dos.Delete(At("gone.pi")), 0);
  EXPECT_FALSE(fs::exists(dir / "Gone.pi"));
  EXPECT_EQ(dos.Delete(At("gone.pi")), dos_error::kFileNotFound);
  fs::create_directory(dir / "folder");
  EXPECT_EQ(dos.Delete(At("folder")), dos_error::kAccessDenied);
}

TEST_F(DosFiles, AFullDiskTakesFewerBytesWithoutAnError) {
  // Every write to /dev/full fails on the host for lack of space. DOS reports a full disk as a
  // count below the one asked for, with no error, so programs have to compare the counts.
  const DosResult<u16> full = dos.Create("/dev/full");
  ASSERT_TRUE(full.ok());
  const DosResult<u16> written = Write(full.value, "abc");
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.value, 0);
  dos.Close(full.value);
}

// --- time stamps ---

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  // The fields of tm count years from 1900 and months from 0. With -1 the library works out itself
  // whether summer time holds on that day.
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

timespec ModificationTime(const fs::path& path) {
  // Zeroed first, so a file that can't be found gives time 0 and fails the comparison.
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

TEST_F(DosFiles, ACopiedStampStaysOnTheFileToTheNanosecond) {
  test::WriteFile(dir / "source.pi", "image");
  // The odd second and the nanoseconds are there because the packed time can't hold them: it
  // counts in steps of two seconds, so 59 becomes 29, which is 58 seconds. Years count from 1980,
  // so 2019 is 39. The rest has to travel in the stamp's host fields.
  const timespec source_time = {LocalTime(2019, 11, 3, 8, 7, 59), 123456789};
  // The first entry is the access time, which is left as it is.
  const timespec times[2] = {{0, UTIME_OMIT}, source_time};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "source.pi").c_str(), times, 0), 0);

  const u16 source = MustOpen("source.pi", access::kReadWrite);
  const DosResult<FileStamp> stamp = dos.GetFileTime(source);
  ASSERT_TRUE(stamp.ok());
  EXPECT_EQ(stamp.value.date, (39 << 9) | (11 << 5) | 3);
  EXPECT_EQ(stamp.value.time, (8 << 11) | (7 << 5) | 29);

  const u16 copy = MustCreate("copy.pi");
  Write(copy, "ima");
  EXPECT_EQ(dos.SetFileTime(copy, stamp.value), 0);
  Write(copy, "ge");  // a write after the time was set must not move it
  EXPECT_EQ(dos.Close(copy), 0);
  dos.Close(source);

  const timespec copied = ModificationTime(dir / "copy.pi");
  EXPECT_EQ(copied.tv_sec, source_time.tv_sec);
  EXPECT_EQ(copied.tv_nsec, source_time.tv_nsec);
  EXPECT_EQ(Contents("copy.pi"), "image");
}

TEST_F(DosFiles, APackedStampAloneSetsThatLocalTime) {
  const u16 h = MustCreate("f");
  // Just the packed fields are set, so the time has to come from them: 3 in the seconds stands for
  // 6.
  FileStamp stamp;
  stamp.date = (21 << 9) | (2 << 5) | 3;  // 2001-02-03
  stamp.time = (4 << 11) | (5 << 5) | 3;  // 04:05:06
  EXPECT_EQ(dos.SetFileTime(h, stamp), 0);
  dos.Close(h);
  EXPECT_EQ(ModificationTime(dir / "f").tv_sec, LocalTime(2001, 2, 3, 4, 5, 6));

  // Month 0 and day 0 don't exist in a calendar. They must be taken as the first of January 1980,
  // not as a day before it.
  const u16 zero = MustCreate("zero");
  EXPECT_EQ(dos.SetFileTime(zero, FileStamp{}), 0);  // a failed read of the source gives 0 and 0
  dos.Close(zero);
  EXPECT_EQ(ModificationTime(dir / "zero").tv_sec, LocalTime(1980, 1, 1, 0, 0, 0));
}

TEST_F(DosFiles, TimesBefore1980ShowAsItsFirstDayButKeepTheirHostTime) {
  test::WriteFile(dir / "old.pi", "");
  // 365 days after the start of 1970, which the packed date can't express. It shows 1980-01-01,
  // year 0, month 1, day 1, while the host fields keep the true time for copying.
  const timespec times[2] = {{0, UTIME_OMIT}, {86400 * 365, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "old.pi").c_str(), times, 0), 0);
  const u16 h = MustOpen("old.pi", access::kReadOnly);
  const FileStamp stamp = dos.GetFileTime(h).value;
  dos.Close(h);
  EXPECT_EQ(stamp.date, (1 << 5) | 1);
  EXPECT_EQ(stamp.time, 0);
  EXPECT_EQ(stamp.host_seconds, 86400 * 365);
  EXPECT_EQ(stamp.host_nanoseconds, 5);
}

// --- injected faults ---

TEST_F(DosFiles, AnInjectedReadFaultComesAfterItsBytes) {
  test::WriteFile(dir / "broken.pi", std::string(300, 'p'));
  // The fault is set before the open and named by the file's last part alone. It lies at byte 100:
  // the first read ends at 64 and succeeds, the second would run to 128 and fails as a whole, and
  // later reads keep failing.
  dos.Inject({InjectedFault::Operation::kRead, "broken.pi", 100, dos_error::kReadFault});
  const u16 h = MustOpen("broken.pi", access::kReadOnly);
  u8 buffer[64];
  EXPECT_EQ(dos.Read(h, buffer, 64).value, 64);
  const DosResult<u16> failed = dos.Read(h, buffer, 64);
  EXPECT_EQ(failed.error, dos_error::kReadFault);
  EXPECT_EQ(dos.Read(h, buffer, 64).error, dos_error::kReadFault);
  dos.Close(h);
}

TEST_F(DosFiles, AnInjectedWriteFaultLeavesTheBytesBeforeIt) {
  // Both faults stop after 4 bytes, and in both cases "abcd" reaches the file. With an error code
  // the write reports that error; with kNone it succeeds with a count of 4, as on a full disk, and
  // the next write takes 0.
  dos.Inject({InjectedFault::Operation::kWrite, "bad.out", 4, dos_error::kWriteFault});
  dos.Inject({InjectedFault::Operation::kWrite, "short.out", 4, dos_error::kNone});
  const u16 bad = MustCreate("bad.out");
  EXPECT_EQ(Write(bad, "abcdef").error, dos_error::kWriteFault);
  dos.Close(bad);
  EXPECT_EQ(Contents("bad.out"), "abcd");

  const u16 short_write = MustCreate("short.out");
  const DosResult<u16> written = Write(short_write, "abcdef");
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.value, 4);
  EXPECT_EQ(Write(short_write, "gh").value, 0);
  dos.Close(short_write);
  EXPECT_EQ(Contents("short.out"), "abcd");
}

TEST_F(DosFiles, InjectedOpenCreateAndCloseFaults) {
  test::WriteFile(dir / "locked.pi", "");
  dos.Inject({InjectedFault::Operation::kOpen, "locked.pi", 0, dos_error::kSharingViolation});
  dos.Inject({InjectedFault::Operation::kCreate, "new.pi", 0, dos_error::kWriteProtected});
  dos.Inject({InjectedFault::Operation::kClose, "closing.pi", 0, dos_error::kWriteFault});
  EXPECT_EQ(dos.Open(At("locked.pi"), access::kReadOnly).error, dos_error::kSharingViolation);
  EXPECT_EQ(dos.Create(At("new.pi")).error, dos_error::kWriteProtected);
  // A create that fails must leave no empty file behind.
  EXPECT_FALSE(fs::exists(dir / "new.pi"));
  const u16 h = MustCreate("closing.pi");
  // The close reports the fault but frees the handle all the same, so the program must not close
  // it again.
  EXPECT_EQ(dos.Close(h), dos_error::kWriteFault);
  EXPECT_EQ(dos.OpenHandles(), 0);
}

}  // namespace
}  // namespace orv::platform
