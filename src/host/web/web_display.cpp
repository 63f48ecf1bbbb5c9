#include "host/web/web_display.h"

#include <algorithm>
#include <cmath>

#include "host/keys/key_table.h"
#include "host/keys/typed_text.h"
#include "host/page.h"
#include "host/window_title.h"
#include "platform/keyboard.h"
#include "platform/sjis.h"

namespace orv::host {
namespace {

constexpr const char* kCanvas = "#screen";
constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;
// While a paced load runs, the canvas gets a new picture at most this often.
constexpr std::chrono::microseconds kFrameInterval{1'000'000 / 60};
constexpr int kForever = -1;

// The name of the picture's file in the page's folder: the page's list and its Save PNG know
// the files by these names, not by the aliases the program may see them under.
std::string ShownFileName(const platform::Machine& pc) {
  const std::optional<std::string> host_path = pc.dos.HostPath(pc.ShownPicture());
  if (!host_path) return platform::sjis::ToUtf8(PictureTitle(pc.ShownPicture()));
  return host_path->substr(host_path->rfind('/') + 1);
}

// Text typed into the page's field, as the keys that type it.
std::vector<u16> KeysForText(std::string_view utf8) {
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
  return codes;
}

}  // namespace

std::unique_ptr<Display> MakePage() { return std::make_unique<WebDisplay>(); }

WebDisplay::WebDisplay() : rgb_(kWidth * kHeight * 3), rgba_(kWidth * kHeight * 4, 0xFF) {
  emscripten_set_keydown_callback(kCanvas, this, true, &WebDisplay::OnKeyDown);
}

WebDisplay::~WebDisplay() {
  emscripten_set_keydown_callback(kCanvas, nullptr, true, nullptr);
  if (frame_request_ == 0) return;
  emscripten_cancel_animation_frame(frame_request_);
  DrawFrame();
}

void WebDisplay::Present(platform::Machine& pc) {
  const Clock::time_point now = Clock::now();
  last_present_ = now;
  if (!watch_.Changed(pc.vga)) return;
  // Something changed: the cursor shows at once, as it does on a PC after a key or output.
  watch_.Showing(pc.vga, now);
  presented_mode_ = pc.vga.Mode();
  Render(pc);
  if (pc.ShownPicture() != shown_picture_) {
    shown_picture_ = std::string(pc.ShownPicture());
    page::ShowingPicture(ShownFileName(pc));
  }
  whole_screen_due_ = true;
  RequestFrame();
}

void WebDisplay::PresentIfDue(platform::Machine& pc) {
  if (Clock::now() - last_present_ >= kFrameInterval) Present(pc);
}

// The adapter draws the cursor into every picture; a blink's picture is the screen with the
// cursor in its other phase, of which only the cursor's cell goes to the canvas.
void WebDisplay::Render(platform::Machine& pc) {
  cursor_row_ = pc.vga.TextCursorRow();
  cursor_column_ = pc.vga.TextCursorColumn();
  watch_.RenderPhase(pc.vga, rgb_.data());
  for (int i = 0, n = kWidth * kHeight; i < n; ++i) {
    rgba_[4 * i] = rgb_[3 * i];
    rgba_[4 * i + 1] = rgb_[3 * i + 1];
    rgba_[4 * i + 2] = rgb_[3 * i + 2];
  }
}

void WebDisplay::Idle(platform::Machine& pc, std::chrono::nanoseconds timeout) {
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
  if (milliseconds > 0) page::Sleep(static_cast<int>(milliseconds));
  TakeKeys(pc);
}

void WebDisplay::WaitForKey(platform::Machine& pc) {
  WaitBegins();
  WaitUntil(pc, std::nullopt);
}

void WebDisplay::WaitForKeyUntil(platform::Machine& pc, Clock::time_point deadline) {
  WaitBegins();
  WaitUntil(pc, deadline);
}

// The page hears of each wait once its screen is on the canvas.
void WebDisplay::WaitBegins() {
  wait_to_report_ = ++waits_;
  if (frame_drawn_) ReportWait();
}

void WebDisplay::WaitUntil(platform::Machine& pc, std::optional<Clock::time_point> deadline) {
  TakeKeys(pc);
  while (pc.keyboard.Empty()) {
    Check(pc);
    const Clock::time_point now = Clock::now();
    Clock::duration sleep = watch_.UntilBlink(pc.vga, now);
    if (deadline) {
      if (now >= *deadline) return;
      sleep = std::min(sleep, *deadline - now);
    }
    const double milliseconds = std::chrono::duration<double, std::milli>(sleep).count();
    page::Sleep(sleep == Clock::duration::max() ? kForever : std::max(1, static_cast<int>(std::ceil(milliseconds))));
    TakeKeys(pc);
    Blink(pc);
  }
}

void WebDisplay::Blink(platform::Machine& pc) {
  if (!watch_.Blink(pc.vga, Clock::now())) return;
  Render(pc);
  RequestFrame();
}

void WebDisplay::TakeKeys(platform::Machine& pc) {
  // A new run or a closed page takes the screen from this one, as closing the window does.
  if (page::StopAsked()) Closed(pc);
  Queue(KeysForText(page::TakeTyped()));
  // Text typed into the page's field may be longer than the buffer: the rest waits its turn.
  while (!pending_keys_.empty() && pc.keyboard.Count() < platform::Keyboard::kCapacity) {
    const u16 code = pending_keys_.front();
    pending_keys_.pop_front();
    Typed(pc, code);
  }
}

void WebDisplay::Queue(const std::vector<u16>& codes) {
  if (codes.empty()) return;
  pending_keys_.insert(pending_keys_.end(), codes.begin(), codes.end());
  page::Wake();
}

EM_BOOL WebDisplay::OnKeyDown(int, const EmscriptenKeyboardEvent* e, void* display) {
  const WebKey key{e->code, e->key, e->shiftKey != 0, e->ctrlKey != 0, e->altKey != 0, e->metaKey != 0};
  const std::vector<u16> codes = BiosKeysFor(key);
  if (codes.empty()) return EM_FALSE;  // the browser's own key
  static_cast<WebDisplay*>(display)->Queue(codes);
  return EM_TRUE;
}

void WebDisplay::RequestFrame() {
  frame_drawn_ = false;
  if (frame_request_ == 0) frame_request_ = emscripten_request_animation_frame(&WebDisplay::OnFrame, this);
}

EM_BOOL WebDisplay::OnFrame(double, void* display) {
  static_cast<WebDisplay*>(display)->DrawFrame();
  return EM_FALSE;  // one frame only: the next change asks again
}

void WebDisplay::DrawFrame() {
  frame_request_ = 0;
  frame_drawn_ = true;
  page::PutImage(rgba_.data(), kWidth, kHeight, whole_screen_due_ ? page::Rect{0, 0, kWidth, kHeight} : CursorCell());
  whole_screen_due_ = false;
  if (wait_to_report_ != 0) ReportWait();
}

page::Rect WebDisplay::CursorCell() const {
  constexpr int kCellWidth = kWidth / platform::kTextColumns;
  return {cursor_column_ * kCellWidth, cursor_row_ * platform::kTextCellHeight, kCellWidth, platform::kTextCellHeight};
}

void WebDisplay::ReportWait() {
  page::WaitShown(wait_to_report_);
  wait_to_report_ = 0;
}

// What the program wrote after the canvas was last given the screen (a run-time error's line)
// goes to it; a change of video mode since (the program's own restore at its end, or the host's)
// leaves it as it was before that change, as a final snapshot keeps it.
void WebDisplay::RunEnded(platform::Machine& pc) {
  if (pc.vga.Mode() == presented_mode_) Present(pc);
  if (frame_request_ == 0) return;
  emscripten_cancel_animation_frame(frame_request_);
  DrawFrame();
}

}  // namespace orv::host
