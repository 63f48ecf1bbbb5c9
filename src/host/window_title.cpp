/*
 * Makes the window's titles as UTF-8 text for the different states of a run. Names and typed text
 * from the emulated side are Shift-JIS and are converted before Printable sees them. For a
 * picture, ShownPictureTitle gathers the facts from the machine and PictureWindowTitle puts them
 * into words.
 */
#include "host/window_title.h"

#include "host/standard_streams.h"
#include "platform/file_layer.h"
#include "platform/sjis.h"

namespace orv::host {

std::string WindowTitle(std::string_view sjis_heading) {
  constexpr std::string_view kProgram = "Orvale";
  if (sjis_heading.empty()) return std::string(kProgram);
  return std::string(kProgram) + " - " + Printable(platform::sjis::ToUtf8(sjis_heading));
}

// Each known part brings its own separator, so missing ones leave no gap: a.pi, 2 of 5, 640 by 480
// gives "a.pi — 2/5 — 640×480 — Orvale", and no facts at all give "Orvale".
std::string PictureWindowTitle(const PictureTitleFacts& facts) {
  constexpr std::string_view kSeparator = " \u2014 ";  // an em dash
  constexpr std::string_view kTimes = "\u00D7";
  std::string title;
  auto part = [&](const std::string& text) { title += text + std::string(kSeparator); };
  if (!facts.name.empty()) part(Printable(facts.name));
  if (facts.brought_back) part("previous");
  else if (facts.place > 0 && facts.place <= facts.count) part(std::to_string(facts.place) + "/" + std::to_string(facts.count));
  if (facts.width > 0 && facts.height > 0) part(std::to_string(facts.width) + std::string(kTimes) + std::to_string(facts.height));
  return title + "Orvale";
}

PictureTitleFacts ShownPictureTitle(const platform::Machine& pc, std::size_t count) {
  const platform::Machine::PictureOnScreen& shown = pc.ShownPictureFacts();
  PictureTitleFacts facts{.place = shown.turn, .count = count, .brought_back = shown.brought_back,
                          .width = shown.width, .height = shown.height};
  // Without a path the name stays empty, and the title leaves it out.
  if (shown.path.empty()) return facts;
  // The file's own name, as the user knows it: an alias is the program's, not theirs.
  if (const std::optional<std::string> host_path = pc.dos.HostPath(shown.path))
    facts.name = host_path->substr(host_path->rfind('/') + 1);
  else
    facts.name = platform::sjis::ToUtf8(PictureTitle(shown.path));
  return facts;
}

std::string CopyQuestionTitle(std::string_view sjis_typed) {
  return "Copy to: " + Printable(platform::sjis::ToUtf8(sjis_typed)) + " \u2014 Enter ends the answer \u2014 Orvale";
}

std::string PictureTitle(std::string_view dos_path) {
  // Drops as many leading characters as the folder part has, which leaves the file name, still in
  // the path's own encoding.
  return std::string(dos_path.substr(platform::SplitPath(dos_path).dir.size()));
}

}  // namespace orv::host
