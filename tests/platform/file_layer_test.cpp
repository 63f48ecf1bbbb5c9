/*
 * Checks the layer through which a program reaches its parameters, console and files on an
 * emulated machine. Tests build their own Machine, so console text, open handles and injected
 * faults do not carry over between them. Console output is captured as raw bytes and typed input
 * comes from a scripted host, which makes both the returned text and its echo comparable byte for
 * byte. The file tests work on real files in a temporary directory and compare DOS error codes as
 * well as contents.
 */
#include "platform/file_layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/keys/key_table.h"
#include "support/run_orv.h"
#include "support/scripted_host.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

// --- command-line parameters ---

TEST(Parameters, AreCountedAndKeptWhole) {
  Machine pc(kMinimumWorkParagraphs);
  pc.SetParameters({"/k", std::string(300, 'p'), "*.pi"});
  EXPECT_EQ(ParamCount(pc), 3);
  EXPECT_EQ(ParamStr(pc, 1), "/k");
  // 300 characters is more than a string with a one-byte length could hold, so the parameter must
  // not be cut at 255.
  EXPECT_EQ(ParamStr(pc, 2), std::string(300, 'p'));
  EXPECT_EQ(ParamStr(pc, 3), "*.pi");
  // An index past the last parameter gives an empty string, and so does index 0.
  EXPECT_EQ(ParamStr(pc, 4), "");
  EXPECT_EQ(ParamStr(pc, 0), "");
}

// --- SplitPath ---

struct SplitCase {
  // In the cases below the three parts joined in order give the path back: the separator or drive
  // colon stays with dir, and the dot with ext.
  std::string path, dir, name, ext;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.path; }

class SplitPathCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathCases, GiveDirectoryNameAndExtension) {
  const SplitParts parts = SplitPath(GetParam().path);
  EXPECT_EQ(parts.dir.View(), GetParam().dir);
  EXPECT_EQ(parts.name.View(), GetParam().name);
  EXPECT_EQ(parts.ext.View(), GetParam().ext);
}

// Only the last dot after the last separator starts an extension: "x.y.pi" gives "x.y" and ".pi",
// and the dot in "old.dir" does not count. A dot that begins the name belongs to the name, so
// ".hidden" has no extension while ".hidden.pi" has one.
INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPathCases,
    testing::Values(SplitCase{"photo.pi", "", "photo", ".pi"}, SplitCase{"C:\\PICS\\A.PI", "C:\\PICS\\", "A", ".PI"},
                    SplitCase{"pics/sub/b.pi", "pics/sub/", "b", ".pi"}, SplitCase{"a\\b/c.pi", "a\\b/", "c", ".pi"},
                    SplitCase{"A:*.pi", "A:", "*", ".pi"}, SplitCase{"A:", "A:", "", ""},
                    SplitCase{"\x95\x5C\\x.pi", "\x95\x5C\\", "x", ".pi"},      // 表 keeps its 5Ch
                    SplitCase{"\x95\x5C.pi", "", "\x95\x5C", ".pi"},
                    SplitCase{"old.dir\\x.y.pi", "old.dir\\", "x.y", ".pi"}, SplitCase{"README", "", "README", ""},
                    SplitCase{"pics/.hidden.pi", "pics/", ".hidden", ".pi"}, SplitCase{".hidden", "", ".hidden", ""},
                    SplitCase{"dir\\", "dir\\", "", ""}, SplitCase{"", "", "", ""},
                    SplitCase{std::string(300, 'd') + "\\n.pi", std::string(300, 'd') + "\\", "n", ".pi"}));

// --- standard output ---

TEST(StandardOutput, WritesBytesNumbersAndLineEnds) {
  Machine pc(kMinimumWorkParagraphs);
  std::string console;
  test::CaptureConsole(pc, console);
  WriteString(pc, "\x83\x52\x83\x73\x81\x5B : ");
  // 65535 and -32768 do not fit one 16-bit type together, so the number has to arrive as a wider
  // signed value and print without padding.
  for (long n : {0L, 7L, 42L, 65535L, -1L, -32768L}) {
    WriteNumber(pc, n);
    WriteString(pc, ",");
  }
  WriteLineEnd(pc);
  EXPECT_EQ(console, "\x83\x52\x83\x73\x81\x5B : 0,7,42,65535,-1,-32768,\r\n");
}

// --- the run-time error report ---

