// The program entry on arbitrary DOS parameters. The input's first byte separates the
// parameters in the rest. The run happens in an empty folder, so a pattern without a directory
// matches nothing: the program ends in the usage text or in a file loop over no file.
#include <unistd.h>

#include "front/settings.h"
#include "fuzz_support.h"

namespace {

using namespace orv;

std::vector<std::string> SplitOn(u8 separator, const u8* data, std::size_t size) {
  std::vector<std::string> parameters(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == separator) parameters.emplace_back();
    else parameters.back().push_back(static_cast<char>(data[i]));
  }
  if (size == 0) parameters.clear();
  return parameters;
}

bool FolderIsEmpty(const std::string& dir) {
  return std::filesystem::is_empty(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string empty = [] {
    const std::string dir = fuzz::ScratchDir() + "/empty";
    std::filesystem::create_directories(dir);
    if (chdir(dir.c_str()) != 0) fuzz::Fail("cannot enter the empty folder");
    return dir;
  }();
  fuzz::InputReader in(data, size);
  const u8 separator = in.Byte();

  platform::Machine pc(platform::kMinimumWorkParagraphs);
  fuzz::KeyHost host(std::vector<u16>(4, platform::key::kSpace));
  pc.SetHost(&host);
  std::string sent;
  fuzz::CollectMirror(pc, platform::MirrorEncoding::kUtf8, sent);
  pc.SetParameters(SplitOn(separator, in.Rest(), in.RestSize()));
  const u8 mode_at_start = pc.vga.Mode();

  const int exit_code = fuzz::RunToEnd([&] { front::ProgramEntry(pc); });
  // The usage text and the end of the file loop both end the program with 0.
  ORV_FUZZ_CHECK(exit_code == -1 || exit_code == 0);
  if (exit_code == -1) ORV_FUZZ_CHECK(pc.vga.Mode() == mode_at_start);
  ORV_FUZZ_CHECK(pc.dos.OpenHandles() == 0);
  fuzz::CheckMirror(pc, platform::MirrorEncoding::kUtf8, sent);
  ORV_FUZZ_CHECK(FolderIsEmpty(empty));
  return 0;
}
