#pragma once
// Where the 640x480 picture goes in a window: scaled by a whole number and centred, so that its
// pixels stay square and sharp; shrunk to fit, still 4:3, only when the window is smaller.

namespace orv::host {

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};

inline constexpr int kLargestDefaultScale = 2;

PictureRect FitPicture(int window_width, int window_height);

// The largest 4:3 picture that fits a window, centred: a whole multiple of the screen when the
// window is one (the default size), any size in between when the user resized it.
PictureRect FillPicture(int window_width, int window_height);

// The window's scale when none is asked for: the largest that fits the desktop, at most 2.
int DefaultScale(int desktop_width, int desktop_height);

}  // namespace orv::host
