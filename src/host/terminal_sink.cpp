#include "host/terminal_sink.h"

#include <unistd.h>

#include <cerrno>

namespace orv::host {

void WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace orv::host

namespace orv::host {
namespace {
constexpr int kStandardError = 2;
constexpr char kShownForControl = '?';
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }
}  // namespace

void ReportProblem(std::string_view message) {
  std::string line = "orv: ";
  for (char c : message) line.push_back(IsControl(static_cast<unsigned char>(c)) ? kShownForControl : c);
  line.push_back('\n');
  WriteFully(kStandardError, line);
}

}  // namespace orv::host
