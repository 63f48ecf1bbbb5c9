#pragma once
// What the fuzz targets share: a scratch folder for the files they hand to the emulated DOS, a
// host that types keys at its waits, a reader of the input's leading bytes, and the check that
// nothing unsafe reaches the host's terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace orv::fuzz {

// Stops at once with a message, so that the fuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
#define ORV_FUZZ_CHECK(condition)                                \
  do {                                                           \
    if (!(condition)) ::orv::fuzz::Fail(#condition);             \
  } while (0)

// One folder per process, in memory where the system has a memory file system, removed when
// the process ends normally.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
    std::string path = base + "/orv-fuzz-XXXXXX";
    if (!mkdtemp(path.data())) Fail("cannot make a scratch folder");
    return path;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

inline void WriteWholeFile(const std::string& path, const u8* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write a scratch file");
  if (size && std::fwrite(data, 1, size, f) != size) Fail("short write of a scratch file");
  std::fclose(f);
}

// The file's bytes now, to check that nothing the program did changed them.
inline std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// Takes the input's leading bytes as parameters; past the end it gives zeros.
class InputReader {
 public:
  InputReader(const u8* data, std::size_t size) : data_(data), size_(size) {}
  u8 Byte() { return at_ < size_ ? data_[at_++] : 0; }
  u16 Word() { return static_cast<u16>(Byte() | Byte() << 8); }
  const u8* Rest() const { return data_ + std::min(at_, size_); }
  std::size_t RestSize() const { return at_ < size_ ? size_ - at_ : 0; }

 private:
  const u8* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Types one key of its list at every wait; when the list is used up the run ends, as a headless
// run's does. It can draw the screen at its first few waits, as a snapshot would.
class KeyHost : public platform::HostPort {
 public:
  explicit KeyHost(std::vector<u16> keys, int screens_drawn = 0) : keys_(std::move(keys)), screens_(screens_drawn) {}
  void Wait(platform::Machine& pc) override {
    ++waits;
    if (waits <= screens_) pc.vga.Render(screen_.data());
    if (next_ == keys_.size()) pc.EndProgram(0);
    pc.keyboard.Push(keys_[next_++]);
  }
  int waits = 0;

 private:
  std::vector<u16> keys_;
  std::size_t next_ = 0;
  int screens_;
  std::vector<u8> screen_ = std::vector<u8>(platform::kScreenWidth * platform::kScreenHeight * 3);
};

// Whether text is well-formed UTF-8: no stray or missing continuation bytes, no overlong form,
// no surrogate, nothing above U+10FFFF.
inline bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const u8 b = static_cast<u8>(s[i]);
    std::size_t n;
    u32 c;
    if (b < 0x80) { ++i; continue; }
    if (b >= 0xC2 && b <= 0xDF) { n = 1; c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 2; c = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 3; c = b & 0x07; }
    else return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const u8 t = static_cast<u8>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3F);
    }
    if ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// What the terminal mirror may send: printable text, TAB, CR and LF; in UTF-8 also no C1 control
// (U+0080 to U+009F), which a terminal would obey as well.
inline bool IsSafeTerminalText(std::string_view s, platform::MirrorEncoding encoding) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const u8 b = static_cast<u8>(s[i]);
    if ((b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D) || b == 0x7F) return false;
    if (encoding == platform::MirrorEncoding::kUtf8 && b == 0xC2 && i + 1 < s.size() &&
        static_cast<u8>(s[i + 1]) <= 0x9F)
      return false;
  }
  return encoding != platform::MirrorEncoding::kUtf8 || IsValidUtf8(s);
}

// Collects what the machine's terminal mirror sends, to be checked when the run is over.
inline void CollectMirror(platform::Machine& pc, platform::MirrorEncoding encoding, std::string& into) {
  pc.mirror.SetEncoding(encoding);
  pc.mirror.SetSink([&into](std::string_view s) { into.append(s); });
}

inline void CheckMirror(platform::Machine& pc, platform::MirrorEncoding encoding, const std::string& sent) {
  pc.mirror.Flush();
  ORV_FUZZ_CHECK(IsSafeTerminalText(sent, encoding));
}

// Runs code that may end the program; gives the exit code, or -1 when it returned.
template <class F>
int RunToEnd(F&& f) {
  const std::optional<u8> code = platform::RunUntilEnd(std::forward<F>(f));
  return code ? *code : -1;
}

}  // namespace orv::fuzz
