// What a terminal sends, as keys and answers: the named keys' escape sequences in their CSI and
// SS3 forms, a lone Escape, UTF-8 text as Shift-JIS, and the answers to the host's questions.
#ifdef ORV_HAVE_TERMINAL
#include "host/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;
using Kind = TerminalEvent::Kind;

// Feeds the bytes in one piece to a fresh TerminalInput, so no state passes between cases. Expire
// then acts as the pause after the last byte, without which a lone Escape would stay pending and
// give no event.
std::vector<TerminalEvent> Read(std::string_view bytes, bool then_quiet = true) {
  TerminalInput input;
  std::vector<TerminalEvent> events;
  input.Feed(bytes, events);
  if (then_quiet) input.Expire(events);
  return events;
}

// All the key codes the bytes type, one stroke after another.
std::vector<u16> Codes(std::string_view bytes) {
  // Events of other kinds are skipped, so a case that expects no codes still passes when its bytes
  // gave an answer.
  std::vector<u16> codes;
  for (const TerminalEvent& e : Read(bytes))
    if (e.kind == Kind::kKeys) codes.insert(codes.end(), e.codes.begin(), e.codes.end());
  return codes;
}

struct KeyCase {
  std::string_view bytes;
  std::vector<u16> codes;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  for (char b : c.bytes) *os << (b == '\x1b' ? std::string("ESC") : std::string(1, b));
}

class TerminalKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeys, BecomeTheBiosKeyCodes) { EXPECT_EQ(Codes(GetParam().bytes), GetParam().codes); }

INSTANTIATE_TEST_SUITE_P(
    Sequences, TerminalKeys,
    ::testing::Values(
        KeyCase{"\x1b[A\x1b[B\x1b[C\x1b[D", {key::kUp, key::kDown, key::kRight, key::kLeft}},
        KeyCase{"\x1bOA\x1bOD\x1bOH\x1bOF", {key::kUp, key::kLeft, key::kHome, key::kEnd}},
        KeyCase{"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {key::kHome, key::kEnd, key::kHome, key::kEnd, key::kHome, key::kEnd}},
        KeyCase{"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {key::kPageUp, key::kPageDown, key::kInsert, key::kDelete}},
        KeyCase{"\x1bOP\x1bOQ\x1bOR\x1bOS", {key::FunctionKey(1), key::FunctionKey(2), key::FunctionKey(3), key::FunctionKey(4)}},
        KeyCase{"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {key::FunctionKey(1), key::FunctionKey(5), key::FunctionKey(6), key::FunctionKey(10)}},
        KeyCase{"\x1b[23~\x1b[24~", {key::kF11, key::kF12}},
        KeyCase{"\x1b[[A\x1b[[E", {key::FunctionKey(1), key::FunctionKey(5)}},  // the Linux console
        KeyCase{"\x1b[1;5C\x1b[1;2P\x1b[23;2~", {0x7400, 0x5400, 0x8700}},   // Ctrl+Right, Shift+F1, Shift+F11
        KeyCase{"\x1b[Z", {0x0F00}},                                           // Shift+Tab
        KeyCase{"\x1bx\x1b" "1", {0x2D00, 0x7800}},                             // Alt+x, Alt+1
        KeyCase{"\x1d\x1e\x1f", {0x1B1D, 0x071E, 0x0C1F}},  // Ctrl+], Ctrl+6, Ctrl+- as the BIOS gives them
        KeyCase{std::string_view("\0", 1), {0x0300}},                           // Ctrl+2
        // kitty's and xterm's forms of keys with modifiers: Ctrl+1 has no code, Ctrl+2 is NUL.
        KeyCase{"\x1b[49;5u\x1b[50;5u\x1b[27;5;50~\x1b[97;3u", {0x0300, 0x0300, 0x1E00}},
        KeyCase{"\x1b", {key::kEscape}},
        KeyCase{"\x1b\x1b[A", {key::kEscape, key::kUp}},
        KeyCase{"qK\r\t", {0x1071, 0x254B, key::kEnter, key::kTab}},
        KeyCase{"\x7f\x08", {key::kBackspace, key::kBackspace}},
        KeyCase{"\x03\x04", {0x2E03, 0x2004}},  // Ctrl+C, Ctrl+D as the BIOS gives them
        KeyCase{"\xe3\x81\x82", {0x82, 0xA0}},  // あ, typed as its Shift-JIS bytes
        KeyCase{"\xef\xbd\xb1", {0xB1}},        // half-width ｱ
        KeyCase{"\xf0\x9f\x98\x80", {}},        // no Shift-JIS form
        KeyCase{"\x1b[99~\x1b[?1;2c\x1b[4;600;800t", {}},  // an unknown key, answers
        KeyCase{"\x1bP>|XTerm(379)\x1b\\z", {0x2C7A}},
        KeyCase{"\x1b_Gi=31;OK\x1b\\\x1b]11;rgb:0/0/0\x07" "a", {0x1E61}}));

// The sequence arrives in three pieces, so the input must keep its state between calls to Feed.
// Feed and Expire append to events, which is not cleared here, so the count grows from 1 to 2.
TEST(TerminalInput, AnEscapeWaitsForWhatFollowsUntilTheTimeIsUp) {
  TerminalInput input;
  std::vector<TerminalEvent> events;
  input.Feed("\x1b", events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(input.Waiting());
  input.Feed("[", events);
  input.Feed("D", events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].codes, std::vector<u16>{key::kLeft});
  input.Feed("\x1b", events);
  input.Expire(events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].codes, std::vector<u16>{key::kEscape});
  EXPECT_FALSE(input.Waiting());
}

// E3 81 begins a three-byte character, so nothing comes out until 84 completes it; then both
// Shift-JIS bytes come in one event.
TEST(TerminalInput, HalfAUtf8CharacterWaitsForTheRest) {
  TerminalInput input;
  std::vector<TerminalEvent> events;
  input.Feed("\xe3\x81", events);
  EXPECT_TRUE(events.empty());
  input.Feed("\x84", events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].codes, (std::vector<u16>{0x82, 0xA2}));  // い
}

TEST(TerminalInput, CtrlBackslashIsTheQuitEvent) {
  const std::vector<TerminalEvent> events = Read("\x1c");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::kQuit);
}

