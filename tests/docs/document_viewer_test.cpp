/*
 * Runs ShowDocument on a simulated machine over small documents written to a fresh working
 * directory, and checks console bytes, text screen, key waits, video modes and DOS failures. Each
 * test writes its document, attaches a scripted host holding the keys to be typed, connects a
 * console or mirror sink where output matters, and calls the viewer through RunToEnd. That gives
 * -1 when the viewer returns normally and the error number when a runtime error ends the run. The
 * host must be attached before any mode set it is expected to count. Paging and line cutting are
 * table-driven; lookup, faults and terminal output have tests of their own.
 */
#include "docs/document_viewer.h"

#include <gtest/gtest.h>

#include "docs/working_directory.h"
#include "support/scripted_host.h"

namespace orv::docs {
namespace {

using platform::Machine;
using namespace std::string_literals;
namespace mode = platform::mode;

// The text screen as rows of bytes (a double-byte character gives both of its bytes), each
// without its trailing blanks.
std::vector<std::string> TextRows(const platform::Vga& vga) {
  std::vector<std::string> rows;
  for (int row = 0; row < platform::kTextRows; ++row) {
    std::string text;
    for (int column = 0; column < platform::kTextColumns; ++column) {
      text.push_back(static_cast<char>(vga.Cell(row, column).character));
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and becomes an empty string.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// Records the text screen at every wait as well.
class TextScreenHost : public test::ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  void Wait(Machine& pc) override {
    // Taken before the base class handles the wait, so the rows are those the user would see while
    // the viewer waits for the key.
    rows_at_waits.push_back(TextRows(pc.vga));
    ScriptedHost::Wait(pc);
  }
  std::vector<std::vector<std::string>> rows_at_waits;
};

std::string ShortLines(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

// The rows ShortLines(from, to) should leave on the screen: the same text without the CR LF pairs.
std::vector<std::string> ShortLineRows(int from, int to) {
  std::vector<std::string> rows;
  for (int n = from; n <= to; ++n) rows.push_back("line " + std::to_string(n));
  return rows;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Pads with empty strings, which is how TextRows gives blank rows, so a case names just the rows
// with text. More than kTextRows rows would be cut off.
std::vector<std::string> FullScreen(std::vector<std::string> rows) {
  rows.resize(platform::kTextRows);
  return rows;
}

struct DocumentCase {
  std::string name;
  std::string document;
  std::string shown;                       // the console's bytes
  // Also the number of keys the test scripts.
  int waits;                               // page waits and the final one
  // FullScreen({}) is not empty in this sense: it holds kTextRows empty strings and so demands a
  // blank screen, while {} skips the check.
  std::vector<std::string> first_screen;   // the text screen at the first wait; empty: not checked
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// document bytes.
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

// "日本語のテキスト" in Shift-JIS.
const std::string kJapanese = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67";

std::vector<DocumentCase> DocumentCases() {
  const std::string line200(200, 'a');
  // Exactly 80 bytes count 80 / 80 + 1 = 2 rows, the second one blank. With 21 short lines that
  // makes 23, so the 22nd short line has to wait for a key.
  const std::string line80(80, 'e');
  // Of the 300 bytes 255 are kept, which fill three rows of 80 and 15 columns of a fourth.
  const std::string line300(300, 'b');
  std::string lf_only;
  for (int i = 0; i < 100; ++i) lf_only += "ab\n";
  // The literal is split after \x07 because a hex escape would take the following "a" as another
  // digit. The s suffix keeps the bytes after \x00, where a plain C string would end.
  const std::string controls = "\x07" "a\x1B[31mb\x81\r\n\xFF\xFE\x80\x1B[2J\x00z\r\n"s;
  return {
      {"Empty", "", "", 1, FullScreen({})},
      {"StartsWithEndOfText", "\x1Ahidden\r\n", "", 1, FullScreen({})},
      {"EndOfTextEndsTheText", "shown\r\n\x1Anot shown\r\n", "shown\r\n", 1, FullScreen({"shown"})},
      {"TwentyThreeShortLines", ShortLines(1, 23), ShortLines(1, 23), 1, FullScreen(ShortLineRows(1, 23))},
      // The wait comes before the 24th line: the first page shows 23.
      {"TwentyFourShortLines", ShortLines(1, 24), ShortLines(1, 24), 2, FullScreen(ShortLineRows(1, 23))},
      // 200 bytes count three rows: with 20 more the page is full, the 21st waits.
      {"LineOf200BytesCountsThreeRows", line200 + "\r\n" + ShortLines(1, 21), line200 + "\r\n" + ShortLines(1, 21),
       2, FullScreen(Concat({std::string(80, 'a'), std::string(80, 'a'), std::string(40, 'a')},
                            ShortLineRows(1, 20)))},
      {"LineOf80BytesCountsTwoRows", line80 + "\r\n" + ShortLines(1, 22), line80 + "\r\n" + ShortLines(1, 22), 2,
       FullScreen(Concat({line80, ""}, ShortLineRows(1, 21)))},
      {"LineOf300BytesKeeps255", line300 + "\r\nnext\r\n", line300.substr(0, 255) + "\r\nnext\r\n", 1,
       FullScreen({std::string(80, 'b'), std::string(80, 'b'), std::string(80, 'b'), std::string(15, 'b'), "next"})},
      {"CarriageReturnAloneEndsALine", "one\rtwo\r\n", "one\r\ntwo\r\n", 1, FullScreen({"one", "two"})},
      {"LineFeedIsAnOrdinaryByte", "one\ntwo\nthree", "one\ntwo\nthree\r\n", 1,
       FullScreen({"one", "   two", "      three"})},
      // A hundred line feeds but no CR: one line, one counted row, its first 255 bytes shown.
      {"LineFeedOnlyDocumentIsOneLine", lf_only, lf_only.substr(0, 255) + "\r\n", 1, {}},
      {"ShiftJisText", kJapanese + "\r\n", kJapanese + "\r\n", 1, FullScreen({kJapanese})},
      {"ControlCodesAndInvalidShiftJis", controls, controls, 1, {}},
  };
}

class DocumentViewerTest : public ::testing::TestWithParam<DocumentCase> {
 protected:
  // Declared before pc_, so the machine is built inside the fresh directory and destroyed before
  // the old one is restored.
  test::InFreshDirectory dir_;
  Machine pc_;
};

TEST_P(DocumentViewerTest, ShowsThePagesAndReturnsToGraphics) {
  const DocumentCase& c = GetParam();
  test::WriteFile(dir_.path() / "PIC.doc", c.document);
  // One key per expected wait, so that a surplus wait finds no key left.
  TextScreenHost host(std::vector<u16>(static_cast<std::size_t>(c.waits), platform::key::kSpace));
  pc_.SetHost(&host);
  // Comes after SetHost so that the host counts it as the first of the three mode sets expected
  // below.
  pc_.SetVideoMode(mode::kGraphics640x480);
  std::string console;
  test::CaptureConsole(pc_, console);

  EXPECT_EQ(test::RunToEnd([&] { ShowDocument(pc_, "PIC.doc"); }), -1);

  EXPECT_EQ(console, c.shown);
  EXPECT_EQ(host.waits, c.waits);
  EXPECT_EQ(host.modes_at_waits, std::vector<u8>(static_cast<std::size_t>(c.waits), mode::kText80x25));
  if (!c.first_screen.empty()) {
    // front() needs at least one recorded wait.
    ASSERT_FALSE(host.rows_at_waits.empty());
    EXPECT_EQ(host.rows_at_waits.front(), c.first_screen);
  }
  EXPECT_EQ(pc_.vga.Mode(), mode::kGraphics640x480);
  EXPECT_EQ(host.mode_sets, 3);  // the test's own, text, graphics again
  EXPECT_EQ(pc_.dos.OpenHandles(), 0);
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Documents, DocumentViewerTest, ::testing::ValuesIn(DocumentCases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(DocumentViewer, TwentyFourLinesShowTheLastLineAfterThePageWait) {
  test::InFreshDirectory dir;
  test::WriteFile(dir.path() / "PIC.doc", ShortLines(1, 24));
  Machine pc;
  TextScreenHost host({platform::key::kSpace, platform::key::kSpace});
  pc.SetHost(&host);
  ASSERT_EQ(test::RunToEnd([&] { ShowDocument(pc, "PIC.doc"); }), -1);
  ASSERT_EQ(host.rows_at_waits.size(), 2u);
  // All 24 lines stand on the screen together: going on to the next page neither clears nor
  // scrolls the first 23.
  EXPECT_EQ(host.rows_at_waits[1], FullScreen(ShortLineRows(1, 24)));
}

TEST(DocumentViewer, FindsTheDocumentWithoutRegardToCase) {
  test::InFreshDirectory dir;
  test::WriteFile(dir.path() / "PIC.DOC", "upper\r\n");
  Machine pc;
  test::ScriptedHost host({platform::key::kSpace});
  pc.SetHost(&host);
  std::string console;
  test::CaptureConsole(pc, console);
  EXPECT_EQ(test::RunToEnd([&] { ShowDocument(pc, "pic.doc"); }), -1);
  EXPECT_EQ(console, "upper\r\n");
}

TEST(DocumentViewer, MissingDocumentIsSkippedSilently) {
  test::InFreshDirectory dir;
  Machine pc;
  test::ScriptedHost host;  // a wait would end the run
  pc.SetHost(&host);
  pc.SetVideoMode(mode::kGraphics640x480);
  // Together with the count of one mode set, this byte shows that a missing document is noticed
  // before the screen is touched.
  pc.vga.MutablePlane(0)[0] = 0xA5;  // the image on the screen
  std::string console;
  test::CaptureConsole(pc, console);

  EXPECT_EQ(test::RunToEnd([&] { ShowDocument(pc, "NONE.doc"); }), -1);

  EXPECT_EQ(host.waits, 0);
  EXPECT_EQ(host.mode_sets, 1);
  EXPECT_EQ(pc.vga.Mode(), mode::kGraphics640x480);
  EXPECT_EQ(pc.vga.Plane(0)[0], 0xA5);
  EXPECT_EQ(console, "");
}

TEST(DocumentViewer, ADirectoryIsNoDocument) {
  test::InFreshDirectory dir;
  std::filesystem::create_directory(dir.path() / "PIC.doc");
  Machine pc;
  // Has no keys, as a directory must not lead to a wait.
  test::ScriptedHost host;
  pc.SetHost(&host);
  EXPECT_EQ(test::RunToEnd([&] { ShowDocument(pc, "PIC.doc"); }), -1);
  EXPECT_EQ(host.waits, 0);
}

struct FaultCase {
  std::string name;
  platform::InjectedFault fault;
  // The expected end of the console output. Both read faults give error 030, so the address alone
  // tells which read failed.
  std::string report;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class DocumentFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DocumentFaultTest, EndsWithTheRuntimeErrorReport) {
  const FaultCase& c = GetParam();
  test::InFreshDirectory dir;
  // ReadWithinALine depends on this long first line; with a shorter one the second fill might fall
  // outside it.
  test::WriteFile(dir.path() / "PIC.doc", std::string(300, 'x') + "\r\nshort\r\n");
  Machine pc;
  test::ScriptedHost host({platform::key::kSpace, platform::key::kSpace});
  pc.SetHost(&host);
  pc.dos.Inject(c.fault);
  std::string console;
  test::CaptureConsole(pc, console);

  EXPECT_EQ(test::RunToEnd([&] { ShowDocument(pc, "PIC.doc"); }), c.fault.error);

  // Keeps the subtraction below from wrapping around. Just the tail is compared, since document
  // text may precede the report.
  ASSERT_GE(console.size(), c.report.size());
  EXPECT_EQ(console.substr(console.size() - c.report.size()), c.report);
  EXPECT_EQ(pc.vga.Mode(), mode::kText80x25);  // not restored after the report
}

using Op = platform::InjectedFault::Operation;
INSTANTIATE_TEST_SUITE_P(
    Faults, DocumentFaultTest,
    ::testing::Values(
        FaultCase{"ReadAtTheStart", {Op::kRead, "PIC.doc", 0, platform::dos_error::kReadFault},
                  "Runtime error 030 at 0004:0012.\r\n"},
        // The second buffer fill happens inside the first, long line.
        FaultCase{"ReadWithinALine", {Op::kRead, "PIC.doc", 200, platform::dos_error::kReadFault},
                  "Runtime error 030 at 0004:002A.\r\n"},
        FaultCase{"Close", {Op::kClose, "PIC.doc", 0, platform::dos_error::kInvalidHandle},
                  "Runtime error 006 at 0004:0051.\r\n"}),
    [](const auto& param_info) { return param_info.param.name; });

// Whatever a document holds, the host's terminal receives no control codes from it.
TEST(DocumentViewer, TerminalMirrorGetsNoControlCodesFromTheDocument) {
  for (const auto encoding : {platform::MirrorEncoding::kSjis, platform::MirrorEncoding::kUtf8}) {
    test::InFreshDirectory dir;
    std::string document;
    for (int b = 0; b < 0x20; ++b) {
      // Building a one-character string keeps the NUL of b = 0, which appending a C string would
      // drop. The "x" separates the codes, so each is met on its own.
      if (b != 0x1A) document += std::string(1, static_cast<char>(b)) + "x";  // 1Ah would end the text
    }
    // An escape sequence that sets a title, then DEL, then 9Bh, which is both a C1 control and a
    // Shift-JIS lead byte, here without a valid trail byte. The final 81h is a lead byte cut off
    // by the CR.
    document += "\x1B]0;title\x07\x7F\x9B" "31m\x81\r\n";
    test::WriteFile(dir.path() / "PIC.doc", document);
    Machine pc;
    test::ScriptedHost host({platform::key::kSpace});
    pc.SetHost(&host);
    std::string mirrored;
    pc.mirror.SetEncoding(encoding);
    pc.mirror.SetSink([&mirrored](std::string_view s) { mirrored.append(s); });

    EXPECT_EQ(test::RunToEnd([&] { ShowDocument(pc, "PIC.doc"); }), -1);

    // Without output the loop below would check nothing and pass.
    ASSERT_FALSE(mirrored.empty());
    for (const char ch : mirrored) {
      // char may be signed; without the cast, bytes from 80h up would compare as negative and fail
      // the range test.
      const u8 b = static_cast<u8>(ch);
      const bool passes = b == '\t' || b == '\r' || b == '\n' || (b >= 0x20 && b != 0x7F);
      EXPECT_TRUE(passes) << "byte " << static_cast<int>(b);
    }
    // The loop above lets bytes from 80h up pass as parts of encoded text. In UTF-8 the C1
    // controls are C2h followed by 80h to 9Fh, so 9Bh would show up as C2 9B.
    for (u8 c1 = 0x80; c1 < 0xA0; ++c1) EXPECT_EQ(mirrored.find("\xC2"s + static_cast<char>(c1)), std::string::npos);
  }
}

}  // namespace
}  // namespace orv::docs
