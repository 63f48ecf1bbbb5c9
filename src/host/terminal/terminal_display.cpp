// The terminal host: the emulated screen drawn in the terminal the program runs in, its keys
// read from there.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "host/hosted_display.h"
#include "host/standard_streams.h"
#include "host/terminal/detection_log.h"
#include "host/terminal/terminal_detect.h"
#include "host/terminal/terminal_frames.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_mode.h"
#include "host/terminal/terminal_text.h"

namespace orv::host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Frames at most this often: a slow link gets the newest screen, not every one in between.
constexpr auto kFrameInterval = milliseconds(1000) / 30;
// The terminal's answers to the query must come within this, or it is taken to know none.
constexpr auto kQueryPatience = milliseconds(250);
// While a load runs unpaced, the terminal is looked at this often at most.
constexpr auto kPumpInterval = milliseconds(10);
constexpr std::size_t kReadChunk = 4096;
// The largest sixel picture of a terminal that does not say: xterm's default, which it keeps to
// itself unless window operations are allowed, and the VT340's screen. A larger one xterm drops.
constexpr int kUntoldSixelLimit = 1000;
// A cell's side in pixels, as a terminal may tell it: anything else is no answer (a hostile or
// broken terminal must not make us draw pictures of any size).
constexpr int kSmallestCellSide = 1, kLargestCellSide = 512;
// Ctrl+Z as the terminal sends it with its usual settings off.
constexpr u8 kCtrlZ = 0x1A;

bool PlausibleCell(int width, int height) {
  return width >= kSmallestCellSide && width <= kLargestCellSide && height >= kSmallestCellSide && height <= kLargestCellSide;
}

