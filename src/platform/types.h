#pragma once
// Integer widths of the 16-bit machine and the byte strings the DOS side works with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orv {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using i16 = std::int16_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

// A byte string with a declared maximum length, as DOS programs keep their strings: storing a
// longer value keeps its first bytes and drops the rest without notice. Text is Shift-JIS.
template <std::size_t Max>
class BoundedString {
 public:
  static constexpr std::size_t kMax = Max;

  BoundedString() = default;
  BoundedString(std::string_view s) { Assign(s); }  // NOLINT: a string converts as it is stored
  // A copy moves the bytes held, not the whole room: a path is a few dozen bytes of 4 KB.
  BoundedString(const BoundedString& other) { Assign(other.View()); }
  BoundedString& operator=(const BoundedString& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }

  // (An empty view may have no data at all, which memcpy must not be handed.)
  void Assign(std::string_view s) {
    length_ = std::min(s.size(), Max);
    if (length_ > 0) std::memcpy(data_, s.data(), length_);
  }
  void Append(std::string_view s) {
    const std::size_t n = std::min(s.size(), Max - length_);
    if (n > 0) std::memcpy(data_ + length_, s.data(), n);
    length_ += n;
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  void Truncate(std::size_t n) { length_ = std::min(n, length_); }
  void Clear() { length_ = 0; }

  std::string_view View() const { return {data_, length_}; }
  operator std::string_view() const { return View(); }  // NOLINT
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  char operator[](std::size_t i) const { return data_[i]; }
  char back() const { return data_[length_ - 1]; }

 private:
  std::size_t length_ = 0;
  char data_[Max];  // only the first length_ bytes are ever read
};

// Every string that holds a path or a file name keeps up to the host's limit, 4,095 bytes. A
// path that would be longer is refused where it is built, never cut: cut, it names another file.
inline constexpr std::size_t kPathMax = 4095;
using PathString = BoundedString<kPathMax>;

// A line of a text file: at most 255 bytes are kept, the rest of the line is skipped.
inline constexpr std::size_t kLineMax = 255;
using LineString = BoundedString<kLineMax>;

}  // namespace orv
