#pragma once
// The page as the run's display: the canvas shows the emulated screen, keys come from the page's
// keyboard events and its text field, and every wait for a key yields to the browser.
#include <emscripten/html5.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/display.h"
#include "host/screen_watch.h"
#include "host/web/web_keys.h"
#include "host/web/web_page.h"

namespace orv::host {

class WebDisplay final : public Display {
 public:
  WebDisplay();
  ~WebDisplay() override;
  WebDisplay(const WebDisplay&) = delete;
  WebDisplay& operator=(const WebDisplay&) = delete;

  bool Open() override { return true; }
  // The screen goes to the canvas with the browser's next frame, if it changed.
  void Present(platform::Machine& pc) override;
  void PresentIfDue(platform::Machine& pc) override;
  void Idle(platform::Machine& pc, std::chrono::nanoseconds timeout) override;
  void WaitForKey(platform::Machine& pc) override;
  void WaitForKeyUntil(platform::Machine& pc, std::chrono::steady_clock::time_point deadline) override;
  // The page's title and its status line.
  void SetTitle(std::string_view title) override { page::SetTitle(title); }
  // The canvas keeps the screen as it was before the last change of video mode: when the run
  // ends, that is what stays (a load's message, the last picture), as in a final snapshot.
  void BeforeModeSet(platform::Machine& pc) override { Present(pc); }
  // The canvas shows the screen as the program left it, a run-time error's line under the copy
  // question included.
  void RunEnded(platform::Machine& pc) override;

 private:
  using Clock = ScreenWatch::Clock;

  static EM_BOOL OnKeyDown(int type, const EmscriptenKeyboardEvent* event, void* display);
  static EM_BOOL OnFrame(double time, void* display);
  void Render(platform::Machine& pc);
  void RequestFrame();
  void DrawFrame();
  page::Rect CursorCell() const;
  void WaitBegins();
  void ReportWait();
  // Sleeps until a key is in the keyboard buffer or the deadline (if any) has passed.
  void WaitUntil(platform::Machine& pc, std::optional<Clock::time_point> deadline);
  void TakeKeys(platform::Machine& pc);
  void Blink(platform::Machine& pc);
  void Queue(const std::vector<u16>& codes);

  ScreenWatch watch_;
  std::vector<u8> rgb_;
  std::vector<u8> rgba_;            // the screen as the canvas gets it
  u8 presented_mode_ = 0;           // the video mode of the screen last given to the canvas
  int cursor_row_ = -1;             // the text cursor's cell in that screen
  int cursor_column_ = -1;
  std::string shown_picture_;       // the DOS path of the picture the page's list marks
  long frame_request_ = 0;          // the pending animation frame, 0 when none
  bool frame_drawn_ = true;
  bool whole_screen_due_ = false;   // else only the cursor's cell changed
  Clock::time_point last_present_{};
  int waits_ = 0;
  int wait_to_report_ = 0;          // a wait whose screen goes to the canvas with the next frame
  // Keys from the page's events, handed to the 15-key buffer as the program takes them.
  std::deque<u16> pending_keys_;
};

}  // namespace orv::host
