/*
 * Checks that the keyboard buffer returns keys first in, first out, through Push when there is
 * room and through Hold when there may be none, and that function keys have their BIOS scan codes.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv::platform {
namespace {

// Empties the keyboard as it reads, so a second call would return nothing.
std::vector<u16> Drain(Keyboard& keyboard) {
  std::vector<u16> keys;
  while (!keyboard.Empty()) keys.push_back(keyboard.Pop());
  return keys;
}

TEST(Keyboard, HoldsFifteenKeysInOrderAndRefusesTheSixteenth) {
  Keyboard keyboard;
  std::vector<u16> typed;
  for (int i = 0; i < Keyboard::kCapacity; ++i) {
    typed.push_back(static_cast<u16>(0x1E00 + i));
    EXPECT_TRUE(keyboard.Push(typed.back())) << i;
  }
  EXPECT_FALSE(keyboard.Push(key::kEnter));
  EXPECT_EQ(keyboard.Count(), 15);
  EXPECT_EQ(Drain(keyboard), typed);
}

TEST(Keyboard, KeepsTheOrderAcrossTheEndOfItsRing) {
  Keyboard keyboard;
  // Forty keys pass through a buffer of 15, so the second round already runs over the ring's end;
  // the hundreds digit tells a stale key from a current one.
  for (int round = 0; round < 4; ++round) {
    for (u16 k = 0; k < 10; ++k) ASSERT_TRUE(keyboard.Push(static_cast<u16>(round * 100 + k)));
    const std::vector<u16> keys = Drain(keyboard);
    ASSERT_EQ(keys.size(), 10u);
    for (u16 k = 0; k < 10; ++k) EXPECT_EQ(keys[k], round * 100 + k);
  }
  keyboard.Push(key::kEscape);
  keyboard.Clear();
  EXPECT_TRUE(keyboard.Empty());
}

TEST(Keyboard, StandardScanCodes) {
  EXPECT_EQ(key::FunctionKey(1), 0x3B00);
  // F1 to F10 run on from 3Bh to 44h in the high byte, but F11 starts anew at 85h.
  EXPECT_EQ(key::FunctionKey(10), 0x4400);
  EXPECT_EQ(key::FunctionKey(11), 0x8500);
  EXPECT_EQ(key::FunctionKey(12), 0x8600);
}

// Keys the user types beyond the buffer's 15 wait behind it and come in order; the program sees
// a buffer of 15 as ever.
TEST(KeyboardHold, KeepsEveryKeyInOrderBehindTheFullBuffer) {
  Keyboard keyboard;
  for (u16 code = 1; code <= 40; ++code) keyboard.Hold(code);
  // Of the 40 keys 25 are waiting, and Count leaves them out.
  EXPECT_EQ(keyboard.Count(), Keyboard::kCapacity);
  EXPECT_FALSE(keyboard.Push(99)) << "the buffer stays full while keys are held";
  keyboard.Hold(41);
  for (u16 code = 1; code <= 41; ++code) {
    ASSERT_FALSE(keyboard.Empty()) << code;
    EXPECT_EQ(keyboard.Pop(), code);
  }
  EXPECT_TRUE(keyboard.Empty());
}

}  // namespace
}  // namespace orv::platform
