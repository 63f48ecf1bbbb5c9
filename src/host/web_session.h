#pragma once
// One run of the program on the page: the canvas shows the emulated screen, keys come from the
// page's keyboard events, and every wait for a key yields to the browser.
#include <deque>
#include <string_view>
#include <vector>

#include "host/line_pacer.h"
#include "host/web_keys.h"
#include "platform/machine.h"

namespace orv::host {

class WebSession final : public platform::HostPort {
 public:
  explicit WebSession(int line_rate);
  ~WebSession() override;
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  void Wait(platform::Machine& pc) override;
  void LinesDrawn(platform::Machine& pc, int lines) override;
  // The canvas keeps the screen as it was before the last change of video mode: when the run
  // ends, that is what stays (a load's message, the last picture), as in a final snapshot.
  void BeforeModeSet(platform::Machine& pc) override { Present(pc); }

  // From the page's event handlers, while the program sleeps.
  void Key(const WebKey& event);
  void Type(std::string_view utf8);
  // Ends the run at the program's next wait or pause.
  void Stop();

  int Waits() const { return waits_; }

 private:
  void Present(platform::Machine& pc);
  void RequestFrame();
  static int OnFrame(double time, void* session);  // an EM_BOOL
  void DrawFrame();
  void ReportWait();
  void TakeKeys(platform::Machine& pc);
  int MillisecondsToBlink(const platform::Machine& pc) const;
  void Blink(platform::Machine& pc);
  void Queue(const std::vector<u16>& codes);

  LinePacer pacer_;
  std::vector<u8> rgb_;
  std::vector<u8> rgba_;
  bool shown_once_ = false;
  u32 shown_generation_ = 0;
  bool shown_cursor_on_ = true;
  std::string shown_heading_;
  long frame_request_ = 0;  // the pending animation frame, 0 when none
  bool frame_drawn_ = true;
  double last_present_ = 0;
  int waits_ = 0;
  int wait_to_report_ = 0;  // a wait whose screen goes to the canvas with the next frame
  bool cursor_on_ = true;
  double next_blink_ = 0;
  std::deque<u16> pending_keys_;
  bool stop_ = false;
};

}  // namespace orv::host
