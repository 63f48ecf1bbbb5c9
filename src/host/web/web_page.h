#pragma once
// What the web host asks of its page's script (web/page.js): each call lands in a function of
// the page's `Module` object, named in web_page.cpp.
#include <string>
#include <string_view>

#include "platform/types.h"

namespace orv::host::page {

struct Rect {
  int x, y, width, height;
};
// Puts the part `dirty` of a 640x480 RGBA picture on the page's canvas.
void PutImage(const u8* rgba, int width, int height, Rect dirty);
// Yields to the browser until Wake is called or `milliseconds` have passed (never, when
// negative). The program's stack is set aside meanwhile (ASYNCIFY) and resumes here.
void Sleep(int milliseconds);
// Ends a Sleep from a browser event, once the event's handler has returned.
void Wake();
// What the page asks of the run in progress, set aside by its script until the run takes it: the
// text typed into its field since the last call (UTF-8), and whether the run is to end (a new
// run starts).
std::string TakeTyped();
bool StopAsked();
// The program waits for a key: screen `wait` (1, 2, ...) is on the canvas.
void WaitShown(int wait);
// The terminal mirror's UTF-8 text, the host's lines for standard error, the page's title (also
// on its status line while the run goes on).
void ConsoleText(std::string_view utf8);
void ReportLine(std::string_view line);
void SetTitle(std::string_view utf8);
// The name of the picture on the screen (UTF-8), for the page's list.
void ShowingPicture(std::string_view utf8);

}  // namespace orv::host::page
