#include "host/web/web_session.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host/keys/key_table.h"
#include "host/keys/quit_keys.h"
#include "host/keys/typed_text.h"
#include "host/web/web_page.h"
#include "host/window_title.h"
#include "platform/keyboard.h"
#include "platform/sjis.h"

namespace orv::host {
namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;
// While a paced load runs, the canvas gets a new picture at most this often.
constexpr double kFrameInterval = 1000.0 / 60;
// The text screen's cursor changes between on and off every 16 frames of a 60 Hz VGA.
constexpr double kCursorBlink = 267;
constexpr int kForever = -1;

// The name of the picture's file in the page's folder: the page's list and its Save PNG know
// the files by these names, not by the aliases the program may see them under.
std::string ShownFileName(const platform::Machine& pc) {
  const std::optional<std::string> host_path = pc.dos.HostPath(pc.ShownPicture());
  if (!host_path) return platform::sjis::ToUtf8(PictureTitle(pc.ShownPicture()));
  return host_path->substr(host_path->rfind('/') + 1);
}

}  // namespace

WebSession::WebSession(int line_rate, bool dos_keys)
    : pacer_(line_rate), dos_keys_(dos_keys), rgb_(kWidth * kHeight * 3), on_(kWidth * kHeight * 4, 0xFF), off_(on_) {}

WebSession::~WebSession() {
  if (frame_request_ == 0) return;
  emscripten_cancel_animation_frame(frame_request_);
  DrawFrame();
}

void WebSession::Wait(platform::Machine& pc) {
  ++waits_;
  wait_to_report_ = waits_;
  Present(pc);
  if (frame_drawn_) ReportWait();
  TakeKeys(pc);
  while (pc.keyboard.Empty()) {
    page::Sleep(MillisecondsToBlink());
    TakeKeys(pc);
    Blink();
  }
}

void WebSession::LinesDrawn(platform::Machine& pc, int lines) {
  if (!pacer_.Paced()) return;
  const auto pause = pacer_.Account(lines, LinePacer::Clock::now());
  if (page::Now() - last_present_ >= kFrameInterval) Present(pc);
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(pause).count();
  if (milliseconds <= 0) return;
  page::Sleep(static_cast<int>(milliseconds));
  TakeKeys(pc);
}

// The screen goes to the canvas with the browser's next frame, if it changed.
void WebSession::Present(platform::Machine& pc) {
  last_present_ = page::Now();
  if (shown_once_ && pc.vga.Generation() == shown_generation_) return;
  shown_once_ = true;
  shown_generation_ = pc.vga.Generation();
  presented_mode_ = pc.vga.Mode();
  Render(pc, on_);
  text_mode_ = pc.vga.Mode() == platform::mode::kText80x25;
  if (text_mode_) {
    // The adapter draws the cursor into every picture; the off phase is the picture with the
    // cursor moved off the screen, made once here so that a blink redraws just the cursor's cell.
    cursor_row_ = pc.vga.TextCursorRow();
    cursor_column_ = pc.vga.TextCursorColumn();
    pc.vga.SetTextCursor(-1, -1);
    Render(pc, off_);
    pc.vga.SetTextCursor(cursor_row_, cursor_column_);
  }
  // Something changed: the cursor shows at once, as it does on a PC after a key or output.
  cursor_on_ = true;
  next_blink_ = page::Now() + kCursorBlink;
  if (pc.ShownPicture() != shown_picture_) {
    shown_picture_ = std::string(pc.ShownPicture());
    page::SetTitle(WindowTitle(PictureTitle(shown_picture_)));
    page::ShowingPicture(ShownFileName(pc));
  }
  whole_screen_due_ = true;
  RequestFrame();
}

void WebSession::Render(platform::Machine& pc, std::vector<u8>& rgba) {
  pc.vga.Render(rgb_.data());
  for (int i = 0, n = kWidth * kHeight; i < n; ++i) {
    rgba[4 * i] = rgb_[3 * i];
    rgba[4 * i + 1] = rgb_[3 * i + 1];
    rgba[4 * i + 2] = rgb_[3 * i + 2];
  }
}

void WebSession::RequestFrame() {
  frame_drawn_ = false;
  if (frame_request_ == 0) frame_request_ = emscripten_request_animation_frame(&WebSession::OnFrame, this);
}

