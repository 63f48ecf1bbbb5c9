/*
 * Writes bytes to a file descriptor to the end, and puts problem messages on standard error in a
 * form that cannot steer the terminal. ReportProblem passes its message through Printable before
 * WriteFully sends it as a single line.
 */
#include "host/terminal_sink.h"

#include <unistd.h>

#include <cerrno>

#include "host/typed_text.h"

namespace orv::host {

void WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // Interrupted before a byte went out: the same bytes are tried again.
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

// The C1 controls U+0080-U+009F, which some terminals obey as they do ESC sequences.
bool IsC1(std::string_view sequence) {
  // U+0080 to U+009F are C2 80 to C2 9F; C2 A0, the no-break space, passes.
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[0]));
    bool whole = length > 0 && length <= text.size();
    for (std::size_t i = 1; whole && i < length; ++i) whole = IsContinuation(static_cast<unsigned char>(text[i]));
    // A broken sequence costs one byte only, so what follows is read afresh: E3 before an A shows
    // as ?A.
    const std::size_t take = whole ? length : 1;
    const std::string_view sequence = text.substr(0, take);
    const bool shows = whole && !(length == 1 && IsControl(static_cast<unsigned char>(text[0]))) && !IsC1(sequence);
    if (shows) shown.append(sequence);
    else shown.push_back(kShownForControl);
    text.remove_prefix(take);
  }
  return shown;
}

void ReportProblem(std::string_view message) {
  WriteFully(kStandardError, "orv: " + Printable(message) + "\n");
}

}  // namespace orv::host
