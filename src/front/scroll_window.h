#pragma once
// How far the view can move over the image that was just loaded.
#include "pi/work_area.h"

namespace orv::front {

// From the ParamBlock after a successful load; all signed 16-bit, as the view computes them.
struct ScrollWindow {
  i16 ImageX = 0;
  i16 ImageY = 0;
  i16 ImageWidth = 0;
  i16 ImageHeight = 0;
  i16 ScrollLimitX = 0;  // in 16-pixel columns
  i16 ScrollLimitY = 0;  // in video-memory lines
  // The load kept a PlaneCopy, so columns that come into view can be drawn from it. Without one
  // the view does not move sideways.
  bool sideways = false;
};

ScrollWindow ReadScrollWindow(const pi::WorkArea& wa);

}  // namespace orv::front