int WebSession::OnFrame(double, void* session) {
  static_cast<WebSession*>(session)->DrawFrame();
  return 0;  // one frame only: the next change asks again
}

void WebSession::DrawFrame() {
  frame_request_ = 0;
  frame_drawn_ = true;
  const std::vector<u8>& picture = text_mode_ && !cursor_on_ ? off_ : on_;
  if (whole_screen_due_) {
    page::PutImage(picture.data(), kWidth, kHeight, {0, 0, kWidth, kHeight});
  } else {
    page::PutImage(picture.data(), kWidth, kHeight, CursorCell());
  }
  whole_screen_due_ = false;
  if (wait_to_report_ != 0) ReportWait();
}

page::Rect WebSession::CursorCell() const {
  constexpr int kCellWidth = kWidth / platform::kTextColumns;
  return {cursor_column_ * kCellWidth, cursor_row_ * platform::kTextCellHeight, kCellWidth, platform::kTextCellHeight};
}

void WebSession::ReportWait() {
  page::WaitShown(wait_to_report_);
  wait_to_report_ = 0;
}

void WebSession::TakeKeys(platform::Machine& pc) {
  // A new run or a closed page takes the screen from this one, as closing the window does.
  if (stop_) EndRun(pc, 0);
  // Text typed into the page's field may be longer than the buffer: the rest waits its turn.
  while (!pending_keys_.empty() && pc.keyboard.Count() < platform::Keyboard::kCapacity) {
    const u16 code = pending_keys_.front();
    pending_keys_.pop_front();
    TypeKey(pc, code, dos_keys_, [&](int signal_number) { EndRun(pc, signal_number); });
  }
}

void WebSession::BeforeModeSet(platform::Machine& pc) {
  if (!starting_mode_) starting_mode_ = pc.vga.Mode();
  Present(pc);
}

// The run ends as the window's does: the video mode the program found is restored first.
void WebSession::EndRun(platform::Machine& pc, int signal_number) {
  ending_signal_ = signal_number;
  if (starting_mode_ && pc.vga.Mode() != *starting_mode_) pc.SetVideoMode(*starting_mode_);
  pc.EndProgram(0);
}

// What the program wrote after the canvas was last given the screen (a run-time error's line)
// goes to it; a change of video mode since (the program's own restore at its end, or the host's)
// leaves it as it was before that change, as a final snapshot keeps it.
void WebSession::ShowLastScreen(platform::Machine& pc) {
  if (pc.vga.Mode() == presented_mode_) Present(pc);
  if (frame_request_ == 0) return;
  emscripten_cancel_animation_frame(frame_request_);
  DrawFrame();
}

int WebSession::MillisecondsToBlink() const {
  if (!CursorShows()) return kForever;
  return std::max(1, static_cast<int>(std::ceil(next_blink_ - page::Now())));
}

bool WebSession::CursorShows() const {
  return text_mode_ && cursor_row_ >= 0 && cursor_row_ < platform::kTextRows && cursor_column_ >= 0 &&
         cursor_column_ < platform::kTextColumns;
}

void WebSession::Blink() {
  if (!CursorShows() || page::Now() < next_blink_) return;
  cursor_on_ = !cursor_on_;
  next_blink_ = page::Now() + kCursorBlink;
  RequestFrame();
}

void WebSession::Key(const WebKey& event) { Queue(BiosKeysFor(event)); }

void WebSession::Type(std::string_view utf8) {
  std::vector<u16> codes;
  while (!utf8.empty()) {
    const std::size_t length = Utf8SequenceLength(static_cast<u8>(utf8[0]));
    if (length == 0 || length > utf8.size()) break;
    if (length == 1) {
      codes.push_back(KeyForCharacter(static_cast<u8>(utf8[0])));
    } else if (const auto keys = KeysForWideCharacter(utf8.substr(0, length))) {
      codes.insert(codes.end(), keys->begin(), keys->end());
    }
    utf8.remove_prefix(length);
  }
  Queue(codes);
}

void WebSession::Queue(const std::vector<u16>& codes) {
  if (codes.empty()) return;
  pending_keys_.insert(pending_keys_.end(), codes.begin(), codes.end());
  page::Wake();
}

void WebSession::Stop() {
  stop_ = true;
  page::Wake();
}

}  // namespace orv::host
