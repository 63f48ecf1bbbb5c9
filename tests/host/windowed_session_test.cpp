// The host's turns with a window: what it is asked to show, and where keys come from once the
// script is used up. The window here is a stand-in that records its calls.
#include <gtest/gtest.h>

#include "host/host_session.h"
#include "platform/keyboard.h"
#include "support/scripted_host.h"

namespace orv::host {
namespace {

namespace key = platform::key;

class RecordingWindow : public Display {
 public:
  RecordingWindow(std::string& log, bool opens) : log_(log), opens_(opens) {}
  bool Open() override { log_ += "open "; return opens_; }
  void Present(platform::Machine&) override { log_ += "present "; }
  void PresentIfDue(platform::Machine&) override { log_ += "due "; }
  void Idle(platform::Machine&, std::chrono::nanoseconds) override { log_ += "idle "; }
  void WaitForKey(platform::Machine& pc) override {
    log_ += "wait ";
    pc.keyboard.Push(key::kEscape);  // the user presses a key
  }

 private:
  std::string& log_;
  bool opens_;
};

HostOptions WithKeys(std::string_view script) {
  HostOptions o;
  o.keys = ParseKeyScript(script).script;
  return o;
}

TEST(WindowedHost, OpensAtTheFirstModeSetAndTakesKeysFromTheUserAfterTheScript) {
  std::string log;
  const HostOptions options = WithKeys("a");
  HostSession host(options, std::make_unique<RecordingWindow>(log, true));
  platform::Machine pc;
  pc.SetHost(&host);
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  EXPECT_EQ(log, "open ");
  EXPECT_EQ(pc.ReadKey(), 0x1E61);
  EXPECT_EQ(pc.ReadKey(), key::kEscape);  // the script is used up: the window waits, the run goes on
  EXPECT_EQ(log, "open present present wait ");
}

TEST(WindowedHost, LinesDrawnPresentWhenAFrameIsDueAndTakeEvents) {
  std::string log;
  const HostOptions options;
  HostSession host(options, std::make_unique<RecordingWindow>(log, true));
  platform::Machine pc;
  pc.SetHost(&host);
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  pc.LinesDrawn(4);
  EXPECT_EQ(log, "open due idle ");
}

TEST(WindowedHost, AWindowThatCannotOpenLeavesTheRunHeadless) {
  std::string log;
  const HostOptions options = WithKeys("");
  HostSession host(options, std::make_unique<RecordingWindow>(log, false));
  platform::Machine pc;
  pc.SetHost(&host);
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  EXPECT_FALSE(host.HasDisplay());
  EXPECT_EQ(test::RunToEnd([&] { pc.ReadKey(); }), 0);
  EXPECT_EQ(log, "open ");
}

TEST(WindowedHost, AWaitBeforeAnyModeSetOpensTheWindow) {
  std::string log;
  const HostOptions options = WithKeys("x");
  HostSession host(options, std::make_unique<RecordingWindow>(log, true));
  platform::Machine pc;
  pc.SetHost(&host);
  pc.ReadKey();
  EXPECT_EQ(log, "open present ");
}

}  // namespace
}  // namespace orv::host
