/*
 * Starts programs through posix_spawn, waits for them with a time limit, and builds a virtual X
 * server and a screen grabber on top. The Xvfb constructor passes the server a pipe and reads back
 * the display number, from which it makes the name that GrabScreen can take as its display.
 * GrabScreen runs xwd through Spawn and WaitFor, then decodes the dump it left in the file.
 */
#include "support/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <thread>

#include "support/run_orv.h"

extern char** environ;

namespace orv::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
constexpr int kDisplayFd = 3;
}  // namespace

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, const fs::path& cwd,
            const fs::path& out, int pass_fd) {
  // The caller's display variables are dropped before extra_env is added, so a DISPLAY given there
  // is the one the program sees.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("DISPLAY=") && !std::string_view(*e).starts_with("WAYLAND_DISPLAY="))
      env.emplace_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv, envp;
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order they are added: descriptor 2 is copied from 1 once that points at
  // the output file, and a relative out is opened before the change to cwd.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, kDisplayFd);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds patience) {
  const std::optional<int> status = WaitForEnd(pid, patience);
  if (!status) return std::nullopt;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

Xvfb::Xvfb(int width, int height) {
  int ready[2];
  // Close-on-exec keeps the pipe's original descriptors out of the server; the copy that Spawn
  // makes as descriptor 3 stays open.
  if (pipe2(ready, O_CLOEXEC) != 0) return;
  const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::vector<std::string> args = {kXvfb, "-displayfd", std::to_string(kDisplayFd), "-screen", "0", size,
                                         "-nolisten", "tcp"};
  pid_ = Spawn(args, {}, {}, "/dev/null", ready[1]);
  // With the parent's write end closed, the read below ends if the server exits without reporting
  // a number, instead of blocking for good.
  close(ready[1]);
  std::string number;
  char c = 0;
  while (pid_ > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(ready[0]);
  // Xvfb ends the number with a newline, so a report of 99 gives the name ":99". Without a number
  // the server is stopped, and Running then reports false.
  if (number.empty()) Stop();
  name_ = ":" + number;
}

Xvfb::~Xvfb() { Stop(); }

void Xvfb::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// A header of big-endian 32-bit fields, the colour map, then ZPixmap rows.
std::optional<Image> GrabScreen(const std::string& display, const fs::path& file) {
  const pid_t pid = Spawn({kXwd, "-root", "-silent", "-display", display, "-out", file.string()}, {}, {}, "/dev/null");
  if (pid < 0 || WaitFor(pid, 10s) != 0) return std::nullopt;
  const std::string xwd = ReadFile(file);
  auto field = [&](int i) {
    const auto* p = reinterpret_cast<const unsigned char*>(xwd.data()) + 4 * i;
    return static_cast<u32>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  constexpr int kHeaderSize = 0, kWidth = 4, kHeight = 5, kByteOrder = 7, kBitsPerPixel = 11, kBytesPerLine = 12,
                kRedMask = 14, kGreenMask = 15, kBlueMask = 16, kColours = 19;
  const u32 pixel_bytes = field(kBitsPerPixel) / 8;
  if (xwd.size() < 100 || (pixel_bytes != 3 && pixel_bytes != 4)) return std::nullopt;
  Image image;
  image.width = static_cast<int>(field(kWidth));
  image.height = static_cast<int>(field(kHeight));
  // A colour map entry takes 12 bytes, so a 160-byte header with 256 colours puts the pixels at
  // 160 + 3072 = 3232.
  const std::size_t data = field(kHeaderSize) + field(kColours) * 12;
  const std::size_t stride = field(kBytesPerLine);
  if (xwd.size() < data + stride * image.height) return std::nullopt;
  const bool msb_first = field(kByteOrder) != 0;
  // Shifts the masked bits down to bit 0: with mask 0xff00, 0x123456 gives 0x3400 and then 0x34.
  auto channel = [](u32 v, u32 mask) { return static_cast<u8>((v & mask) >> std::countr_zero(mask)); };
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(xwd.data()) + data + y * stride + x * pixel_bytes;
      u32 v = 0;
      // Puts the pixel together in the dump's byte order: of 4 bytes, the first is shifted by 24
      // when the most significant comes first, otherwise by 0.
      for (u32 i = 0; i < pixel_bytes; ++i) v |= u32{p[i]} << (8 * (msb_first ? pixel_bytes - 1 - i : i));
      image.rgb.insert(image.rgb.end(), {channel(v, field(kRedMask)), channel(v, field(kGreenMask)),
                                         channel(v, field(kBlueMask))});
    }
  }
  return image;
}


}  // namespace orv::test