TEST(RuntimeErrorReport, WritesTheLineAndEndsWithTheNumber) {
  struct Case {
    u16 number;
    CodeAddress where;
    std::string line;
  };
  // The error number is printed in decimal with at least three digits, 3 as 003, and the address
  // as two groups of four capital hex digits.
  for (const Case& c : {Case{3, {0x1234, 0x00AB}, "Runtime error 003 at 1234:00AB.\r\n"},
                        Case{101, {0x0000, 0xFFFF}, "Runtime error 101 at 0000:FFFF.\r\n"},
                        Case{29, {0x0A0B, 0xC0DE}, "Runtime error 029 at 0A0B:C0DE.\r\n"}}) {
    Machine pc(kMinimumWorkParagraphs);
    std::string console;
    test::CaptureConsole(pc, console);
    // The call does not return to its caller; the run ends and the error number comes back as its
    // exit code.
    EXPECT_EQ(test::RunToEnd([&] { RuntimeError(pc, c.number, c.where); }), c.number);
    EXPECT_EQ(console, c.line);
  }
}

// --- the console line ---

struct TypedLine {
  // One typing session: max is the room for text in bytes, line what must be stored, and echo each
  // byte the console must receive, erasing sequences and line end included.
  const char* what;
  std::vector<u16> keys;
  std::size_t max;
  std::string line;
  std::string echo;
};
void PrintTo(const TypedLine& c, std::ostream* os) { *os << c.what; }

// Turns text into key codes byte by byte; the cast keeps bytes from 80h up positive where char is
// signed.
std::vector<u16> Keys(std::string_view text) {
  std::vector<u16> keys;
  for (char c : text) keys.push_back(host::KeyForCharacter(static_cast<u8>(c)));
  return keys;
}

