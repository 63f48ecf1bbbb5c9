// make_samples OUTDIR [PNGDIR]: writes the bundled sample pictures and their documents into
// OUTDIR (the repository keeps them in samples/), and a PNG of each into PNGDIR for a look.
#include <cstdio>
#include <fstream>
#include <string>

#include "make_samples/sample.h"
#include "pi_writer/pi_writer.h"
#include "platform/sjis.h"

namespace orv::tools {
namespace {

// Longer lines take two rows of the document pages.
constexpr std::size_t kMaxDocumentLine = 78;

// Binary mode keeps the line ends as given. A failed open needs no test of its own, since it
// leaves the stream in a failed state that the result reports.
bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The fixed false lets callers report and give up in one expression, as in "ok || Fail(...)".
bool Fail(const std::string& message) {
  std::fprintf(stderr, "make_samples: %s\n", message.c_str());
  return false;
}

bool WriteDocument(const std::string& path, const Sample& sample) {
  std::string text;
  for (const std::string& line : sample.document) {
    const auto sjis = platform::sjis::FromUtf8(line);
    if (!sjis) return Fail(sample.name + ".doc: no Shift-JIS for: " + line);
    // The limit counts bytes after conversion: a kanji takes two, so 39 of them fill a line.
    if (sjis->size() > kMaxDocumentLine) return Fail(sample.name + ".doc: line too long: " + line);
    text += *sjis + "\r\n";
  }
  return WriteBytes(path, text) || Fail(path + ": cannot write");
}

// Takes the sample by value because the comment is replaced by its Shift-JIS form. A later failure
// leaves the files already written in place.
bool WriteSample(const std::string& dir, const std::string& png_dir, Sample sample) {
  const auto comment = platform::sjis::FromUtf8(sample.picture.comment);
  if (!comment) return Fail(sample.name + ": no Shift-JIS for the comment");
  sample.picture.comment = *comment;
  const std::string file = EncodePi(sample.picture);
  // An empty result means the picture was refused; CheckPicture then supplies the reason.
  if (file.empty()) return Fail(sample.name + ": " + CheckPicture(sample.picture));
  if (!WriteBytes(dir + "/" + sample.name + ".pi", file)) return Fail(sample.name + ".pi: cannot write");
  std::printf("%-12s %4dx%-4d %7zu bytes\n", (sample.name + ".pi").c_str(), sample.picture.width,
              sample.picture.height, file.size());
  if (!sample.document.empty() && !WriteDocument(dir + "/" + sample.name + ".doc", sample)) return false;
  if (png_dir.empty()) return true;
  // An empty string means success here, the reverse of the boolean helpers above.
  const std::string error = WriteIndexedPng(png_dir + "/" + sample.name + ".png", sample.picture);
  return error.empty() || Fail(error);
}

}  // namespace
}  // namespace orv::tools

int main(int argc, char** argv) {
  using namespace orv::tools;
  if (argc < 2 || argc > 3) {
    std::fputs("usage: make_samples OUTDIR [PNGDIR]\n", stderr);
    return 2;
  }
  const std::string dir = argv[1], png_dir = argc == 3 ? argv[2] : "";
  bool ok = true;
  // WriteSample stands left of && so that it still runs after an earlier failure; one bad sample
  // does not stop the rest, but the exit code becomes 1.
  for (auto make : {Aisatsu, Aurora, Deepsea, Sakura, Seigaiha, Valley}) ok = WriteSample(dir, png_dir, make()) && ok;
  return ok ? 0 : 1;
}