// Seven sequences give six events: the last, with 3 as its second number where the one before has
// 0, gives none. The leading number that tells the kind of report is not passed on, so 4;960;1280
// becomes 960 and 1280.
TEST(TerminalInput, AnswersAreToldApartFromKeys) {
  const std::vector<TerminalEvent> events =
      Read("\x1b[?62;4;22c\x1bP>|WezTerm 20240203\x1b\\\x1b_Gi=31;OK\x1b\\\x1b[4;960;1280t\x1b[6;20;10t"
           "\x1b[?2;0;1000;1000S\x1b[?2;3;0S");
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, Kind::kDeviceAttributes);
  EXPECT_EQ(events[0].numbers, (std::vector<int>{62, 4, 22}));
  EXPECT_EQ(events[1].kind, Kind::kVersion);
  EXPECT_EQ(events[1].text, "WezTerm 20240203");
  EXPECT_EQ(events[2].kind, Kind::kGraphics);
  EXPECT_EQ(events[2].text, "OK");
  EXPECT_EQ(events[3].kind, Kind::kTextAreaPixels);
  EXPECT_EQ(events[3].numbers, (std::vector<int>{960, 1280}));
  EXPECT_EQ(events[4].kind, Kind::kCellPixels);
  EXPECT_EQ(events[4].numbers, (std::vector<int>{20, 10}));
  EXPECT_EQ(events[5].kind, Kind::kSixelLimit);
  EXPECT_EQ(events[5].numbers, (std::vector<int>{1000, 1000}));
}

