#pragma once
// Bits into bytes, most significant bit first, as the decoder's bit reader takes them.
#include <string>

#include "platform/types.h"

namespace orv::tools {

class BitWriter {
 public:
  void PutBit(bool bit) {
    current_ = static_cast<u8>(current_ << 1 | (bit ? 1 : 0));
    if (++count_ == 8) {
      bytes_.push_back(static_cast<char>(current_));
      current_ = 0;
      count_ = 0;
    }
  }
  // The low `count` bits of `value`, highest first.
  void Put(u32 value, int count) {
    for (int i = count - 1; i >= 0; --i) PutBit((value >> i) & 1);
  }
  // The bytes so far, the last one filled up with 0 bits.
  std::string Finish() {
    while (count_ != 0) PutBit(false);
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  u8 current_ = 0;
  int count_ = 0;
};

}  // namespace orv::tools
