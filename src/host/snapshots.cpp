/*
 * Renders the emulated screen to three bytes per pixel and writes it as a PNG, either numbered in
 * a directory or from a buffer kept until it is needed.
 */
#include "host/snapshots.h"

#include <cstdio>
#include <filesystem>

#include "host/png_file.h"

namespace orv::host {
namespace {

constexpr int kScreenBytes = platform::kScreenWidth * platform::kScreenHeight * 3;

std::string NumberedName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d.png", n);
  return name;
}

std::optional<std::string> WriteScreen(const std::string& path, const u8* rgb) {
  return WritePng(path, rgb, platform::kScreenWidth, platform::kScreenHeight);
}

}  // namespace

std::string SnapshotSeries::Prepare() const {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  // The creation's own error is not consulted: what counts is that a directory is there now.
  if (std::filesystem::is_directory(directory_, ec)) return {};
  return "cannot create the snapshot directory " + directory_;
}

std::optional<std::string> SnapshotSeries::Write(const platform::Machine& pc) {
  const std::vector<u8> rgb = pc.vga.Render();
  // The number goes up before the write, so the first file is 0001.png and a failed write still
  // uses up its number.
  return WriteScreen((std::filesystem::path(directory_) / NumberedName(++written_)).string(), rgb.data());
}

void FinalSnapshot::Keep(const platform::Machine& pc) {
  kept_.resize(kScreenBytes);
  pc.vga.Render(kept_.data());
}

std::optional<std::string> FinalSnapshot::Write(const platform::Machine& pc) {
  if (kept_.empty()) Keep(pc);
  return WriteScreen(path_, kept_.data());
}

}  // namespace orv::host
