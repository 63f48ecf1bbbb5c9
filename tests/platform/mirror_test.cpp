/*
 * Checks what a terminal receives when console output is mirrored to it. Bytes enter through Put,
 * are stripped of control codes and converted to the chosen encoding, and leave through the sink
 * at a line end, at a Flush or when much has piled up. The first tests feed a TerminalMirror
 * directly. The others go through a Machine, whose line input, standard output and program end
 * drive the same mirror.
 */
#include "platform/terminal_mirror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_layer.h"
#include "platform/machine.h"
#include "support/scripted_host.h"

namespace orv::platform {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct MirrorCase {
  const char* name;
  MirrorEncoding encoding;
  std::vector<std::string> puts;  // each one Put run, flushed after it
  std::string terminal;
};
void PrintTo(const MirrorCase& c, std::ostream* os) { *os << c.name; }

class MirrorSanitising : public testing::TestWithParam<MirrorCase> {};

TEST_P(MirrorSanitising, TerminalReceives) {
  TerminalMirror mirror;
  std::string terminal;
  mirror.SetEncoding(GetParam().encoding);
  mirror.SetSink([&](std::string_view s) { terminal.append(s); });
  for (const std::string& run : GetParam().puts) {
    for (char c : run) mirror.Put(static_cast<u8>(c));
    // The flush between runs is part of the test: a lead byte or half an escape sequence must be
    // held across it, so that "a", 82h and then A0h, "b" still give one whole character.
    mirror.Flush();
  }
  EXPECT_EQ(terminal, GetParam().terminal);
}

constexpr auto kUtf8 = MirrorEncoding::kUtf8;
constexpr auto kSjis = MirrorEncoding::kSjis;

// In the overlong case 15 of the 40 digits vanish with the escape and its bracket, and the
// remaining 25 pass as text. The control-byte case has length 12 to keep its inner NUL, and so
// takes in the literal's closing NUL too. Literals are split before letters such as b and c, which
// would otherwise be read as more hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorSanitising,
    testing::Values(
        MirrorCase{"text_tab_and_line_ends_pass", kUtf8, {"Pi\tfile\r\n"}, "Pi\tfile\r\n"},
        MirrorCase{"control_bytes_are_dropped", kUtf8, {std::string("a\0\x01\x07\x08\x0B\x0C\x1A\x1F\x7F" "b", 12)}, "ab"},
        MirrorCase{"erase_display_is_a_line_break", kUtf8, {"\x1B[2Jname\t"}, "\nname\t"},
        MirrorCase{"other_sequences_are_dropped", kUtf8, {"\x1B[31mred\x1B[0m \x1B[?25l\x1B[1;1H."}, "red ."},
        MirrorCase{"lone_escape_is_dropped", kUtf8, {"\x1B" "c\x1B"}, "c"},
        MirrorCase{"overlong_sequence_is_dropped", kUtf8, {"\x1B[" + std::string(40, '1') + "mX"}, std::string(25, '1') + "mX"},
        MirrorCase{"shift_jis_becomes_utf8", kUtf8, {"\x88\x9F\x82\xA0\xB1"}, "\xE4\xBA\x9C\xE3\x81\x82\xEF\xBD\xB1"},
        MirrorCase{"c1_range_bytes_become_replacements", kUtf8, {"\x80\xA0\xFD\xFE\xFF"}, kFffd + kFffd + kFffd + kFffd + kFffd},
        MirrorCase{"unmapped_pair_is_a_replacement", kUtf8, {"\x85\x40"}, kFffd},
        MirrorCase{"lead_before_a_control", kUtf8, {"\x82\n"}, kFffd + "\n"},
        MirrorCase{"lead_before_escape", kUtf8, {"\x82\x1B[2J"}, kFffd + "\n"},
        MirrorCase{"split_character_is_kept_whole", kUtf8, {"a\x82", "\xA0" "b"}, "a\xE3\x81\x82" "b"},
        MirrorCase{"split_escape", kUtf8, {"\x1B[", "2J!"}, "\n!"},
        MirrorCase{"sjis_passes_characters_as_they_are", kSjis, {"\x88\x9F\xB1\x1B[2Jz\r\n"}, "\x88\x9F\xB1\nz\r\n"},
        MirrorCase{"sjis_drops_controls", kSjis, {"a\x01\x7F" "b"}, "ab"},
        MirrorCase{"sjis_marks_stray_bytes", kSjis, {"\x80\x82\n\xFF"}, "??\n?"},
        MirrorCase{"off_writes_nothing", MirrorEncoding::kOff, {"abc\r\n\x88\x9F"}, ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A corrected answer reads on the terminal as on the console; the same bytes from a file, any
// other time, are control codes like the rest.
TEST(Mirror, RubOutsOfATypedLinePassAndNoOtherBackspace) {
  test::ScriptedHost host({'a', 'b', key::kBackspace, 0x82, 0xA0, key::kBackspace, 'c', key::kEnter});
  Machine pc;
  pc.SetHost(&host);
  std::string terminal;
  test::CaptureMirror(pc, terminal);
  char line[16];
  std::size_t length = 0;
  // The line goes ab, a, a with the two bytes of one character, a, ac. One backspace key removes
  // both bytes of the double-byte character, and the returned length leaves out the line end.
  ReadConsoleLine(pc, line, sizeof line, length);
  EXPECT_EQ(std::string(line, length), "ac");
  // A double-byte character takes two cells, and two rub-outs.
  EXPECT_EQ(terminal, "ab\b \b\x82\xA0\b \b\b \bc\r\n");

  terminal.clear();
  // The same bytes as a rub-out, but written by the program: both backspaces are dropped and only
  // the space between them stays.
  pc.WriteStandardOutput("x\b \by");
  EXPECT_EQ(terminal, "x y");
}

TEST(Mirror, HoldsOutputUntilALineEndOrAFlush) {
  TerminalMirror mirror;
  std::vector<std::string> writes;
  mirror.SetSink([&](std::string_view s) { writes.emplace_back(s); });
  for (char c : std::string("ab")) mirror.Put(static_cast<u8>(c));
  EXPECT_TRUE(writes.empty());
  for (char c : std::string("c\r\nd")) mirror.Put(static_cast<u8>(c));
  // The carriage return alone sends nothing; the line feed sends the line in one write, and "d"
  // stays behind for the flush.
  EXPECT_EQ(writes, std::vector<std::string>{"abc\r\n"});
  mirror.Flush();
  EXPECT_EQ(writes, (std::vector<std::string>{"abc\r\n", "d"}));
}

TEST(Mirror, LongOutputWithoutLineEndsGoesOutInPieces) {
  TerminalMirror mirror;
  std::string terminal;
  int writes = 0;
  mirror.SetSink([&](std::string_view s) { terminal.append(s); ++writes; });
  for (int i = 0; i < 100000; ++i) mirror.Put('x');
  // Some output must have left before the flush; how large the pieces are is left open, but joined
  // they must give every byte once.
  EXPECT_GT(writes, 0);
  mirror.Flush();
  EXPECT_EQ(terminal, std::string(100000, 'x'));
}

TEST(Mirror, MachineFlushesStandardOutputAndAtProgramEnd) {
  Machine pc;
  std::string terminal;
  pc.mirror.SetSink([&](std::string_view s) { terminal.append(s); });
  // WriteStandardOutput flushes by itself even without a line end, whereas the CharOut calls below
  // leave their bytes held until EndProgram. No encoding is set, so the last check also relies on
  // UTF-8 being the default.
  pc.WriteStandardOutput("title\t");
  EXPECT_EQ(terminal, "title\t");
  pc.CharOut('c');
  pc.CharOut(0x88);
  pc.CharOut(0x9F);
  EXPECT_EQ(terminal, "title\t");
  EXPECT_EQ(test::RunToEnd([&] { pc.EndProgram(3); }), 3);
  EXPECT_EQ(terminal, "title\tc\xE4\xBA\x9C");
}

}  // namespace
}  // namespace orv::platform
