#pragma once
// The window's module and the one function the program asks it for.
#include "host/display.h"

namespace orv::host {

// What the module exports: a new window (SDL2) that opens when Open is called.
using MakeWindowFunction = Display* (*)(const WindowOptions* options);
inline constexpr const char* kMakeWindowSymbol = "orv_make_window";

// The window of this run: the module is opened at its first Open, and a module that is not
// there or does not load makes that Open fail with the reason on standard error.
std::unique_ptr<Display> MakeWindow(const WindowOptions& options);

}  // namespace orv::host
