#pragma once
// The web page as a host: the emulated screen on the page's canvas, keys from its keyboard events
// and its text field, every wait handed over to the browser. Only this header is seen by the rest
// of the host; the page's side (emscripten, the page's script) stays in web/.
#include <memory>

#include "host/display.h"

namespace orv::host {

#ifdef ORV_HAVE_PAGE
// The page's display for one run.
std::unique_ptr<Display> MakePage();
#endif

}  // namespace orv::host