// A bracketed paste is text: each character's key, never a key that does something else.
struct PasteCase {
  const char* name;
  std::vector<std::string> chunks;  // as the reads bring them; "" where nothing comes for a while
  std::vector<u16> text;            // the pasted keys, typed as text
  std::vector<u16> keys = {};       // the keys outside the paste
};

class TerminalPaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(TerminalPaste, IsTypedAsText) {
  const PasteCase& c = GetParam();
  TerminalInput input;
  std::vector<TerminalEvent> events;
  for (const std::string& chunk : c.chunks) {
    if (chunk.empty()) input.Expire(events);
    else input.Feed(chunk, events);
  }
  input.Expire(events);
  std::vector<u16> text, keys;
  for (const TerminalEvent& e : events) {
    if (e.kind == Kind::kText) text.insert(text.end(), e.codes.begin(), e.codes.end());
    if (e.kind == Kind::kKeys) keys.insert(keys.end(), e.codes.begin(), e.codes.end());
    EXPECT_TRUE(e.kind == Kind::kText || e.kind == Kind::kKeys) << static_cast<int>(e.kind);
  }
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalPaste,
    ::testing::Values(
        PasteCase{"QuitKeysAreText", {"\x1b[200~q\x1b[201~"}, {0x1071}},
        PasteCase{"EscapeAndControlsAreDropped", {"\x1b[200~a\x1b[Ab\x1b\x03\r\nc\x1c\x1b[201~"}, {0x1E61, 0x1A5B, 0x1E41, 0x3062, 0x2E63}},
        PasteCase{"WideCharactersAreShiftJis", {"\x1b[200~\xe3\x81\x82/\x1b[201~"}, {0x82, 0xA0, 0x352F}},
        PasteCase{"MarksSplitAcrossReads", {"\x1b[20", "0~ab\x1b[2", "01~", "q"}, {0x1E61, 0x3062}, {0x1071}},
        PasteCase{"ACharacterSplitAcrossReads", {"\x1b[200~\xe3\x81", "\x82\x1b[201~\x1b[A"}, {0x82, 0xA0}, {key::kUp}},
        // A pause within the paste: what may be the start of its end mark is no lone Escape.
        PasteCase{"APauseWithinThePaste", {"\x1b[200~a\x1b", "", "b", "", "\x1b[2", "", "01~q"}, {0x1E61, 0x3062}, {0x1071}},
        PasteCase{"KeysAroundThePaste", {"x\x1b[200~y\x1b[201~\x1b"}, {0x1579}, {0x2D78, key::kEscape}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TerminalPaste, AnEndlessPasteIsBounded) {
  TerminalInput input;
  std::vector<TerminalEvent> events;
  input.Feed("\x1b[200~", events);
  for (int i = 0; i < 100; ++i) input.Feed(std::string(1000, 'a'), events);
  input.Feed("\x1b[201~q", events);
  std::size_t text = 0;
  for (const TerminalEvent& e : events)
    if (e.kind == Kind::kText) text += e.codes.size();
  EXPECT_EQ(text, 64u * 1024u);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (TerminalEvent{Kind::kKeys, {0x1071}, {}, {}}));
}

TEST(TerminalPaste, AWholeLongPathArrives) {
  const std::string path = "/home/user/" + std::string(68, 'p');  // 79 characters
  const std::vector<TerminalEvent> events = Read("\x1b[200~" + path + "\x1b[201~");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::kText);
  EXPECT_EQ(events[0].codes.size(), path.size());
}

// ESC P opens a string that runs until its terminator, which does not come here. Without a limit
// the later q would be swallowed too; instead the 5000 characters are thrown away without becoming
// keys, and q is a key again.
TEST(TerminalInput, AnEndlessStringIsDropped) {
  TerminalInput input;
  std::vector<TerminalEvent> events;
  input.Feed("\x1bP" + std::string(5000, 'x'), events);
  EXPECT_FALSE(input.Waiting());
  input.Feed("q", events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].codes, std::vector<u16>{0x1071});
}

}  // namespace
}  // namespace orv::host
#endif  // ORV_HAVE_TERMINAL
