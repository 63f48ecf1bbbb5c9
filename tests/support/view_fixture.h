#pragma once
// The front end's view on a machine of its own, in a fresh working directory, with pictures
// whose every pixel tells where it belongs.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "front/file_loop.h"
#include "front/image_view.h"
#include "front/settings.h"
#include "pi_writer/pi_writer.h"
#include "support/run_orv.h"
#include "support/scripted_host.h"

namespace orv::test {

// Changes with every 8-pixel byte and every line, so that a byte, a column or a line out of
// place shows.
inline u8 PatternColour(int x, int y) {
  return static_cast<u8>((x * 5 + (x >> 3) * 3 + y * 7 + (y >> 2)) & 15);
}

inline tools::PiPicture PatternPicture(int width, int height) {
  tools::PiPicture p = tools::FlatPicture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.At(x, y) = PatternColour(x, y);
  return p;
}

// A palette that a snapshot can be read back by: colour c has red c * 16, so a snapshot's red
// value divided by 16 is the colour number (at brightness 100).
inline std::array<u8, tools::kPiPaletteBytes> IndexPalette() {
  std::array<u8, tools::kPiPaletteBytes> palette{};
  for (int c = 0; c < tools::kPiColours; ++c) {
    palette[3 * c] = static_cast<u8>(c * 16);
    palette[3 * c + 1] = static_cast<u8>((15 - c) * 16);
    palette[3 * c + 2] = static_cast<u8>((c % 4) * 64);
  }
  return palette;
}
inline u8 ColourOfRed(u8 red) { return static_cast<u8>(red >> 4); }

inline tools::PiPicture CommentedPicture(int width, int height, u8 colour, std::string comment) {
  tools::PiPicture p = tools::FlatPicture(width, height, colour);
  p.comment = std::move(comment);
  return p;
}

// A small picture's file, told apart from others by its comment (which its title line shows).
inline std::string Picture(const std::string& comment) { return tools::EncodePi(CommentedPicture(16, 8, 3, comment)); }

// The colour number of every pixel the screen shows in mode 12h, read from the planes at the
// display start: what the image put there, whatever the palette.
inline std::vector<u8> ScreenColours(const platform::Vga& vga) {
  std::vector<u8> colours(static_cast<std::size_t>(platform::kScreenWidth) * platform::kScreenHeight);
  const u16 start = vga.StartAddress();
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    for (int x = 0; x < platform::kScreenWidth; ++x) {
      const u16 at = static_cast<u16>(start + platform::kBytesPerLine * y + x / 8);
      u8 colour = 0;
      for (int p = 0; p < 4; ++p) colour |= static_cast<u8>(((vga.Plane(p)[at] >> (7 - x % 8)) & 1) << p);
      colours[static_cast<std::size_t>(y) * platform::kScreenWidth + x] = colour;
    }
  }
  return colours;
}

// Every screen pixel that lies on the image shows that image pixel, for the display at this
// row and column (in 16-pixel units). Pixels off the image are not looked at.
inline void ExpectImageShown(const std::vector<u8>& screen, const tools::PiPicture& p, int x0, int y0, int row,
                             int column) {
  constexpr int kW = platform::kScreenWidth, kH = platform::kScreenHeight;
  ASSERT_EQ(screen.size(), static_cast<std::size_t>(kW) * kH);
  int wrong = 0;
  for (int sy = 0; sy < kH; ++sy) {
    for (int sx = 0; sx < kW; ++sx) {
      const int ix = 16 * column + sx - x0, iy = row + sy - y0;
      if (ix < 0 || iy < 0 || ix >= p.width || iy >= p.height) continue;
      const u8 shown = screen[static_cast<std::size_t>(sy) * kW + sx];
      if (shown != p.At(ix, iy) && ++wrong <= 3) {
        ADD_FAILURE() << "screen " << sx << "," << sy << " shows " << int{shown} << ", image pixel " << ix << ","
                      << iy << " is " << int{p.At(ix, iy)} << " (row " << row << ", column " << column << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// What the screen showed at each wait, besides what the scripted host keeps.
class ViewHost : public ScriptedHost {
 public:
  using ScriptedHost::ScriptedHost;
  void Wait(platform::Machine& pc) override {
    starts.push_back(pc.vga.StartAddress());
    colours.push_back(pc.vga.Mode() == platform::mode::kGraphics640x480 ? ScreenColours(pc.vga) : std::vector<u8>{});
    if (at_wait) at_wait(pc);
    ScriptedHost::Wait(pc);
  }
  std::function<void(platform::Machine&)> at_wait;  // before the key is typed
  std::vector<u16> starts;
  std::vector<std::vector<u8>> colours;
};

// A machine in graphics mode, its console captured, working in a directory of its own.
class ViewRun {
 public:
  explicit ViewRun(std::vector<u16> keys = {}, u16 paragraphs = platform::kDefaultWorkParagraphs)
      : previous_(std::filesystem::current_path()), pc(paragraphs), host(std::move(keys)) {
    std::filesystem::current_path(dir_.path());
    pc.SetHost(&host);
    CaptureConsole(pc, console);
    pc.SetVideoMode(platform::mode::kGraphics640x480);
    program.settings.WorkArea = pc.memory.Segment();
    program.settings.WorkParagraphs = pc.memory.Paragraphs();
  }
  ~ViewRun() { std::filesystem::current_path(previous_); }
  ViewRun(const ViewRun&) = delete;
  ViewRun& operator=(const ViewRun&) = delete;

  void Write(const std::string& name, const tools::PiPicture& picture) {
    const std::string bytes = tools::EncodePi(picture);
    ASSERT_FALSE(bytes.empty()) << tools::CheckPicture(picture);
    WriteFile(dir_.path() / name, bytes);
  }
  void WriteText(const std::string& name, const std::string& bytes) { WriteFile(dir_.path() / name, bytes); }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Views one path; the exit code when the program ended in it, else -1.
  int View(std::string_view path) {
    return RunToEnd([&] { front::ViewImage(program, path); });
  }
  int ViewAll(std::string_view pattern) {
    program.settings.Patterns = {{std::string(pattern)}};
    return RunToEnd([&] { front::ViewFiles(program); });
  }

 private:
  TempDir dir_;
  std::filesystem::path previous_;

 public:
  platform::Machine pc;
  ViewHost host;
  std::string console;
  front::Program program{pc, {}, {}, {}};
};

// Key codes of typed characters.
inline std::vector<u16> Typed(std::string_view text) {
  std::vector<u16> keys;
  for (char c : text) keys.push_back(host::KeyForCharacter(static_cast<u8>(c)));
  return keys;
}

inline std::vector<u16> Join(std::vector<u16> a, const std::vector<u16>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace orv::test