int Milliseconds(Clock::duration d) {
  return static_cast<int>(std::clamp<long long>(std::chrono::ceil<milliseconds>(d).count(), 0, 60'000));
}

struct TerminalOptions {
  TerminalProtocol protocol = TerminalProtocol::kAuto;
  bool suspend_key = true;  // Ctrl+Z stops the run (false: it is the program's key, --dos-keys)
};

class TerminalHost final : public HostedDisplay {
 public:
  TerminalHost(const orv_host_imports& imports, const TerminalOptions& options) : HostedDisplay(imports), options_(options) {}
  // The terminal is given back first: the detection's log is written to a file after that.
  ~TerminalHost() override {
    encoder_.reset();
    mode_.reset();
    if (const auto problem = log_.WriteWhereAsked()) host_.Report(*problem);
  }

  bool Open() override;
  void Present() override { SendFrameIfDue(); }
  void PresentIfDue() override { SendFrameIfDue(); }
  void Idle(std::chrono::nanoseconds timeout) override;
  void WaitForKey() override;
  void WaitForKeyUntil(Clock::time_point deadline) override;
  bool OwnsTerminal() const override { return true; }

 private:
  void ChooseProtocol();
  void Ask(const std::string& query, TerminalAnswers& answers);
  void MeasureSize();
  void Note(const std::string& line);

  // Looks at the terminal until `deadline`, and when `until_key` until a key is in the buffer
  // (whichever comes first); always until the run has ended.
  void Pump(std::optional<Clock::time_point> deadline, bool until_key);
  bool Dirty() const { return !shown_once_ || needs_clear_ || host_.ScreenChanged(); }
  bool Unsent() const { return sent_ < out_.size(); }
  void SendFrameIfDue();
  void Flush();
  void ReadInput();
  void Deliver(const std::vector<TerminalEvent>& events);
  void TakeAnswer(const TerminalEvent& event);
  // What happened to the terminal meanwhile: a resize, or taken again after a stop.
  void CatchUp();

  TerminalOptions options_;
  TerminalProtocol protocol_ = TerminalProtocol::kSymbols;
  std::unique_ptr<TerminalMode> mode_;
  std::unique_ptr<FrameEncoder> encoder_;
  TerminalInput input_;
  TerminalSize size_;
  int cell_width_ = 0, cell_height_ = 0;  // from the terminal's answer, when its size has no pixels
  ScreenPicture picture_;
  bool true_colour_ = false;
  u8 shown_mode_ = 0;  // the video mode of the last frame
  std::string out_;
  std::size_t sent_ = 0;
  bool shown_once_ = false;
  bool needs_clear_ = true;
  TextScreen text_screen_;
  ConsoleText console_text_;
  DetectionLog log_;
  Clock::time_point last_frame_{};
  Clock::time_point last_input_{};
  Clock::time_point last_pump_{};
  std::vector<TerminalEvent> early_;  // keys typed while the terminal was being asked
};

bool TerminalHost::Open() {
  std::string problem;
  mode_ = TerminalMode::Take(problem);
  if (!mode_) {
    host_.Report("no terminal drawing (" + problem + "); running headless");
    return false;
  }
  MeasureSize();
  const TerminalEnvironment environment = TerminalEnvironment::OfProcess();
  log_.Environment(environment);
  ChooseProtocol();
  true_colour_ = TrueColour(environment, environment.tmux ? AskTmux() : std::nullopt);
  log_.Chose(protocol_, true_colour_);
  encoder_ = MakeFrameEncoder({protocol_, true_colour_});
  mode_->SetFarewell(encoder_->Farewell());
  return true;
}

// The environment first; the terminal's own answers when it cannot tell, for the size of a cell
// when the terminal's size says nothing of pixels, and for the largest sixel picture it takes.
void TerminalHost::ChooseProtocol() {
  const ProtocolChoice choice = ChooseFromEnvironment(options_.protocol, TerminalEnvironment::OfProcess());
  if (!choice.note.empty()) Note(choice.note);
  protocol_ = choice.protocol;
  const bool needs_sizes = protocol_ == TerminalProtocol::kSixel ||
                           (size_.width == 0 && (choice.ask_terminal || protocol_ != TerminalProtocol::kSymbols));
  if (!choice.ask_terminal && !needs_sizes) return;
  TerminalAnswers answers;
  Ask(choice.ask_terminal ? TerminalQuery() : SizeQuery(), answers);
  if (choice.ask_terminal) protocol_ = ChooseFromAnswers(answers);
  if (protocol_ == TerminalProtocol::kSixel) {
    size_.largest_width = answers.sixel_width > 0 ? answers.sixel_width : kUntoldSixelLimit;
    size_.largest_height = answers.sixel_height > 0 ? answers.sixel_height : kUntoldSixelLimit;
  }
}

void TerminalHost::Ask(const std::string& query, TerminalAnswers& answers) {
  log_.Asked(query);
  WriteFully(mode_->Fd(), query);
  const Clock::time_point deadline = Clock::now() + kQueryPatience;
  std::vector<TerminalEvent> events;
  while (!answers.attributes_came) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    pollfd p{mode_->Fd(), POLLIN, 0};
    if (poll(&p, 1, Milliseconds(left)) <= 0) continue;
    char buffer[kReadChunk];
    const ssize_t n = read(mode_->Fd(), buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      break;
    }
    log_.Answered(std::string_view(buffer, static_cast<std::size_t>(n)));
    events.clear();
    input_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), events);
    for (const TerminalEvent& e : events) {
      if (answers.Take(e)) TakeAnswer(e);
      else early_.push_back(e);
    }
  }
}

void TerminalHost::TakeAnswer(const TerminalEvent& e) {
  if (e.kind == TerminalEvent::Kind::kSixelLimit && protocol_ == TerminalProtocol::kSixel) {
    size_.largest_width = e.numbers[0];
    size_.largest_height = e.numbers[1];
    needs_clear_ = true;
  } else if (e.kind == TerminalEvent::Kind::kCellPixels && PlausibleCell(e.numbers[1], e.numbers[0])) {
    cell_height_ = e.numbers[0];
    cell_width_ = e.numbers[1];
    MeasureSize();
    needs_clear_ = true;
  } else if (e.kind == TerminalEvent::Kind::kTextAreaPixels && cell_width_ == 0 && size_.columns > 0 && size_.rows > 0 &&
             PlausibleCell(e.numbers[1] / size_.columns, e.numbers[0] / size_.rows)) {
    cell_height_ = e.numbers[0] / size_.rows;
    cell_width_ = e.numbers[1] / size_.columns;
    MeasureSize();
    needs_clear_ = true;
  }
}

