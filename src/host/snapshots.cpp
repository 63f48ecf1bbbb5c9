/*
 * Renders the machine's screen to RGB and hands it to the writer given at construction; the series
 * renders at each write, the final snapshot from a buffer that each Keep overwrites.
 */
#include "host/snapshots.h"

#include <cstdio>
#include <filesystem>

namespace orv::host {
namespace {

constexpr int kScreenBytes = platform::kScreenWidth * platform::kScreenHeight * 3;

std::string NumberedName(int n) {
  char name[16];
  // Four digits at least: 7 gives 0007.png, 12345 gives 12345.png.
  std::snprintf(name, sizeof name, "%04d.png", n);
  return name;
}

}  // namespace

std::string SnapshotSeries::Prepare() const {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  // The directory's presence decides, not the error from creating it.
  if (std::filesystem::is_directory(directory_, ec)) return {};
  return "cannot create the snapshot directory " + directory_;
}

std::optional<std::string> SnapshotSeries::Write(const platform::Machine& pc) {
  const std::vector<u8> rgb = pc.vga.Render();
  // The number is used up before writing, so a failed write leaves a gap.
  const std::string path = (std::filesystem::path(directory_) / NumberedName(++written_)).string();
  return write_(path, rgb.data(), platform::kScreenWidth, platform::kScreenHeight);
}

void FinalSnapshot::Keep(const platform::Machine& pc) {
  kept_.resize(kScreenBytes);
  pc.vga.Render(kept_.data());
}

std::optional<std::string> FinalSnapshot::Write(const platform::Machine& pc) {
  if (kept_.empty()) Keep(pc);
  return write_(path_, kept_.data(), platform::kScreenWidth, platform::kScreenHeight);
}

}  // namespace orv::host
