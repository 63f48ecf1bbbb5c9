/*
 * Derives the view's travel limits from the position and size in the work area, wrapping to 16
 * bits before clamping at zero.
 */
#include "front/scroll_window.h"

namespace orv::front {
namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

constexpr int kColumnPixels = 16;

// 40000 wraps to -25536, which NotBelowZero then turns into a limit of 0.
i16 Wrap16(int value) { return static_cast<i16>(static_cast<u16>(value)); }
i16 NotBelowZero(i16 value) { return value < 0 ? i16{0} : value; }

}  // namespace

ScrollWindow ReadScrollWindow(const pi::WorkArea& wa) {
  ScrollWindow w;
  w.ImageX = wa.SignedWord(pi::param::kImageX);
  w.ImageY = wa.SignedWord(pi::param::kImageY);
  w.ImageWidth = wa.SignedWord(pi::param::kImageWidth);
  w.ImageHeight = wa.SignedWord(pi::param::kImageHeight);
  w.ScrollLimitY = NotBelowZero(Wrap16(w.ImageHeight + w.ImageY - kScreenHeight));
  // Partial columns are dropped: 40 pixels beyond the screen give 2, and 15 give 0.
  w.ScrollLimitX = NotBelowZero(static_cast<i16>(Wrap16(w.ImageWidth + w.ImageX - kScreenWidth) / kColumnPixels));
  w.sideways = (wa.Byte(pi::param::kLoadStatus) & pi::load_status::kPlaneCopy) &&
               !(wa.Word(pi::param::kLoadFlags) & pi::load_flag::kDirectToVideo);
  return w;
}

}  // namespace orv::front
