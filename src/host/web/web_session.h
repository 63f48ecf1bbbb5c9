#pragma once
// One run of the program on the page: the canvas shows the emulated screen, keys come from the
// page's keyboard events, and every wait for a key yields to the browser.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/line_pacer.h"
#include "host/web/web_keys.h"
#include "host/web/web_page.h"
#include "platform/machine.h"

namespace orv::host {

class WebSession final : public platform::HostPort {
 public:
  WebSession(int line_rate, bool dos_keys);
  ~WebSession() override;
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  void Wait(platform::Machine& pc) override;
  void LinesDrawn(platform::Machine& pc, int lines) override;
  // The canvas keeps the screen as it was before the last change of video mode: when the run
  // ends, that is what stays (a load's message, the last picture), as in a final snapshot.
  void BeforeModeSet(platform::Machine& pc) override;
  // When the run has ended: the canvas shows the screen as the program left it, a run-time
  // error's line under the copy question included.
  void ShowLastScreen(platform::Machine& pc);

  // From the page's event handlers, while the program sleeps.
  void Key(const WebKey& event);
  void Type(std::string_view utf8);
  // Ends the run at the program's next wait or pause.
  void Stop();

  int Waits() const { return waits_; }
  // The signal whose key (Ctrl+C) ended the run, 0 when none did.
  int EndingSignal() const { return ending_signal_; }

 private:
  void Present(platform::Machine& pc);
  void Render(platform::Machine& pc, std::vector<u8>& rgba);
  void RequestFrame();
  static int OnFrame(double time, void* session);  // an EM_BOOL
  void DrawFrame();
  page::Rect CursorCell() const;
  void ReportWait();
  void TakeKeys(platform::Machine& pc);
  [[noreturn]] void EndRun(platform::Machine& pc, int signal_number);
  bool CursorShows() const;
  int MillisecondsToBlink() const;
  void Blink();
  void Queue(const std::vector<u16>& codes);

  LinePacer pacer_;
  bool dos_keys_;
  std::optional<u8> starting_mode_;  // the video mode before the program's first mode set
  u8 presented_mode_ = 0;            // the video mode of the screen last given to the canvas
  int ending_signal_ = 0;
  std::vector<u8> rgb_;
  std::vector<u8> on_;   // the screen, RGBA
  std::vector<u8> off_;  // on the text screen: the same with the cursor in its off phase
  bool shown_once_ = false;
  u32 shown_generation_ = 0;
  bool text_mode_ = false;
  int cursor_row_ = -1;
  int cursor_column_ = -1;
  std::string shown_picture_;  // the DOS path of the picture the page's title names
  long frame_request_ = 0;  // the pending animation frame, 0 when none
  bool frame_drawn_ = true;
  bool whole_screen_due_ = false;  // else only the cursor's cell changed
  double last_present_ = 0;
  int waits_ = 0;
  int wait_to_report_ = 0;  // a wait whose screen goes to the canvas with the next frame
  bool cursor_on_ = true;
  double next_blink_ = 0;
  std::deque<u16> pending_keys_;
  bool stop_ = false;
};

}  // namespace orv::host