std::vector<u16> operator+(std::vector<u16> a, const std::vector<u16>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<u16> kEnter{key::kEnter};
const std::vector<u16> kBackspace{key::kBackspace};
// A double-byte character arrives as two key codes, lead byte first, each with a zero high byte.
const std::vector<u16> kKanji{0x0088, 0x00A0};  // 亜, typed through an input method

class ConsoleLines : public testing::TestWithParam<TypedLine> {};

TEST_P(ConsoleLines, KeepTheTextAndEchoIt) {
  const TypedLine& c = GetParam();
  Machine pc(kMinimumWorkParagraphs);
  test::ScriptedHost host(c.keys);
  pc.SetHost(&host);
  std::string console;
  test::CaptureConsole(pc, console);
  char buffer[80];
  // Starts at a wrong value, so the empty line passes only if the call really sets the length.
  std::size_t length = 99;
  // -1 means that the call came back without ending the program.
  ASSERT_EQ(test::RunToEnd([&] { ReadConsoleLine(pc, buffer, c.max, length); }), -1);
  EXPECT_EQ(std::string(buffer, length), c.line);
  EXPECT_EQ(console, c.echo);
  // One wait for each key: none is skipped, and nothing is read beyond Enter.
  EXPECT_EQ(host.waits, static_cast<int>(c.keys.size()));
}

// Each erased byte echoes as "\b \b": back, blank, back. A double-byte character is erased whole,
// so one Backspace echoes that twice. It is also stored whole or not at all: with "ab" typed and
// room for 3, both its bytes are dropped without echo, yet the single byte 'c' still fits. After
// "abc" and two Backspaces there is room for both bytes again.
INSTANTIATE_TEST_SUITE_P(
    Typing, ConsoleLines,
    testing::Values(
        TypedLine{"plain", Keys("C:\\Pics") + kEnter, 79, "C:\\Pics", "C:\\Pics\r\n"},
        TypedLine{"empty", kEnter, 79, "", "\r\n"},
        TypedLine{"backspace", Keys("ab") + kBackspace + Keys("c") + kEnter, 79, "ac", "ab\b \bc\r\n"},
        TypedLine{"backspace on nothing", kBackspace + Keys("x") + kEnter, 79, "x", "x\r\n"},
        TypedLine{"backspace over a double-byte character", Keys("a") + kKanji + kBackspace + kEnter, 79, "a",
                  "a\x88\xA0\b \b\b \b\r\n"},
        TypedLine{"extended keys", std::vector<u16>{key::kUp, key::kF1} + Keys("d") + kEnter, 79, "d", "d\r\n"},
        TypedLine{"escape clears", Keys("ab") + std::vector<u16>{key::kEscape} + Keys("z") + kEnter, 79, "z",
                  "ab\b \b\b \bz\r\n"},
        TypedLine{"full buffer", Keys("abcd") + kEnter, 3, "abc", "abc\r\n"},
        TypedLine{"no room for the second byte", Keys("ab") + kKanji + Keys("c") + kEnter, 3, "abc",
                  "abc\r\n"},
        TypedLine{"room made again", Keys("abc") + kBackspace + kBackspace + kKanji + kEnter, 3, "a\x88\xA0",
                  "abc\b \b\b \b\x88\xA0\r\n"}));

TEST(ConsoleLine, ReadLineKeepsTheStringsSize) {
  Machine pc(kMinimumWorkParagraphs);
  test::ScriptedHost host(Keys(std::string(100, 'q')) + kEnter);
  pc.SetHost(&host);
  BoundedString<79> line;
  ReadLine(pc, line);
  // Of 100 typed characters the 79 that fit are kept; the rest are dropped until Enter ends the
  // line.
  EXPECT_EQ(line.View(), std::string(79, 'q'));
}

struct KeyCase {
  u8 character;
  u16 code;
};

TEST(KeyCodes, ComeFromTheUsLayout) {
  // The low byte is the character and the high byte the scan code of its key, so 'a' and 'A' share
  // 1Eh and Ctrl-C (03h) carries the 2Eh of the C key. Bytes from 80h up have no key on this
  // layout and get a zero high byte.
  for (const KeyCase& c : {KeyCase{'a', 0x1E61}, KeyCase{'A', 0x1E41}, KeyCase{'z', 0x2C7A}, KeyCase{'1', 0x0231},
                           KeyCase{'!', 0x0221}, KeyCase{'0', 0x0B30}, KeyCase{' ', 0x3920}, KeyCase{'\\', 0x2B5C},
                           KeyCase{'|', 0x2B7C}, KeyCase{':', 0x273A}, KeyCase{'.', 0x342E}, KeyCase{'/', 0x352F},
                           KeyCase{'~', 0x297E}, KeyCase{'\r', 0x1C0D}, KeyCase{'\b', 0x0E08}, KeyCase{'\t', 0x0F09},
                           KeyCase{0x1B, 0x011B}, KeyCase{0x03, 0x2E03}, KeyCase{0x88, 0x0088}, KeyCase{0xFC, 0x00FC}}) {
    EXPECT_EQ(host::KeyForCharacter(c.character), c.code) << "character " << int(c.character);
  }
}

// --- text files ---

struct TextCase {
  const char* what;
  std::string contents;
  std::vector<std::string> lines;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

std::vector<std::string> ReadAllLines(Machine& pc, const fs::path& path, u16& error) {
  TextFile text(pc);
  std::vector<std::string> lines;
  error = text.OpenForReading(path.string());
  if (error) return lines;
  // The guard ends the loop after 1000 lines should AtEnd never report the end, so a fault fails
  // the comparison instead of hanging the test.
  for (int guard = 0; guard < 1000 && !text.AtEnd(error); ++guard) {
    LineString line;
    if ((error = text.ReadLine(line)) != 0) return lines;
    lines.emplace_back(line.View());
  }
  // Closes only after an error-free read, so that the result of Close cannot replace an earlier
  // error code.
  if (error == 0) error = text.Close();
  return lines;
}

class TextLines : public testing::TestWithParam<TextCase> {};

TEST_P(TextLines, FollowTheDosLineRules) {
  test::TempDir dir;
  test::WriteFile(dir / "t.doc", GetParam().contents);
  Machine pc(kMinimumWorkParagraphs);
  u16 error = 0;
  EXPECT_EQ(ReadAllLines(pc, dir / "t.doc", error), GetParam().lines);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(pc.dos.OpenHandles(), 0);
}

// CR ends a line and an LF directly after it is swallowed; any other LF is text. So "a\r\r\n\r\nb"
// gives "a", two empty lines and "b". A line over 255 bytes loses its tail, and the next call
// starts on the following line, not in the remainder. With 127 y's the CR is byte 128 and the LF
// byte 129, so a reader taking 128 bytes at a time must remember the CR across reads.
INSTANTIATE_TEST_SUITE_P(
    Documents, TextLines,
    testing::Values(
        TextCase{"CR LF", "one\r\ntwo\r\n", {"one", "two"}}, TextCase{"CR alone", "one\rtwo", {"one", "two"}},
        TextCase{"LF is a byte", "one\ntwo\r\n", {"one\ntwo"}}, TextCase{"no line end", "last", {"last"}},
        TextCase{"empty lines", "a\r\r\n\r\nb", {"a", "", "", "b"}}, TextCase{"empty file", "", {}},
        TextCase{"1Ah ends the text", "a\r\nb\x1A" "c\r\nd", {"a", "b"}}, TextCase{"1Ah first", "\x1A" "abc", {}},
        TextCase{"LF first", "\n\r\n", {"\n"}},
        TextCase{"long line", std::string(300, 'x') + "\r\nnext", {std::string(255, 'x'), "next"}},
        TextCase{"CR LF across reads", std::string(127, 'y') + "\r\nz", {std::string(127, 'y'), "z"}},
        TextCase{"Shift-JIS", "\x93\xFA\x96\x7B\r\n", {"\x93\xFA\x96\x7B"}}));

TEST(TextFile, ReportsAMissingFileAndAFailedRead) {
  test::TempDir dir;
  Machine pc(kMinimumWorkParagraphs);
  u16 error = 0;
  ReadAllLines(pc, dir / "missing.doc", error);
  EXPECT_EQ(error, dos_error::kFileNotFound);

  test::WriteFile(dir / "bad.doc", std::string(200, 'b') + "\r\nafter\r\n");
  // The first line has 200 bytes, so 128 falls in its middle and the fault strikes before the line
  // is complete. The injected code must reach the caller unchanged.
  pc.dos.Inject({InjectedFault::Operation::kRead, "bad.doc", 128, dos_error::kReadFault});
  ReadAllLines(pc, dir / "bad.doc", error);
  EXPECT_EQ(error, dos_error::kReadFault);
}

// --- untyped files ---

TEST(UntypedFile, MovesBlocksAndSaysHowMany) {
  test::TempDir dir;
  Machine pc(kMinimumWorkParagraphs);
  test::WriteFile(dir / "in.pi", "0123456789");
  UntypedFile in(pc), out(pc);
  ASSERT_EQ(in.Reset((dir / "in.pi").string(), access::kReadWrite), 0);
  ASSERT_EQ(out.Rewrite((dir / "out.pi").string()), 0);
  u8 block[4];
  u16 read = 0, written = 0;
  std::vector<u16> counts;
  // The end is a read of 0 bytes, not a short one: ten bytes in blocks of 4 give 4, 4, 2, 0. The
  // last pass therefore also writes 0 bytes, and the copy must still hold all ten.
  do {
    ASSERT_EQ(in.BlockRead(block, sizeof block, read), 0);
    ASSERT_EQ(out.BlockWrite(block, read, written), 0);
    counts.push_back(read);
  } while (read != 0 && written == read);
  EXPECT_EQ(counts, (std::vector<u16>{4, 4, 2, 0}));
  EXPECT_EQ(in.Close(), 0);
  EXPECT_EQ(out.Close(), 0);
  // A second Close reports an invalid handle, yet the same object can be given to Reset again
  // below.
  EXPECT_EQ(in.Close(), dos_error::kInvalidHandle);
  EXPECT_EQ(test::ReadFile(dir / "out.pi"), "0123456789");
  EXPECT_EQ(in.Reset((dir / "none.pi").string(), access::kReadWrite), dos_error::kFileNotFound);
  EXPECT_EQ(out.Rewrite((dir / "no" / "dir.pi").string()), dos_error::kPathNotFound);
}

TEST(UntypedFile, TakesNamesLongerThan255Bytes) {
  test::TempDir dir;
  Machine pc(kMinimumWorkParagraphs);
  // The name alone has 253 bytes, which the host still accepts; the folder in front takes the
  // whole path past 255.
  const fs::path long_path = dir / (std::string(250, 'n') + ".pi");
  ASSERT_GT(long_path.string().size(), 255u);
  test::WriteFile(long_path, "long");
  UntypedFile file(pc);
  ASSERT_EQ(file.Reset(long_path.string(), access::kReadOnly), 0);
  u8 block[8];
  u16 read = 0;
  EXPECT_EQ(file.BlockRead(block, sizeof block, read), 0);
  EXPECT_EQ(read, 4);
  file.Close();
}

}  // namespace
}  // namespace orv::platform
