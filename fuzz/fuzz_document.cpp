// The document viewer on arbitrary document bytes. The input's first byte chooses the terminal
// mirror's encoding, whether the file services fail a read part way (at a place the second byte
// gives) and whether the screen is drawn at the first wait; the rest is the document. A key is
// typed at every wait.
#include "docs/document_viewer.h"
#include "fuzz_support.h"

namespace {

using namespace orv;

constexpr u8 kSjisMirror = 0x01;
constexpr u8 kReadFault = 0x02;
constexpr u8 kDrawScreen = 0x04;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader in(data, size);
  const u8 choice = in.Byte();
  const u8 fault_at = in.Byte();
  const std::string path = fuzz::ScratchDir() + "/IMAGE.DOC";
  fuzz::WriteWholeFile(path, in.Rest(), in.RestSize());

  platform::Machine pc(platform::kMinimumWorkParagraphs);
  // One key for every wait the longest document of this size can have, and a few more.
  // The text screen can be drawn at the first wait, whatever the document put in its cells.
  fuzz::KeyHost host(std::vector<u16>(in.RestSize() / 2 + 4, platform::key::kSpace), choice & kDrawScreen ? 1 : 0);
  pc.SetHost(&host);
  const auto encoding = choice & kSjisMirror ? platform::MirrorEncoding::kSjis : platform::MirrorEncoding::kUtf8;
  std::string sent;
  fuzz::CollectMirror(pc, encoding, sent);
  if (choice & kReadFault)
    pc.dos.Inject({platform::InjectedFault::Operation::kRead, "IMAGE.DOC", static_cast<u32>(fault_at) * 7});
  pc.SetVideoMode(platform::mode::kGraphics640x480);

  // The name as the view builds it, in another case than the file's: the services find it.
  const std::string name = fuzz::ScratchDir() + "/image.doc";
  const int exit_code = fuzz::RunToEnd([&] { docs::ShowDocument(pc, name); });
  if (exit_code < 0) {
    ORV_FUZZ_CHECK(pc.vga.Mode() == platform::mode::kGraphics640x480);
    ORV_FUZZ_CHECK(pc.dos.OpenHandles() == 0);
  }
  fuzz::CheckMirror(pc, encoding, sent);
  ORV_FUZZ_CHECK(fuzz::ReadWholeFile(path) == std::string_view(reinterpret_cast<const char*>(in.Rest()), in.RestSize()));
  return 0;
}
