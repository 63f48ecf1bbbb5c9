/*
 * Collects an escaped record of the terminal's detection in memory, one entry a line, and writes
 * it to a new file at the end. The public recorders all pass through Line, which drops everything
 * unless the constructor found a path in the environment, so callers need no check of their own.
 * WriteWhereAsked writes the text gathered so far, so it belongs after the last entry.
 */
#include "host/terminal/detection_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/standard_streams.h"

namespace orv::host {
namespace {

constexpr const char* kVariable = "ORV_TERMINAL_DEBUG";
constexpr mode_t kOwnerOnly = 0600;

std::string_view YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

// The bytes 1B 5B 63 come out as \e[c and a newline as \x0a, so an entry stays on one line
// whatever the terminal sent.
std::string EscapedBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, 0xE9 would be negative and its shifted value would index before kHex.
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') out += "\\\\";
    else if (b == 0x1B) out += "\\e";
    else if (b >= 0x20 && b < 0x7F) out += c;
    else out += std::string("\\x") + kHex[b >> 4] + kHex[b & 0x0F];
  }
  return out;
}

DetectionLog::DetectionLog() {
  // A variable set to nothing leaves path_ empty, the same as one not set.
  if (const char* path = std::getenv(kVariable)) path_ = path;
}

void DetectionLog::Line(std::string_view label, std::string_view bytes) {
  if (path_.empty()) return;
  text_ += std::string(label) + ": " + EscapedBytes(bytes) + "\n";
}

void DetectionLog::Environment(const TerminalEnvironment& e) {
  Line("environment", "TERM=" + e.term + " TERM_PROGRAM=" + e.term_program + " LC_TERMINAL=" + e.lc_terminal +
                          " COLORTERM=" + e.colorterm + " ORV_TERMINAL=" + e.override +
                          " kitty window: " + std::string(YesNo(e.kitty_window)) + ", tmux: " + std::string(YesNo(e.tmux)) +
                          ", screen: " + std::string(YesNo(e.screen)));
}

void DetectionLog::Noted(std::string_view line) { Line("note", line); }
void DetectionLog::Asked(std::string_view query) { Line("asked", query); }
void DetectionLog::Answered(std::string_view bytes) { Line("answered", bytes); }

void DetectionLog::Chose(TerminalProtocol protocol, bool true_colour) {
  Line("chose", std::string(NameOf(protocol)) + (true_colour ? ", 24-bit colour" : ", 256 colours"));
}

std::optional<std::string> DetectionLog::WriteWhereAsked() const {
  if (path_.empty() || text_.empty()) return std::nullopt;
  // O_EXCL: only a file made here and now, so that no link, device, FIFO or file of someone
  // else's is written through.
  const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) {
    // A second run with the same name ends here and keeps the first log.
    if (errno == EEXIST) return std::string(kVariable) + ": " + path_ + " exists already; the terminal's log is not written";
    return std::string(kVariable) + ": cannot create " + path_ + " (" + std::strerror(errno) + ")";
  }
  WriteFully(fd, text_);
  close(fd);
  return std::nullopt;
}

}  // namespace orv::host
