#pragma once
// A host for unit tests: at every wait it records what the screen showed and types the next key
// of its script; when the script is used up the run ends, as a headless run does.
#include <deque>
#include <string>
#include <vector>

#include "host/keys/key_table.h"
#include "platform/machine.h"

namespace orv::test {

class ScriptedHost : public platform::HostPort {
 public:
  explicit ScriptedHost(std::vector<u16> keys = {}) : keys_(keys.begin(), keys.end()) {}

  void Type(u16 key) { keys_.push_back(key); }
  void TypeText(std::string_view text) {
    for (char c : text) keys_.push_back(host::KeyForCharacter(static_cast<u8>(c)));
  }

  void Wait(platform::Machine& pc) override {
    ++waits;
    screens.push_back(pc.vga.Render());
    modes_at_waits.push_back(pc.vga.Mode());
    if (keys_.empty()) pc.EndProgram(0);
    pc.keyboard.Push(keys_.front());
    keys_.pop_front();
  }
  void BeforeModeSet(platform::Machine& pc) override { ++mode_sets; last_before_mode_set = pc.vga.Render(); }
  void LinesDrawn(platform::Machine&, int lines) override { lines_drawn += lines; }

  int waits = 0;
  int mode_sets = 0;
  long lines_drawn = 0;
  std::vector<std::vector<u8>> screens;  // 640x480 RGB at each wait
  std::vector<u8> modes_at_waits;
  std::vector<u8> last_before_mode_set;

 private:
  std::deque<u16> keys_;
};

// Runs code that may end the program; returns the exit code, or -1 when it returned normally.
template <class F>
int RunToEnd(F&& f) {
  const std::optional<u8> code = platform::RunUntilEnd(std::forward<F>(f));
  return code ? *code : -1;
}

// Captures the console's bytes as the program wrote them.
inline void CaptureConsole(platform::Machine& pc, std::string& into) { pc.TapConsole(&into); }

// Captures what the terminal mirror writes.
inline void CaptureMirror(platform::Machine& pc, std::string& into) {
  pc.mirror.SetEncoding(platform::MirrorEncoding::kSjis);
  pc.mirror.SetSink([&into](std::string_view s) { into.append(s); });
}

}  // namespace orv::test
