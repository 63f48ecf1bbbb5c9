#pragma once
// The BIOS keyboard buffer: 16-bit key codes, scan code in the high byte, character in the low.
#include <array>
#include <deque>

#include "platform/types.h"

namespace orv::platform {

namespace key {
inline constexpr u16 kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00;
inline constexpr u16 kHome = 0x4700, kEnd = 0x4F00, kPageUp = 0x4900, kPageDown = 0x5100;
inline constexpr u16 kInsert = 0x5200, kDelete = 0x5300;
inline constexpr u16 kEnter = 0x1C0D, kEscape = 0x011B, kBackspace = 0x0E08, kTab = 0x0F09, kSpace = 0x3920;
inline constexpr u16 kF1 = 0x3B00;   // F1-F10 are 3Bh-44h
inline constexpr u16 kF11 = 0x8500, kF12 = 0x8600;
inline constexpr u16 kCtrlBreak = 0x0000;  // what the BIOS buffers for Ctrl+Break
inline constexpr u16 FunctionKey(int n) { return n <= 10 ? static_cast<u16>((0x3A + n) << 8) : static_cast<u16>((0x84 + n - 10) << 8); }
}  // namespace key

class Keyboard {
 public:
  static constexpr int kCapacity = 15;

  // False when the buffer is full (the BIOS beeps and drops the key).
  bool Push(u16 code) {
    if (count_ == kCapacity) return false;
    keys_[(head_ + count_) % kCapacity] = code;
    ++count_;
    return true;
  }
  // A key the host's user typed: into the buffer, or, when it is full, held in order behind it
  // and put in as the program takes keys. A paste or a burst of typing loses nothing (the BIOS
  // would beep and drop it; the user of a terminal or a window expects every key typed).
  void Hold(u16 code) {
    if (!held_.empty() || !Push(code)) held_.push_back(code);
  }
  bool Empty() const { return count_ == 0; }
  int Count() const { return count_; }
  u16 Pop() {
    const u16 code = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    if (!held_.empty()) {
      Push(held_.front());
      held_.pop_front();
    }
    return code;
  }
  void Clear() {
    count_ = 0;
    held_.clear();
  }

 private:
  std::deque<u16> held_;  // behind a full buffer
  std::array<u16, kCapacity> keys_{};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace orv::platform
