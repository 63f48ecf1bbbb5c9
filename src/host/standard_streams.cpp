/*
 * Writes text straight to file descriptors, without buffering.
 */
#include "host/standard_streams.h"

#include <unistd.h>

#include <cerrno>

#include "platform/host_path.h"

namespace orv::host {

void WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // After a short write only the rest is sent: 10 bytes taken of 25 leave 15.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace orv::host

namespace orv::host {
namespace {

constexpr int kStandardError = 2;
constexpr std::string_view kShownForControl = "?";

}  // namespace

std::string Printable(std::string_view text) { return platform::host_path::Printable(text, kShownForControl); }

void ReportProblem(std::string_view message) {
  // Only the message is filtered, so the closing line break survives while one inside the message
  // becomes '?'.
  WriteFully(kStandardError, "orv: " + Printable(message) + "\n");
}

}  // namespace orv::host
