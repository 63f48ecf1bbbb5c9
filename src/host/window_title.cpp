#include "host/window_title.h"

#include "host/terminal_sink.h"
#include "platform/file_layer.h"
#include "platform/sjis.h"

namespace orv::host {

std::string WindowTitle(std::string_view sjis_heading) {
  constexpr std::string_view kProgram = "Orvale";
  if (sjis_heading.empty()) return std::string(kProgram);
  return std::string(kProgram) + " - " + Printable(platform::sjis::ToUtf8(sjis_heading));
}

std::string CopyQuestionTitle(std::string_view sjis_typed) {
  return "Copy to: " + Printable(platform::sjis::ToUtf8(sjis_typed)) + " - Enter ends the answer - Orvale";
}

std::string PictureTitle(std::string_view dos_path) {
  return std::string(dos_path.substr(platform::SplitPath(dos_path).dir.size()));
}

}  // namespace orv::host
