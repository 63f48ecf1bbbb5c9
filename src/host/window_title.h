#pragma once
// The window's title: the program, and the file being shown as the file loop's title names it.
#include <string>
#include <string_view>

namespace orv::host {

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
