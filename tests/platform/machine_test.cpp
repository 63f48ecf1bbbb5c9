/*
 * Runs a Machine against a scripted host that stands in for the person at the keys. Keys given to
 * host.Type reach the machine only when it waits, while keyboard.Push puts them in the buffer at
 * once, so host.waits tells which way a key came. The polling tests rest on one rule: two empty
 * polls in a row count as a wait, and other work between them starts the count again. When a wait
 * finds nothing left to type, the run ends with code 0.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/scripted_host.h"

namespace orv::platform {
namespace {

constexpr u16 kKeyA = 0x1E61;  // 'a' on its key

class MachineTest : public testing::Test {
 protected:
  MachineTest() { pc.SetHost(&host); }
  // Declared before the machine, so it is destroyed after it and the pointer given to SetHost
  // stays good for the machine's whole life.
  test::ScriptedHost host;
  Machine pc;
};

TEST_F(MachineTest, DirectConsoleInputGivesTheCharacter) {
  pc.keyboard.Push(kKeyA);
  EXPECT_EQ(pc.DirectConsoleInput(), 'a');
  EXPECT_TRUE(pc.keyboard.Empty());
}

TEST_F(MachineTest, DirectConsoleInputGivesAnExtendedKeyAsZeroThenItsScanCode) {
  pc.keyboard.Push(key::kUp);
  pc.keyboard.Push(key::FunctionKey(12));
  pc.keyboard.Push(kKeyA);
  // These zeros announce extended keys and are no empty polls. Each such key takes two calls, 0
  // and then the high byte of its word: F12 is 8600h, so 86h follows.
  EXPECT_EQ(pc.DirectConsoleInput(), 0);
  EXPECT_EQ(pc.DirectConsoleInput(), 0x48);
  EXPECT_EQ(pc.DirectConsoleInput(), 0);
  EXPECT_EQ(pc.DirectConsoleInput(), 0x86);
  EXPECT_EQ(pc.DirectConsoleInput(), 'a');
  EXPECT_EQ(host.waits, 0);
}

TEST_F(MachineTest, ReadKeyWaitsForAKeyWhenTheBufferIsEmpty) {
  host.Type(key::kEnter);
  EXPECT_EQ(pc.ReadKey(), key::kEnter);
  EXPECT_EQ(host.waits, 1);
  pc.keyboard.Push(key::kEscape);
  EXPECT_EQ(pc.ReadKey(), key::kEscape);
  EXPECT_EQ(host.waits, 1);
}

TEST_F(MachineTest, ScanCodeHeldBackByDosOutlivesABiosKeyRead) {
  pc.keyboard.Push(key::kUp);
  EXPECT_EQ(pc.DirectConsoleInput(), 0);
  // The first half of the key has already emptied the buffer, so ReadKey has to wait for the
  // space. The scan code is kept outside the buffer, or it would be lost here.
  host.Type(key::kSpace);
  EXPECT_EQ(pc.ReadKey(), key::kSpace);
  EXPECT_EQ(pc.DirectConsoleInput(), 0x48);
}

TEST_F(MachineTest, ReadKeyWithNothingLeftToTypeEndsTheRun) {
  EXPECT_EQ(test::RunToEnd([&] { pc.ReadKey(); }), 0);
  EXPECT_EQ(host.waits, 1);
}

TEST_F(MachineTest, TwoEmptyPollsInARowAreAWait) {
  host.Type(kKeyA);
  EXPECT_EQ(pc.DirectConsoleInput(), 0);
  EXPECT_EQ(host.waits, 0);
  // The second empty poll waits, which brings the typed key into the buffer, but it still answers
  // 0; the key comes out with the third call.
  EXPECT_EQ(pc.DirectConsoleInput(), 0);
  EXPECT_EQ(host.waits, 1);
  EXPECT_EQ(pc.DirectConsoleInput(), 'a');
  // Counting starts again after the wait.
  EXPECT_EQ(pc.DirectConsoleInput(), 0);
  EXPECT_EQ(host.waits, 1);
}

TEST_F(MachineTest, EmptyPollsWithNothingLeftToTypeEndTheRun) {
  EXPECT_EQ(test::RunToEnd([&] {
              // The loop has no exit of its own: its second poll becomes a wait, and that ends the
              // run.
              for (;;) pc.DirectConsoleInput();
            }),
            0);
  EXPECT_EQ(host.waits, 1);
}

struct Between {
  const char* name;
  std::function<void(Machine&)> act;
};
void PrintTo(const Between& c, std::ostream* os) { *os << c.name; }

class WaitRule : public MachineTest, public testing::WithParamInterface<Between> {};

TEST_P(WaitRule, AnythingBetweenTwoEmptyPollsIsNoWait) {
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pc.DirectConsoleInput(), 0);
    // Without this step the second round would already wait.
    GetParam().act(pc);
  }
  EXPECT_EQ(host.waits, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitRule,
    testing::Values(Between{"port_write", [](Machine& m) { m.Out8(port::kDacWriteIndex, 0); }},
                    Between{"port_read", [](Machine& m) { m.In8(port::kInputStatus1); }},
                    Between{"character_output", [](Machine& m) { m.CharOut('.'); }},
                    Between{"standard_output", [](Machine& m) { m.WriteStandardOutput("x"); }},
                    Between{"image_lines_drawn", [](Machine& m) { m.LinesDrawn(4); }},
                    Between{"get_video_mode", [](Machine& m) { m.GetVideoMode(); }},
                    Between{"set_video_mode", [](Machine& m) { m.SetVideoMode(mode::kGraphics640x480); }},
                    Between{"a_key_read", [](Machine& m) {
                              // Here the poll that follows the push finds a key, and that success
                              // breaks the row of empty polls.
                              m.keyboard.Push(kKeyA);
                              m.DirectConsoleInput();
                            }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(MachineTest, StandardOutputReachesTheScreenAndTheTap) {
  std::string tap;
  test::CaptureConsole(pc, tap);
  pc.SetVideoMode(mode::kText80x25);
  pc.WriteStandardOutput("ab\r\n");
  // A double-byte character sent one byte per call must still join up in cells 0 and 1 of the
  // second row, while the tap gets the raw bytes.
  pc.CharOut(0x88);
  pc.CharOut(0x9F);
  EXPECT_EQ(tap, "ab\r\n\x88\x9F");
  EXPECT_EQ(pc.vga.Cell(0, 1).character, 'b');
  EXPECT_EQ(pc.vga.Cell(1, 0).half, TextCell::Half::kLead);
  EXPECT_EQ(pc.vga.Cell(1, 1).half, TextCell::Half::kTrail);
}

TEST_F(MachineTest, ModeSetHomesTheConsole) {
  pc.SetVideoMode(mode::kText80x25);
  pc.WriteStandardOutput("abc\r\nd");
  pc.SetVideoMode(mode::kGraphics640x480);
  EXPECT_EQ(pc.console.Row(), 0);
  EXPECT_EQ(pc.console.Column(), 0);
  EXPECT_EQ(host.mode_sets, 2);
}

}  // namespace
}  // namespace orv::platform