void TerminalHost::MeasureSize() {
  winsize w{};
  if (ioctl(mode_->Fd(), TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
    size_.columns = w.ws_col;
    size_.rows = w.ws_row;
    // Pixel sizes that make no plausible cell are as good as none.
    const bool told = PlausibleCell(w.ws_xpixel / w.ws_col, w.ws_ypixel / w.ws_row);
    size_.width = told ? w.ws_xpixel : 0;
    size_.height = told ? w.ws_ypixel : 0;
  }
  if (size_.width == 0 && cell_width_ > 0) {
    size_.width = cell_width_ * size_.columns;
    size_.height = cell_height_ * size_.rows;
  }
}

// Lines for the user go to standard error, which the terminal mode holds until it has given
// the terminal back.
void TerminalHost::Note(const std::string& line) {
  log_.Noted(line);
  host_.Report(line);
}

void TerminalHost::SendFrameIfDue() {
  CatchUp();
  if (!mode_->Held() || !Dirty() || Unsent()) return;
  const Clock::time_point now = Clock::now();
  if (shown_once_ && now - last_frame_ < kFrameInterval) return;
  out_.erase(0, sent_);
  sent_ = 0;
  // Text and pictures do not mix: what one mode drew goes before the other's first frame.
  const u8 mode = host_.VideoMode();
  if (mode != shown_mode_) needs_clear_ = true;
  shown_mode_ = mode;
  if (needs_clear_) out_ += encoder_->Clear();
  needs_clear_ = false;
  host_.Showing();
  if (mode == ORV_MODE_TEXT) {
    host_.TextScreen(text_screen_.screen);
    EncodeTextScreen(text_screen_, size_, true_colour_, out_);
  } else if (size_.rows >= 2) {
    // The console's text is unreadable as blocks and small in a picture: it goes under the
    // picture as text.
    picture_.Capture(host_);
    encoder_->Encode(picture_, encoder_->AboveStatusLine(size_), out_);
    host_.ConsoleText(console_text_.text);
    EncodeStatusLine(console_text_, size_, out_);
  } else {
    picture_.Capture(host_);
    encoder_->Encode(picture_, size_, out_);
  }
  shown_once_ = true;
  last_frame_ = now;
  Flush();
}

void TerminalHost::CatchUp() {
  if (mode_->TakenAnew()) {
    // The screen was given back and taken again: the rest of a frame cut short would be text
    // now, and nothing drawn before is there.
    out_.clear();
    sent_ = 0;
    needs_clear_ = true;
    MeasureSize();
  }
  if (mode_->Resized()) {
    MeasureSize();
    needs_clear_ = true;
  }
}

void TerminalHost::Flush() {
  CatchUp();
  while (Unsent() && mode_->Held()) {
    const ssize_t n = write(mode_->Fd(), out_.data() + sent_, out_.size() - sent_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      // The terminal is gone; nothing more will reach it.
      sent_ = out_.size();
      return;
    }
    sent_ += static_cast<std::size_t>(n);
  }
  out_.clear();
  sent_ = 0;
}

void TerminalHost::Pump(std::optional<Clock::time_point> deadline, bool until_key) {
  Deliver(std::exchange(early_, {}));
  while (!host_.Ended()) {
    SendFrameIfDue();
    if (until_key && !host_.KeyboardEmpty()) return;
    const Clock::time_point now = Clock::now();
    int timeout = -1;
    auto until = [&](Clock::time_point t) {
      const int ms = Milliseconds(t - now);
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    if (deadline) until(*deadline);
    if (input_.Waiting()) until(last_input_ + TerminalInput::kLoneEscape);
    // While the terminal is not ours (continued in the background) nothing is drawn or sent:
    // the wait is for the wake-up of being taken again, not a loop round the frames.
    const bool held = mode_->Held();
    if (held && Dirty() && !Unsent()) until(last_frame_ + kFrameInterval);
    pollfd fds[2] = {{mode_->Fd(), static_cast<short>(POLLIN | (held && Unsent() ? POLLOUT : 0)), 0}, {mode_->WakeFd(), POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    host_.Check();
    if (host_.Ended()) return;
    if (ready > 0) {
      if (fds[0].revents & POLLOUT) Flush();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadInput();
      if (fds[1].revents & POLLIN) CatchUp();
    }
    if (input_.Waiting() && Clock::now() - last_input_ >= TerminalInput::kLoneEscape) {
      std::vector<TerminalEvent> events;
      input_.Expire(events);
      Deliver(events);
    }
    if (deadline && Clock::now() >= *deadline) return;
  }
}

void TerminalHost::ReadInput() {
  char buffer[kReadChunk];
  const ssize_t n = read(mode_->Fd(), buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // The terminal has gone away without the hang-up signal that normally says so.
    raise(SIGHUP);
    host_.Check();
    host_.EndProgram();
    return;
  }
  last_input_ = Clock::now();
  std::vector<TerminalEvent> events;
  input_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), events);
  Deliver(events);
}

void TerminalHost::Deliver(const std::vector<TerminalEvent>& events) {
  for (const TerminalEvent& e : events) {
    if (host_.Ended()) return;
    // A terminal has no window to close: Ctrl+\ is its close button, whatever the program does.
    if (e.kind == TerminalEvent::Kind::kQuit) {
      host_.Closed();
      return;
    }
    // Pasted text is the program's, as typed text, whatever the session's quit keys are.
    if (e.kind == TerminalEvent::Kind::kText) {
      for (u16 code : e.codes) host_.Pasted(code);
      continue;
    }
    if (e.kind != TerminalEvent::Kind::kKeys) {
      TakeAnswer(e);
      continue;
    }
    // Ctrl+Z stops the run as it stops a text editor, giving the terminal back meanwhile.
    if (options_.suspend_key && e.codes.size() == 1 && (e.codes[0] & 0xFF) == kCtrlZ && !host_.AtLineInput()) {
      mode_->Suspend();
      continue;
    }
    // Ctrl+C, q and Escape are the session's to decide on, as for the window's keys.
    for (u16 code : e.codes)
      if (!host_.Ended()) host_.Typed(code);
  }
}

void TerminalHost::Idle(std::chrono::nanoseconds timeout) {
  const Clock::time_point now = Clock::now();
  if (timeout <= std::chrono::nanoseconds::zero()) {
    if (now - last_pump_ < kPumpInterval) return;
    last_pump_ = now;
    Pump(now, false);
    return;
  }
  last_pump_ = now;
  Pump(now + std::chrono::duration_cast<Clock::duration>(timeout), false);
}

void TerminalHost::WaitForKey() { Pump(std::nullopt, true); }

void TerminalHost::WaitForKeyUntil(Clock::time_point deadline) {
  if (host_.KeyboardEmpty()) Pump(deadline, true);
}

}  // namespace

}  // namespace orv::host

// The module's one entry (host/display_module.h).
extern "C" uint32_t orv_display_module(uint32_t version, const orv_host_imports* imports, const orv_display_options* options,
                                      orv_display_exports* exports) {
  using namespace orv::host;
  return OfferDisplay(version, imports, options, exports, [](const orv_host_imports& i, const orv_display_options& o) {
    return new TerminalHost(i, {.protocol = static_cast<TerminalProtocol>(o.protocol), .suspend_key = o.suspend_key != 0});
  });
}
