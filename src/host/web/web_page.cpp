/*
 * Carries the run's requests to functions of the page's Module object and brings typed text and
 * the stop request back. The C++ wrappers pass pointers, lengths and numbers to EM_JS functions,
 * which read the program's memory through HEAPU8 or the UTF-8 helpers. Sleep and Wake meet in
 * Module.orvWake, which is set just while a sleep is pending.
 */
#include "host/web/web_page.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

// The JavaScript sides of the calls. `Module` is the page's instance of the program.
// clang-format off
EM_JS(void, orv_put_image, (const unsigned char* rgba, int width, int height, int x, int y, int w, int h), {
  Module.orvPutImage(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height, x, y, w, h);
});

EM_JS(void, orv_sleep, (int milliseconds), {
  return Asyncify.handleSleep(function(wakeUp) {
    // The timer and several wakes can all reach done for one sleep; this flag lets wakeUp run
    // once.
    var finished = false;
    var timer = null;
    var done = function() {
      if (finished) return;
      finished = true;
      if (timer !== null) clearTimeout(timer);
      Module.orvWake = null;
      wakeUp();
    };
    // A wake comes from an event handler that is itself a call into the program: the program
    // resumes once that call has returned.
    Module.orvWake = function() { setTimeout(done, 0); };
    // A negative time sets no timer, so orvWake is then the one way out; 0 still gives the browser
    // a turn.
    if (milliseconds >= 0) timer = setTimeout(done, milliseconds);
  });
});

// With no sleep pending this does nothing and is not remembered, so check for work before
// sleeping.
EM_JS(void, orv_wake, (), {
  if (Module.orvWake) Module.orvWake();
});

// Returns a malloc'd copy that the caller must free, or null for no text. The size counts UTF-8
// bytes plus the NUL: "é" takes 2 + 1 = 3.
EM_JS(char*, orv_take_typed, (), {
  var text = Module.orvTakeTyped();
  if (!text) return 0;
  var size = lengthBytesUTF8(text) + 1;
  var bytes = _malloc(size);
  stringToUTF8(text, bytes, size);
  return bytes;
});

EM_JS(int, orv_stop_asked, (), {
  return Module.orvStopAsked() ? 1 : 0;
});

EM_JS(void, orv_wait_shown, (int wait), {
  Module.orvWaitShown(wait);
});

// slice copies the bytes, so the page may keep them after the C++ buffer is gone.
EM_JS(void, orv_console_text, (const char* bytes, int length), {
  Module.orvConsoleText(HEAPU8.slice(bytes, bytes + length));
});

EM_JS(void, orv_report_line, (const char* bytes, int length), {
  Module.orvReportLine(UTF8ToString(bytes, length));
});

EM_JS(void, orv_set_title, (const char* bytes, int length), {
  Module.orvSetTitle(UTF8ToString(bytes, length));
});
EM_JS(void, orv_showing_picture, (const char* bytes, int length), {
  Module.orvShowingPicture(UTF8ToString(bytes, length));
});
// clang-format on

namespace orv::host::page {

void PutImage(const u8* rgba, int width, int height, Rect dirty) {
  orv_put_image(rgba, width, height, dirty.x, dirty.y, dirty.width, dirty.height);
}
void Sleep(int milliseconds) { orv_sleep(milliseconds); }
void Wake() { orv_wake(); }
std::string TakeTyped() {
  char* typed = orv_take_typed();
  if (!typed) return {};
  std::string text(typed);
  std::free(typed);
  return text;
}
bool StopAsked() { return orv_stop_asked() != 0; }
void WaitShown(int wait) { orv_wait_shown(wait); }
void ConsoleText(std::string_view utf8) { orv_console_text(utf8.data(), static_cast<int>(utf8.size())); }
void ReportLine(std::string_view line) { orv_report_line(line.data(), static_cast<int>(line.size())); }
void SetTitle(std::string_view utf8) { orv_set_title(utf8.data(), static_cast<int>(utf8.size())); }
void ShowingPicture(std::string_view utf8) { orv_showing_picture(utf8.data(), static_cast<int>(utf8.size())); }

}  // namespace orv::host::page
