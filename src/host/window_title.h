#pragma once
// The window's title: the program, and the file being shown as the file loop's title names it.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace orv::host {

// What a picture's title bar says of it.
struct PictureTitleFacts {
  std::string name;           // the host's name of its file (UTF-8), never a DOS alias
  std::size_t place = 0;      // its place among the pictures the run was given; 0: unknown
  std::size_t count = 0;      // how many those are
  bool brought_back = false;  // shown again by 'B': "previous" in place of N/M
  int width = 0, height = 0;  // 0: not known yet (the load has not read them)
};

// "NAME — N/M — W×H — Orvale", as image viewers name what they show; a part that is not known
// is left out, and nothing in it is a control character.
std::string PictureWindowTitle(const PictureTitleFacts& facts);

// The facts of the picture on the machine's screen, the run having been given `count`.
PictureTitleFacts ShownPictureTitle(const platform::Machine& pc, std::size_t count);

// "Orvale", or "Orvale - NAME" for the console's heading (Shift-JIS), with nothing in it that a
// title bar would take for a control character.
std::string WindowTitle(std::string_view sjis_heading);

// While the copy question is open (it may be off the screen beside a wide picture): "Copy to: "
// and what has been typed (Shift-JIS), and how the answer ends.
std::string CopyQuestionTitle(std::string_view sjis_typed);

// The name part of the DOS path of the picture shown (after its last '\', '/' or ':'), as the
// file loop's title line names it.
std::string PictureTitle(std::string_view dos_path);

}  // namespace orv::host
