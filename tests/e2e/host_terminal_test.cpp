// The terminal host as users meet it: in a tmux pane (block characters, keys, the terminal given
// back however the run ends) and on a pseudo-terminal whose picture protocol bytes are decoded
// back to pixels (sixel with libsixel, kitty and iTerm2 through base64 and PNG).
#ifdef ORV_HAVE_TERMINAL
#include <fcntl.h>
#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sixel.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "pi_writer/pi_writer.h"
#include "support/orv_process.h"
#include "support/png_read.h"
#include "support/run_orv.h"
#include "support/usage_text.h"
#include "support/virtual_display.h"
#include "host/png_file.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Rgb = std::array<u8, 3>;

constexpr int kScreenWidth = 640, kScreenHeight = 480;
const char* const kTmux = "/usr/bin/tmux";
// A run ends within a second of its terminal going away; the rest of this is a margin for a
// loaded machine.
constexpr auto kEndAfterHangUp = 3s;

// ---- fixtures ------------------------------------------------------------------------------

// Sixteen colours far apart, so that a colour seen in the terminal names one of them.
constexpr std::array<u8, 48> kPalette = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xAA,
    0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF,
    0x55, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF,
};

// Blocks of the 16 colours, `block_width` x `block_height` pixels each.
tools::PiPicture Blocks(int width, int height, int block_width, int block_height) {
  tools::PiPicture p;
  p.width = width;
  p.height = height;
  p.palette = kPalette;
  p.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.At(x, y) = static_cast<u8>((x / block_width + 5 * (y / block_height)) % 16);
  return p;
}

void WritePi(const fs::path& path, const tools::PiPicture& picture) {
  const std::string bytes = tools::EncodePi(picture);
  ASSERT_FALSE(bytes.empty()) << tools::CheckPicture(picture);
  WriteFile(path, bytes);
}

std::optional<Image> Snapshot(const fs::path& path) {
  std::optional<Image> image;
  Eventually([&] { return (image = ReadPng(path)).has_value(); }, 5s);
  return image;
}

// Bytes for a failure's message, controls shown as \xNN.
std::string Shown(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const u8 b = static_cast<u8>(c);
    if (b >= 0x20 && b < 0x7F) shown.push_back(c);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    }
  }
  return shown;
}

// ---- tmux ----------------------------------------------------------------------------------

// The colours of xterm's 256-colour palette.
Rgb Xterm256(int n) {
  static constexpr std::array<Rgb, 16> kBasic = {{{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                                  {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                                  {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                                  {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};
  if (n < 16) return kBasic[n];
  if (n >= 232) {
    const u8 grey = static_cast<u8>(8 + 10 * (n - 232));
    return {grey, grey, grey};
  }
  static constexpr u8 kLevels[] = {0, 95, 135, 175, 215, 255};
  n -= 16;
  return {kLevels[n / 36], kLevels[n / 6 % 6], kLevels[n % 6]};
}

struct Cell {
  std::string text = " ";
  std::optional<Rgb> fg, bg;  // nothing: the terminal's default
  bool reverse = false;
};

// The screen of `capture-pane -e -p -N`: rows of cells with the colours its SGR sequences give.
std::vector<std::vector<Cell>> ParseCapture(std::string_view capture) {
  std::vector<std::vector<Cell>> rows(1);
  Cell pen;
  for (std::size_t i = 0; i < capture.size();) {
    const char c = capture[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      const std::size_t end = capture.find('m', i);
      std::vector<int> n;
      std::string_view params = capture.substr(i + 2, end - i - 2);
      while (!params.empty() || n.empty()) {
        const std::size_t semi = params.find(';');
        n.push_back(std::atoi(std::string(params.substr(0, semi)).c_str()));
        if (semi == std::string_view::npos) break;
        params.remove_prefix(semi + 1);
      }
      for (std::size_t k = 0; k < n.size(); ++k) {
        std::optional<Rgb>* target = n[k] == 38 ? &pen.fg : n[k] == 48 ? &pen.bg : nullptr;
        if (target && k + 2 < n.size() && n[k + 1] == 5) {
          *target = Xterm256(n[k + 2]);
          k += 2;
        } else if (target && k + 4 < n.size() && n[k + 1] == 2) {
          *target = Rgb{static_cast<u8>(n[k + 2]), static_cast<u8>(n[k + 3]), static_cast<u8>(n[k + 4])};
          k += 4;
        } else if ((n[k] >= 30 && n[k] <= 37) || (n[k] >= 90 && n[k] <= 97)) {  // tmux's form of colours 0-15
          pen.fg = Xterm256(n[k] >= 90 ? n[k] - 90 + 8 : n[k] - 30);
        } else if ((n[k] >= 40 && n[k] <= 47) || (n[k] >= 100 && n[k] <= 107)) {
          pen.bg = Xterm256(n[k] >= 100 ? n[k] - 100 + 8 : n[k] - 40);
        } else if (n[k] == 7 || n[k] == 27) {
          pen.reverse = n[k] == 7;
        } else if (n[k] == 0) {
          pen = Cell();
        } else if (n[k] == 39) {
          pen.fg.reset();
        } else if (n[k] == 49) {
          pen.bg.reset();
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t length = 1;
    const u8 lead = static_cast<u8>(c);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    Cell cell = pen;
    cell.text = std::string(capture.substr(i, length));
    if (cell.reverse) std::swap(cell.fg, cell.bg);
    rows.back().push_back(cell);
    i += length;
  }
  return rows;
}

// A tmux server of its own, with one pane of a known size running `command` through sh.
class TmuxPane {
 public:
  TmuxPane(int columns, int rows, const std::string& command)
      : socket_("orv-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    started_ = StartServer({kTmux, "-L", socket_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns),
                            "-y", std::to_string(rows), command});
  }
  // The server goes, and with it the pane's terminal: whatever ran in the pane must end with
  // it. What has not ended 3 seconds later is killed, and the test fails.
  ~TmuxPane() {
    const std::string pane = Tmux({"display-message", "-p", "#{pane_pid}"}).out;
    const pid_t shell = std::atoi(pane.c_str());
    std::vector<pid_t> ran = shell > 0 ? Descendants(shell) : std::vector<pid_t>{};
    if (shell > 0) ran.push_back(shell);
    std::string socket = Tmux({"display-message", "-p", "#{socket_path}"}).out;
    if (socket.ends_with('\n')) socket.pop_back();
    Tmux({"kill-server"});
    // The server leaves its socket behind.
    if (!socket.empty()) unlink(socket.c_str());
    for (const pid_t p : ran) {
      if (EndsWithin(p, kEndAfterHangUp)) continue;
      ADD_FAILURE() << "process " << p << " of the pane was still running 3 s after its terminal went (killed now)";
      kill(p, SIGKILL);
    }
  }
  bool Started() const { return started_; }

  // With the colours, and with the spaces at the ends of rows, which show a colour too.
  std::string Capture() { return Tmux({"capture-pane", "-p", "-e", "-N"}).out; }
  // The characters only, as a user selects and copies them.
  std::string PlainCapture() { return Tmux({"capture-pane", "-p"}).out; }
  void SendKeys(const std::string& keys) { Tmux({"send-keys", keys}); }
  // Text as a paste gives it: every character at once.
  void SendText(const std::string& text) { Tmux({"send-keys", "-l", text}); }
  // Text pasted as tmux pastes it: marked as a paste (bracketed) when the program asked for that.
  void Paste(const std::string& text) {
    Tmux({"set-buffer", "--", text});
    Tmux({"paste-buffer", "-p", "-d"});
  }
  void Resize(int columns, int rows) { Tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)}); }
  // The program in the pane: the pane's process or one below it whose name is orv; 0 while
  // there is none.
  pid_t Program() {
    const pid_t shell = std::atoi(Tmux({"display-message", "-p", "#{pane_pid}"}).out.c_str());
    if (shell <= 0) return 0;
    std::vector<pid_t> candidates = Descendants(shell);
    candidates.insert(candidates.begin(), shell);
    for (const pid_t p : candidates)
      if (ReadFile("/proc/" + std::to_string(p) + "/comm") == "orv\n") return p;
    return 0;
  }
  // The program that the pane's shell runs.
  pid_t ChildOfShell() {
    const std::string pane = Tmux({"display-message", "-p", "#{pane_pid}"}).out;
    const int shell = std::atoi(pane.c_str());
    const std::string children =
        ReadFile("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    return std::atoi(children.c_str());
  }

  // The capture once it has stopped changing and shows something.
  std::string SettledCapture(const std::string& unlike = {}) {
    std::string last;
    Eventually([&] {
      const std::string now = Capture();
      const bool settled = now == last && now != unlike && now.find("\x1b[") != std::string::npos;
      last = now;
      return settled;
    });
    return last;
  }

 private:
  // The server that new-session starts keeps the standard output it was given: it gets
  // /dev/null, so that nothing waits for it to close.
  static bool StartServer(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
      }
      std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  RunResult Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-L", socket_});
    return RunProgram(kTmux, args, {.timeout_seconds = 10});
  }

  static inline int count_ = 0;
  std::string socket_;
  bool started_ = false;
};

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The pane's command: the settings before, the run, its status and the settings after.
std::string PaneCommand(const fs::path& dir, const std::string& orv_arguments) {
  const std::string d = Quoted(dir);
  return "cd " + d + " && stty -g > before && env -u COLORTERM -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color " +
         OrvBinary() + " " + orv_arguments + "; echo $? > status; stty -g > after; stty -a > after-a; sleep 60";
}

// The colours the screen shows.
std::vector<Rgb> Colours(const Image& image) {
  std::set<Rgb> seen;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) seen.insert(image.At(x, y));
  return {seen.begin(), seen.end()};
}

Rgb Nearest(const std::vector<Rgb>& colours, const Rgb& c) {
  auto distance = [&](const Rgb& a) {
    int d = 0;
    for (int i = 0; i < 3; ++i) d += (a[i] - c[i]) * (a[i] - c[i]);
    return d;
  };
  return *std::min_element(colours.begin(), colours.end(), [&](const Rgb& a, const Rgb& b) { return distance(a) < distance(b); });
}

// The colour of the screen's pixels under a cell, when they all have one.
std::optional<Rgb> UniformColour(const Image& screen, int x0, int y0, int x1, int y1) {
  x0 = std::max(0, x0 - 1), y0 = std::max(0, y0 - 1);
  x1 = std::min(screen.width, x1 + 1), y1 = std::min(screen.height, y1 + 1);
  const Rgb first = screen.At(x0, y0);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (screen.At(x, y) != first) return std::nullopt;
  return first;
}

// Samples a grid of the picture's cells: where the screen under a cell has one colour, every
// colour the cell shows is, of the screen's colours, nearest that one. Gives the cells checked.
int ExpectCellsShowTheScreen(const std::string& capture, const Image& screen, int columns, int rows) {
  const auto cells = ParseCapture(capture);
  // The picture's cells: those with a colour.
  int left = columns, right = -1, top = rows, bottom = -1;
  for (int r = 0; r < static_cast<int>(cells.size()); ++r)
    for (int c = 0; c < static_cast<int>(cells[r].size()); ++c)
      if (cells[r][c].bg || cells[r][c].fg) {
        left = std::min(left, c), right = std::max(right, c);
        top = std::min(top, r), bottom = std::max(bottom, r);
      }
  const int width = right - left + 1, height = bottom - top + 1;
  EXPECT_GT(width, columns / 2);
  EXPECT_EQ(height, rows - 1) << "the picture's height fills the pane above its status line";
  const std::vector<Rgb> palette = Colours(screen);
  int checked = 0;
  for (int r = top; r <= bottom; r += 3) {
    for (int c = left; c <= right; c += 5) {
      const int x0 = (c - left) * kScreenWidth / width, x1 = (c - left + 1) * kScreenWidth / width;
      const int y0 = (r - top) * kScreenHeight / height, y1 = (r - top + 1) * kScreenHeight / height;
      const std::optional<Rgb> expected = UniformColour(screen, x0, y0, x1, y1);
      if (!expected || c >= static_cast<int>(cells[r].size())) continue;
      const Cell& cell = cells[r][c];
      std::vector<Rgb> shown;
      if (cell.text != "\xE2\x96\x88") shown.push_back(cell.bg.value_or(Rgb{1, 2, 3}));  // not a full block
      if (cell.text != " ") shown.push_back(cell.fg.value_or(Rgb{1, 2, 3}));
      for (const Rgb& s : shown)
        EXPECT_EQ(Nearest(palette, s), *expected) << "cell row " << r << " column " << c << " '" << cell.text << "'";
      ++checked;
    }
  }
  return checked;
}

constexpr int kPaneColumns = 120, kPaneRows = 40;

class TerminalInTmux : public ::testing::Test {
 protected:
  // The program on this picture in a pane of its own, a snapshot at every wait.
  TmuxPane& Start(const tools::PiPicture& picture, int columns = kPaneColumns, int rows = kPaneRows) {
    WritePi(dir_ / "p.pi", picture);
    pane_.emplace(columns, rows, PaneCommand(dir_.path(), "--line-rate=0 --snapshots=snaps /k p.pi"));
    EXPECT_TRUE(pane_->Started());
    return *pane_;
  }
  // The screen at the n-th wait.
  std::optional<Image> Shown(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", n);
    return Snapshot(dir_ / "snaps" / name);
  }

  // With the answer (a folder of many p's) on the screen: Enter copies p.pi there, q ends the run.
  void ExpectCopiedInto(TmuxPane& pane, const std::string& folder) {
    std::string row;
    ASSERT_TRUE(Eventually([&] { return (row = pane.PlainCapture()).find(std::string(60, 'p')) != std::string::npos; })) << row;
    pane.SendKeys("Enter");
    EXPECT_TRUE(Eventually([&] { return fs::exists(dir_ / folder / "p.pi"); }));
    pane.SendKeys("q");
    EXPECT_TRUE(Eventually([&] { return ReadFile(dir_ / "status") == "0\n"; }));
    EXPECT_EQ(ReadFile(dir_ / folder / "p.pi"), ReadFile(dir_ / "p.pi"));
  }

  TempDir dir_;
  std::optional<TmuxPane> pane_;
};

TEST_F(TerminalInTmux, ShowsTheScreensColoursAsBlockCharacters) {
  TmuxPane& pane = Start(Blocks(640, 480, 80, 96));
  const std::string capture = pane.SettledCapture();
  const std::optional<Image> screen = Shown(1);
  ASSERT_TRUE(screen);
  EXPECT_GT(ExpectCellsShowTheScreen(capture, *screen, kPaneColumns, kPaneRows), 150);
  pane.SendKeys("q");
  EXPECT_TRUE(Eventually([&] { return ReadFile(dir_ / "status") == "0\n"; }));
}

TEST_F(TerminalInTmux, LeftOnAWideSampleChangesThePictureAsTheSnapshotSays) {
  TmuxPane& pane = Start(Blocks(1280, 480, 32, 120));
  const std::string at_right_edge = pane.SettledCapture();
  pane.SendKeys("Left");
  const std::string moved = pane.SettledCapture(at_right_edge);
  ASSERT_NE(moved, at_right_edge);
  const std::optional<Image> first = Shown(1), second = Shown(2);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->rgb, second->rgb);
  EXPECT_GT(ExpectCellsShowTheScreen(at_right_edge, *first, kPaneColumns, kPaneRows), 100);
  EXPECT_GT(ExpectCellsShowTheScreen(moved, *second, kPaneColumns, kPaneRows), 100);
}

TEST_F(TerminalInTmux, AResizedPaneGetsThePictureDrawnAnewToItsSize) {
  TmuxPane& pane = Start(Blocks(640, 480, 80, 96));
  const std::string before = pane.SettledCapture();
  pane.Resize(80, 24);
  const std::string after = pane.SettledCapture(before);
  const std::optional<Image> screen = Shown(1);
  ASSERT_TRUE(screen);
  EXPECT_GT(ExpectCellsShowTheScreen(after, *screen, 80, 24), 50);
}

TEST_F(TerminalInTmux, ARunTimeErrorIsShownOnceTheTerminalIsGivenBack) {
  TmuxPane& pane = Start(Blocks(640, 480, 80, 96));
  pane.SettledCapture();
  pane.SendKeys("C");
  pane.SendKeys("nope\\nowhere");
  pane.SendKeys("Enter");
  ASSERT_TRUE(Eventually([&] { return ReadFile(dir_ / "status") == "3\n"; }));
  const std::string shown = pane.Capture();
  EXPECT_NE(shown.find("Runtime error 003 at "), std::string::npos) << shown;
  EXPECT_EQ(ReadFile(dir_ / "after"), ReadFile(dir_ / "before"));
}

// A document page is text: the pane holds its lines as characters, whatever draws pictures.
TEST_F(TerminalInTmux, ADocumentPageIsTerminalText) {
  const std::vector<std::string> lines = {"The first line of the document", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xA1\x8C and ASCII after it",
                                          "ｶﾀｶﾅ half-width"};
  // The same lines in Shift-JIS, as a document holds them.
  WriteFile(dir_ / "p.doc", std::string("The first line of the document\r\n") + "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x8D\x73 and ASCII after it\r\n" +
                                "\xB6\xC0\xB6\xC5 half-width\r\n");
  TmuxPane& pane = Start(Blocks(640, 480, 80, 96));
  const std::string picture = pane.SettledCapture();
  pane.SendKeys("D");
  std::string text;
  ASSERT_TRUE(Eventually([&] {
    text = pane.PlainCapture();
    return text.find(lines.back()) != std::string::npos;
  })) << text;
  for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  pane.SendKeys("q");
  EXPECT_TRUE(Eventually([&] { return ReadFile(dir_ / "status") == "0\n"; }));
}

// The pane's last row: the status line. It shows the title (of p.pi), then the copy question
// with "no/such" as it is typed after it; Enter answers, and the run ends on the missing folder.
void ExpectStatusLineThroughTheCopyQuestion(TmuxPane& pane) {
  const auto last_row = [&] {
    std::string text = pane.PlainCapture();
    while (text.ends_with('\n')) text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  };
  std::string row;
  EXPECT_TRUE(Eventually([&] { return (row = last_row()).starts_with("p.pi"); })) << row;
  pane.SendKeys("C");
  pane.SendKeys("no/such");
  const std::string question = "\xE3\x82\xB3\xE3\x83\x94\xE3\x83\xBC\xE5\x85\x88 : no/such";
  EXPECT_TRUE(Eventually([&] { return (row = last_row()).find(question) != std::string::npos; })) << row;
  EXPECT_TRUE(row.starts_with("p.pi")) << row;
  pane.SendKeys("Enter");
}

// Under the block characters the console's text is a status line of real text: the title, then
// the copy question with the answer as it is typed; the copy that cannot be made says why.
TEST_F(TerminalInTmux, TheStatusLineShowsTheTitleAndTheCopyQuestion) {
  TmuxPane& pane = Start(Blocks(1280, 480, 32, 120));
  ExpectStatusLineThroughTheCopyQuestion(pane);
  ASSERT_TRUE(Eventually([&] { return ReadFile(dir_ / "status") == "3\n"; }));
  const std::string shown = pane.PlainCapture();
  EXPECT_NE(shown.find("orv: cannot copy into 'no/such': no such folder (DOS error 3); the run ended"), std::string::npos) << shown;
}

// Under the picture protocols too the last row is the status line: the title, then the copy
// question as it is typed. (tmux leaves out the pictures themselves, and shows the text.)
TEST_F(TerminalInTmux, UnderPicturesTheStatusLineShowsTheTitleAndTheCopyQuestion) {
  for (const char* protocol : {"kitty", "sixel", "iterm"}) {
    SCOPED_TRACE(protocol);
    TempDir dir;
    WritePi(dir / "p.pi", Blocks(1280, 480, 32, 120));
    TmuxPane pane(kPaneColumns, kPaneRows, PaneCommand(dir.path(), std::string("--terminal=") + protocol + " --line-rate=0 /k p.pi"));
    ASSERT_TRUE(pane.Started());
    ExpectStatusLineThroughTheCopyQuestion(pane);
    EXPECT_TRUE(Eventually([&] { return ReadFile(dir / "status") == "3\n"; }));
  }
}

// A path pasted at the copy question arrives whole, however far beyond the keyboard buffer's
// 15 keys; the copies are found in that folder.
TEST_F(TerminalInTmux, APathPastedAtTheCopyQuestionArrivesWhole) {
  const std::string folder = "keep/" + std::string(74, 'p');  // 79 characters
  fs::create_directories(dir_ / folder);
  TmuxPane& pane = Start(Blocks(640, 480, 80, 96));
  pane.SettledCapture();
  pane.SendKeys("C");
  pane.SendText(folder);
  ExpectCopiedInto(pane, folder);
}

// Inside tmux the picture is in 24-bit colour when the terminal outside shows it, as tmux says:
// a client with the RGB feature, or Tc in the overrides of its terminal type; else in the 256
// colours. The terminal outside is a pseudo-terminal that answers no query, so that tmux knows
// of it only what its settings say.
TEST_F(TerminalInTmux, TheColoursAreWhatTheTerminalOutsideShows) {
  struct Outside {
    const char* name;
    const char* setting;  // of the tmux server
    bool rgb;
  };
  const Outside outsides[] = {{"a client with RGB", "set -as terminal-features ',xterm-256color:RGB'", true},
                              {"Tc in the overrides", "set -as terminal-overrides ',xterm-256color:Tc'", true},
                              {"neither", "", false}};
  WritePi(dir_ / "p.pi", Blocks(640, 480, 80, 96));
  WriteFile(dir_ / "run.sh", PaneCommand(dir_.path(), "--line-rate=0 /k p.pi"));
  for (const Outside& outside : outsides) {
    SCOPED_TRACE(outside.name);
    WriteFile(dir_ / "tmux.conf", std::string(outside.setting) + "\n");
    const std::string socket = "orv-test-outside-" + std::to_string(getpid());
    auto tmux = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"-L", socket});
      return RunProgram(kTmux, args, {.timeout_seconds = 10}).out;
    };
    PtyRun client({"-L", socket, "-f", "tmux.conf", "new-session", "sh run.sh"}, dir_.path(),
                  PtyOptions{.size = {30, 100, 0, 0}, .binary = kTmux});
    std::string capture;
    const bool drawn = client.ReadUntil([&](const std::string&) {
      capture = tmux({"capture-pane", "-p", "-e", "-N"});
      return capture.find("p.pi") != std::string::npos && (capture.find("8;2;") != std::string::npos || capture.find("8;5;") != std::string::npos);
    });
    EXPECT_TRUE(drawn) << capture;
    EXPECT_EQ(capture.find("8;2;") != std::string::npos, outside.rgb) << capture;
    EXPECT_EQ(capture.find("8;5;") != std::string::npos, !outside.rgb) << capture;
    const pid_t shell = std::atoi(tmux({"display-message", "-p", "#{pane_pid}"}).c_str());
    std::vector<pid_t> ran = shell > 0 ? Descendants(shell) : std::vector<pid_t>{};
    std::string path = tmux({"display-message", "-p", "#{socket_path}"});
    if (path.ends_with('\n')) path.pop_back();
    tmux({"kill-server"});
    if (!path.empty()) unlink(path.c_str());
    EXPECT_TRUE(client.Wait().has_value());
    for (const pid_t p : ran) EXPECT_TRUE(EndsWithin(p, kEndAfterHangUp)) << "process " << p << " of the pane";
  }
}

// A paste is text: a path with an Escape and a q in it, pasted at the copy question, arrives
// whole as its characters (the Escape, a control character, dropped), and the copies are found
// in that folder.
TEST_F(TerminalInTmux, ABracketedPasteIsTypedAsText) {
  const std::string folder = "keep/q" + std::string(73, 'p');  // 79 characters
  fs::create_directories(dir_ / folder);
  TmuxPane& pane = Start(Blocks(640, 480, 80, 96));
  pane.SettledCapture();
  pane.SendKeys("C");
  std::string row;
  const std::string question = "\xE3\x82\xB3\xE3\x83\x94\xE3\x83\xBC\xE5\x85\x88 :";  // コピー先 :
  ASSERT_TRUE(Eventually([&] { return (row = pane.PlainCapture()).find(question) != std::string::npos; })) << row;
  pane.Paste(folder.substr(0, 30) + "\x1b" + folder.substr(30));
  ExpectCopiedInto(pane, folder);
}

TEST_F(TerminalInTmux, WithoutParametersTheUsageIsPrintedAsText) {
  pane_.emplace(kPaneColumns, kPaneRows, PaneCommand(dir_.path(), ""));
  ASSERT_TRUE(pane_->Started());
  ASSERT_TRUE(Eventually([&] { return ReadFile(dir_ / "status") == "0\n"; }));
  const std::string shown = pane_->Capture();
  for (const std::string& line : kUsageLines) EXPECT_NE(shown.find(line), std::string::npos) << line;
  EXPECT_EQ(ReadFile(dir_ / "after"), ReadFile(dir_ / "before"));
}

// Every way out gives the terminal back as it was: line editing and echo on, the normal screen.
struct EndCase {
  const char* name;
  const char* keys;  // typed into the pane, or
  int signal_number; // sent to the program
  std::string status;
  const char* options = "";
};

class TerminalInTmuxEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalInTmuxEnds, GivesTheTerminalBack) {
  const EndCase& c = GetParam();
  TempDir dir;
  WritePi(dir / "p.pi", Blocks(640, 400, 64, 100));
  TmuxPane pane(80, 24, PaneCommand(dir.path(), std::string(c.options) + " --line-rate=0 /k p.pi"));
  ASSERT_TRUE(pane.Started());
  pane.SettledCapture();
  if (c.keys) pane.SendKeys(c.keys);
  else kill(pane.ChildOfShell(), c.signal_number);
  ASSERT_TRUE(Eventually([&] { return !ReadFile(dir / "after-a").empty(); }));
  EXPECT_EQ(ReadFile(dir / "status"), c.status);
  EXPECT_EQ(ReadFile(dir / "after"), ReadFile(dir / "before"));
  const std::string settings = ReadFile(dir / "after-a");
  EXPECT_NE(settings.find(" icanon"), std::string::npos) << settings;
  EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
  // The picture has gone with the alternate screen, and what went to standard error meanwhile
  // follows.
  const std::string shown = pane.Capture();
  EXPECT_EQ(shown.find("\xE2\x96"), std::string::npos) << shown;
  EXPECT_NE(shown.find("orv: inside tmux: drawing with symbols"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalInTmuxEnds,
    ::testing::Values(EndCase{"q", "q", 0, "0\n"}, EndCase{"Escape", "Escape", 0, "0\n"}, EndCase{"CtrlC", "C-c", 0, "130\n"},
                      EndCase{"CtrlBackslash", "C-\\", 0, "0\n"},
                      EndCase{"CtrlBackslashWithDosKeys", "C-\\", 0, "0\n", "--dos-keys"}, EndCase{"Hangup", nullptr, SIGHUP, "129\n"},
                      EndCase{"Terminate", nullptr, SIGTERM, "143\n"}, EndCase{"Quit", nullptr, SIGQUIT, "131\n"},
                      EndCase{"Abort", nullptr, SIGABRT, "134\n"}, EndCase{"Crash", nullptr, SIGILL, "132\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the terminal goes away -----------------------------------------------------------------

// A moment at which the pane's terminal goes (its tmux server is killed, as when an SSH
// connection drops), and what came just before: every run ends with it, whatever it was doing.
struct GoneCase {
  const char* name;
  const char* options = "--line-rate=0";
  bool first_frame = true;  // the terminal goes only once the picture has begun to show in symbols
  bool settled = false;     // ... once it is whole, at the program's wait
  bool resize = false;      // the pane is made smaller just before
  int after_ms = 0;
  std::vector<int> signals = {};  // sent to the program just before
  bool noise = false;             // a picture of noise: long frames to write
};

class TerminalInTmuxGone : public ::testing::TestWithParam<GoneCase> {};

// Runs of each moment: a run that outlived its terminal was seen about once in ten.
constexpr int kRunsPerMoment = 3;

tools::PiPicture Noise(int width, int height) {
  tools::PiPicture p = Blocks(width, height, 1, 1);
  u32 state = 12345;
  for (u8& pixel : p.pixels) {
    state = state * 1103515245u + 12345u;
    pixel = static_cast<u8>(state >> 16 & 0x0F);
  }
  return p;
}

TEST_P(TerminalInTmuxGone, EveryRunEndsWithItsTerminal) {
  const GoneCase& c = GetParam();
  TempDir dir;
  WritePi(dir / "p.pi", c.noise ? Noise(640, 400) : Blocks(640, 400, 64, 100));
  // As the other pane tests run it: a child of the pane's shell, which has more to do after it.
  const std::string command = PaneCommand(dir.path(), std::string(c.options) + " /k p.pi");
  for (int run = 0; run < kRunsPerMoment; ++run) {
    std::optional<TmuxPane> pane(std::in_place, kPaneColumns, kPaneRows, command);
    ASSERT_TRUE(pane->Started());
    pid_t program = 0;
    ASSERT_TRUE(Eventually([&] { return (program = pane->Program()) > 0; }));
    if (c.settled) {
      pane->SettledCapture();
    } else if (c.first_frame) {
      EXPECT_TRUE(Eventually([&] { return pane->Capture().find("\x1b[") != std::string::npos; }));
    }
    if (c.resize) pane->Resize(80, 24);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
    for (const int s : c.signals) kill(program, s);
    // The server goes; the pane's destructor fails the test for what is left 3 s later.
    pane.reset();
    EXPECT_TRUE(ProcessEnded(program)) << "run " << run;
    if (!ProcessEnded(program)) kill(program, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TerminalInTmuxGone,
    ::testing::Values(GoneCase{.name = "AtTheStart", .first_frame = false},
                      GoneCase{.name = "AsTheLoadBegins", .options = "--line-rate=200"},
                      GoneCase{.name = "InTheLoad", .options = "--line-rate=200", .after_ms = 200},
                      GoneCase{.name = "LateInTheLoad", .options = "--line-rate=200", .after_ms = 700},
                      GoneCase{.name = "AtTheWait", .settled = true},
                      GoneCase{.name = "DuringAResize", .settled = true, .resize = true},
                      GoneCase{.name = "JustAfterAResize", .settled = true, .resize = true, .after_ms = 30},
                      GoneCase{.name = "DuringAFramesWrite", .options = "--terminal=kitty --line-rate=200", .first_frame = false, .after_ms = 300, .noise = true},
                      GoneCase{.name = "AfterSigterm", .settled = true, .signals = {SIGTERM}},
                      GoneCase{.name = "AfterSigint", .options = "--line-rate=200", .signals = {SIGINT}},
                      GoneCase{.name = "AfterTwoHangups", .options = "--line-rate=200", .signals = {SIGHUP, SIGHUP}},
                      GoneCase{.name = "AfterAHangupAndSigterm", .settled = true, .signals = {SIGHUP, SIGTERM}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- without a terminal ------------------------------------------------------------------

TEST(TerminalOption, WithoutATerminalSaysSoAndRunsHeadless) {
  TempDir dir;
  WritePi(dir / "p.pi", Blocks(64, 48, 8, 8));
  const RunResult run = RunOrv({"--terminal=sixel", "--snapshot=shown.png", "/k", "p.pi"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "orv: --terminal: standard input and output are no terminal; running headless\n");
  EXPECT_TRUE(ReadPng(dir / "shown.png"));
}

TEST(TerminalOption, AnUnknownProtocolIsABadHostOption) {
  const RunResult run = RunOrv({"--terminal=png", "x.pi"});
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.err, "orv: --terminal: give auto, kitty, sixel, iterm or symbols\n");
}

// ---- pseudo-terminal -----------------------------------------------------------------------

// The pane of the picture-protocol tests: 2 x 2 pixels a screen pixel fit (1280 x 960 and a row
// to spare), with 14 x 20-pixel cells.
constexpr winsize kPixelTerminal = {50, 100, 1400, 1000};
constexpr int kScale = 2;

// The screen scaled by kScale, each pixel as `shown` gives its colour.
void ExpectScaledScreen(const Image& screen, int width, int height, const std::function<Rgb(int x, int y)>& pixel,
                        const std::function<Rgb(Rgb)>& shown = [](Rgb c) { return c; }) {
  ASSERT_EQ(width, kScreenWidth * kScale);
  ASSERT_EQ(height, kScreenHeight * kScale);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (pixel(x, y) != shown(screen.At(x / kScale, y / kScale)) && ++wrong < 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
  EXPECT_EQ(wrong, 0);
}

// Runs the program on the pseudo-terminal until its frame of the screen is out, then ends it
// with Ctrl+\; gives everything it wrote, and the screen it showed.
struct PictureRun {
  std::string out;
  std::optional<Image> screen;
  std::optional<int> status;
};

PictureRun RunWithPictures(const std::string& protocol, std::string_view frame_end) {
  TempDir dir;
  WritePi(dir / "p.pi", Blocks(640, 480, 40, 30));
  PictureRun run;
  {
    PtyRun pty({"--terminal=" + protocol, "--line-rate=0", "--snapshot=" + (dir / "shown.png").string(), "/k", "p.pi"},
               dir.path(), kPixelTerminal);
    // Asked for the largest sixel picture, the terminal says 2000 x 2000 (and that it speaks sixel).
    if (protocol == "sixel") {
      pty.ReadUntil([](const std::string& out) { return out.find("\x1b[?2;1S\x1b[c") != std::string::npos; });
      pty.Type("\x1b[?2;0;2000;2000S\x1b[?62;4c");
    }
    pty.ReadUntil([&](const std::string& out) { return out.find(frame_end) != std::string::npos; });
    pty.ReadUntilQuiet(500ms);
    pty.Type("\x1c");
    run.status = pty.Wait();
    run.out = pty.Out();
  }
  run.screen = ReadPng(dir / "shown.png");
  return run;
}

// A sixel colour register holds whole percent: this is what a terminal makes of a colour.
Rgb AsSixelShowsIt(Rgb c) {
  for (u8& v : c) v = static_cast<u8>(((v * 100 + 127) / 255 * 255 + 50) / 100);
  return c;
}

TEST(TerminalPictures, SixelIsTheScreenScaledWithItsOwnColours) {
  const PictureRun run = RunWithPictures("sixel", "\x1b\\");
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(run.screen);
  const std::size_t start = run.out.rfind("\x1bP");
  const std::size_t end = run.out.find("\x1b\\", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string sixel = run.out.substr(start, end + 2 - start);
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int width = 0, height = 0, colours = 0;
  ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(sixel.data()), static_cast<int>(sixel.size()), &pixels,
                             &width, &height, &palette, &colours, nullptr),
            SIXEL_OK);
  const std::vector<Rgb> screen_colours = Colours(*run.screen);
  EXPECT_EQ(colours, static_cast<int>(screen_colours.size()));
  ExpectScaledScreen(
      *run.screen, width, height,
      [&](int x, int y) {
        const u8* p = palette + 3 * pixels[static_cast<std::size_t>(y) * width + x];
        return Rgb{p[0], p[1], p[2]};
      },
      AsSixelShowsIt);
  free(pixels);
  free(palette);
  // Centred to the cell, and the terminal given back.
  EXPECT_NE(run.out.find("\x1b[1;5H\x1bP"), std::string::npos);
  EXPECT_NE(run.out.rfind("\x1b[?1049l"), std::string::npos);
}

std::string FromBase64(std::string_view text) {
  std::string out;
  u32 bits = 0;
  int count = 0;
  for (char c : text) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(digits, c);
    if (c == '=' || !at || c == '\0') continue;
    bits = bits << 6 | static_cast<u32>(at - digits);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<char>(bits >> count & 0xFF));
    }
  }
  return out;
}

// The PNG that the last frame carries, from the payloads between `start` and the frame's end.
struct Payload {
  const char* protocol;
  std::function<std::string(const std::string& out)> png;
  const char* frame_end;
};

std::string KittyPng(const std::string& out) {
  // The last frame: a=T with its chunks, each "ESC _ G keys ; base64 ESC \", m=1 but the last.
  std::size_t at = out.rfind("\x1b_Ga=T");
  std::string data;
  while (at != std::string::npos) {
    const std::size_t semicolon = out.find(';', at);
    const std::size_t end = out.find("\x1b\\", semicolon);
    const std::string keys = out.substr(at + 3, semicolon - at - 3);
    data += out.substr(semicolon + 1, end - semicolon - 1);
    if (keys.find("m=1") == std::string::npos) break;
    at = out.find("\x1b_G", end);
  }
  return FromBase64(data);
}

std::string ItermPng(const std::string& out) {
  const std::size_t at = out.rfind("\x1b]1337;File=");
  const std::size_t colon = out.find(':', at);
  const std::size_t end = out.find('\a', colon);
  return FromBase64(out.substr(colon + 1, end - colon - 1));
}

class TerminalPicturesAsPng : public ::testing::TestWithParam<Payload> {};

TEST_P(TerminalPicturesAsPng, AreTheScreenScaledExactly) {
  const PictureRun run = RunWithPictures(GetParam().protocol, GetParam().frame_end);
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(run.screen);
  TempDir dir;
  WriteFile(dir / "frame.png", GetParam().png(run.out));
  const std::optional<Image> frame = ReadPng(dir / "frame.png");
  ASSERT_TRUE(frame);
  ExpectScaledScreen(*run.screen, frame->width, frame->height, [&](int x, int y) { return frame->At(x, y); });
  EXPECT_NE(run.out.rfind("\x1b[?1049l"), std::string::npos);
  // The console's text is on the picture, not written to the terminal beside it: only in the
  // status line of the last row.
  const std::string status_line = "\x1b[" + std::to_string(kPixelTerminal.ws_row) + ";1H\x1b[0;7m";
  for (std::size_t at = run.out.find("p.pi"); at != std::string::npos; at = run.out.find("p.pi", at + 1))
    EXPECT_TRUE(at >= status_line.size() && run.out.compare(at - status_line.size(), status_line.size(), status_line) == 0)
        << Shown(run.out.substr(at - std::min<std::size_t>(at, 40), 60));
}

INSTANTIATE_TEST_SUITE_P(Protocols, TerminalPicturesAsPng,
                         ::testing::Values(Payload{"kitty", KittyPng, "m=0;"}, Payload{"iterm", ItermPng, "\a"}),
                         [](const auto& p) { return std::string(p.param.protocol); });

// A terminal that takes its bytes slowly (here: not at all for a while) gets the newest screen
// when it is ready again, not a queue of every frame since; the program goes on meanwhile.
TEST(TerminalPictures, ASlowTerminalGetsTheNewestFrameNotAQueue) {
  TempDir dir;
  WritePi(dir / "p.pi", Blocks(640, 480, 40, 30));
  PtyRun pty({"--terminal=kitty", "--line-rate=480", "--snapshot=" + (dir / "shown.png").string(), "/k", "p.pi"},
             dir.path(), kPixelTerminal);
  // A second of loading at 480 lines a second, with nothing read: at 30 frames a second that
  // would be some 30 frames.
  std::this_thread::sleep_for(1500ms);
  pty.ReadUntilQuiet(1000ms);
  pty.Type("q");
  EXPECT_EQ(pty.Wait(), 0);
  std::size_t frames = 0;
  for (std::size_t at = pty.Out().find("\x1b_Ga=T"); at != std::string::npos; at = pty.Out().find("\x1b_Ga=T", at + 1)) ++frames;
  EXPECT_GE(frames, 1u);
  EXPECT_LE(frames, 6u);
  const std::optional<Image> screen = ReadPng(dir / "shown.png");
  ASSERT_TRUE(screen);
  TempDir frame_dir;
  WriteFile(frame_dir / "frame.png", KittyPng(pty.Out()));
  const std::optional<Image> frame = ReadPng(frame_dir / "frame.png");
  ASSERT_TRUE(frame);
  ExpectScaledScreen(*screen, frame->width, frame->height, [&](int x, int y) { return frame->At(x, y); });
}

TEST(TerminalPictures, KittyPicturesAreDeletedOnTheWayOut) {
  const PictureRun run = RunWithPictures("kitty", "m=0;");
  const std::size_t deleted = run.out.rfind("\x1b_Ga=d,d=I,i=1");
  ASSERT_NE(deleted, std::string::npos);
  EXPECT_LT(deleted, run.out.rfind("\x1b[?1049l"));
  EXPECT_GT(deleted, run.out.rfind("\x1b_Ga=T"));
}

// ---- a terminal that misbehaves ---------------------------------------------------------------

constexpr std::string_view kLeave = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";

bool Cooked(const std::optional<termios>& t) { return t && (t->c_lflag & ICANON) && (t->c_lflag & ECHO) && (t->c_lflag & ISIG); }
bool Raw(const std::optional<termios>& t) { return t && !(t->c_lflag & ICANON) && !(t->c_lflag & ECHO); }

// A terminal that does not take its bytes for a while (a slow link) when the user ends the run
// still gets the whole giving back: the frame cut short closed first, the pictures deleted, the
// screen left, the cursor shown.
TEST(TerminalStalled, IsGivenBackWholeAfterTheFrameCutShort) {
  TempDir dir;
  WritePi(dir / "p.pi", Noise(640, 480));
  PtyRun pty({"--terminal=kitty", "--line-rate=0", "/k", "p.pi"}, dir.path(), kPixelTerminal);
  // A frame of noise is far more than the terminal's buffer holds: it stalls half-way, and q
  // comes while it does. The terminal takes nothing for 1.5 s, three times what was waited.
  std::this_thread::sleep_for(500ms);
  pty.Type("q");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(pty.Wait(), 0);
  const std::string& out = pty.Out();
  ASSERT_NE(out.find("\x1b_Ga=T"), std::string::npos) << "no frame began";
  EXPECT_TRUE(out.ends_with(kLeave)) << "ends with: " << Shown(out.substr(out.size() - std::min<std::size_t>(out.size(), 80)));
  // After the frame's last data: ST, then the deletion, then the screen left.
  const std::size_t deleted = out.rfind("\x1b_Ga=d,d=I,i=1");
  ASSERT_NE(deleted, std::string::npos);
  EXPECT_NE(out.rfind("\x1b\\", deleted), std::string::npos);
  EXPECT_GT(deleted, out.rfind("\x1b_Gm=1;"));
  EXPECT_TRUE(Cooked(pty.Settings()));
}

// Pastes are marked as such while the program has the terminal, and no longer once it has given
// it back.
TEST(TerminalPasteMode, IsOnWhileTheTerminalIsTaken) {
  TempDir dir;
  WritePi(dir / "p.pi", Blocks(640, 480, 80, 96));
  PtyRun pty({"--terminal=symbols", "--line-rate=0", "/k", "p.pi"}, dir.path(), winsize{24, 80, 0, 0});
  constexpr std::string_view kPasteOn = "\x1b[?2004h", kPasteOff = "\x1b[?2004l";
  ASSERT_TRUE(pty.ReadUntil([&](const std::string& out) { return out.find(kPasteOn) != std::string::npos; }));
  pty.Type("q");
  EXPECT_EQ(pty.Wait(), 0);
  const std::string& out = pty.Out();
  EXPECT_GT(out.find(kPasteOn), out.find(kEnterAlternateScreen));
  EXPECT_TRUE(out.ends_with(std::string(kPasteOff) + std::string(kLeave))) << Shown(out.substr(out.size() - std::min<std::size_t>(out.size(), 80)));
}

// A stop gives the terminal back as the end does; the process stops; continued, it takes the
// terminal again and draws the screen anew.
struct StopCase {
  const char* name;
  int signal_number = 0;  // sent to the program, or
  const char* typed = nullptr;
  const char* options = "";
  bool stops = true;
};

class TerminalStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(TerminalStops, GiveTheTerminalBackAndTakeItAgainOnContinue) {
  const StopCase& c = GetParam();
  TempDir dir;
  WritePi(dir / "p.pi", Blocks(640, 400, 64, 100));
  std::vector<std::string> args = {"--terminal=symbols", "--line-rate=0", "/k", "p.pi"};
  if (*c.options) args.insert(args.begin(), c.options);
  PtyRun pty(args, dir.path(), PtyOptions{.size = {24, 80, 0, 0}, .job_control = true});
  ASSERT_TRUE(pty.ReadUntil([](const std::string& out) { return out.find("\x1b[0m\x1b[") != std::string::npos; }));
  pty.ReadUntilQuiet(300ms);
  EXPECT_TRUE(Raw(pty.Settings()));
  const pid_t program = pty.Program();
  const std::size_t before_stop = pty.Out().size();
  if (c.typed) pty.Type(c.typed);
  else kill(program, c.signal_number);
  auto given_back = [&](const std::string& out) { return out.find(kLeave, before_stop) != std::string::npos; };
  if (!c.stops) {
    // The program's key like any other: at /k it goes on to the end of the run.
    EXPECT_EQ(pty.Wait(), 0);
    EXPECT_EQ(pty.Out().find(kEnterAlternateScreen, before_stop), std::string::npos) << "taken over twice";
    EXPECT_TRUE(pty.Out().ends_with(kLeave));
    return;
  }
  {
    ASSERT_TRUE(pty.ReadUntil(given_back)) << "the terminal was not given back";
    EXPECT_TRUE(Eventually([&] { return ProcessStopped(program); }));
    EXPECT_TRUE(Cooked(pty.Settings()));
    const std::size_t before_continue = pty.Out().size();
    kill(program, SIGCONT);
    // Taken again: the alternate screen, cleared, the picture drawn.
    ASSERT_TRUE(pty.ReadUntil([&](const std::string& out) {
      const std::size_t entered = out.find(kEnterAlternateScreen, before_continue);
      return entered != std::string::npos && out.find("\x1b[2J", entered) != std::string::npos &&
             out.find("\x1b[0m\x1b[", out.find("\x1b[2J", entered) + 4) != std::string::npos;
    })) << "not drawn again";
    EXPECT_TRUE(Raw(pty.Settings()));
  }
  pty.Type("\x1c");
  EXPECT_EQ(pty.Wait(), 0);
  EXPECT_TRUE(pty.Out().ends_with(kLeave));
  EXPECT_TRUE(Cooked(pty.Settings()));
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalStops,
                         ::testing::Values(StopCase{.name = "Sigtstp", .signal_number = SIGTSTP},
                                           StopCase{.name = "Sigttin", .signal_number = SIGTTIN},
                                           StopCase{.name = "Sigttou", .signal_number = SIGTTOU},
                                           StopCase{.name = "CtrlZ", .typed = "\x1a"},
                                           StopCase{.name = "CtrlZWithDosKeys", .typed = "\x1a", .options = "--dos-keys", .stops = false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Continued in the background (bg), the run leaves the terminal as the shell has it and waits,
// without a loop; brought to the front (fg), it takes the terminal again and draws anew.
TEST(TerminalStopped, ContinuedInTheBackgroundWaitsForTheForeground) {
  TempDir dir;
  WritePi(dir / "p.pi", Blocks(640, 400, 64, 100));
  PtyRun pty({"--terminal=symbols", "--line-rate=0", "/k", "p.pi"}, dir.path(), PtyOptions{.size = {24, 80, 0, 0}, .job_control = true});
  ASSERT_TRUE(pty.ReadUntil([](const std::string& out) { return out.find("\x1b[0m\x1b[") != std::string::npos; }));
  const pid_t program = pty.Program();
  kill(program, SIGTSTP);
  ASSERT_TRUE(pty.ReadUntil([](const std::string& out) { return out.find(kLeave) != std::string::npos; }));
  ASSERT_TRUE(Eventually([&] { return ProcessStopped(program); }));
  pty.ShellTakesTheForeground();
  const std::size_t at_bg = pty.Out().size();
  const long ticks = CpuTicks(program);
  kill(program, SIGCONT);
  pty.ReadUntilQuiet(700ms);
  EXPECT_EQ(pty.Out().find(kEnterAlternateScreen, at_bg), std::string::npos) << "took the terminal from the shell";
  EXPECT_TRUE(Cooked(pty.Settings()));
  EXPECT_FALSE(ProcessEnded(program));
  // A loop round the frames would use all of the 0.7 s; waiting uses next to nothing.
  EXPECT_LT(CpuTicks(program) - ticks, sysconf(_SC_CLK_TCK) / 5);
  pty.JobToTheForeground();
  kill(program, SIGCONT);
  ASSERT_TRUE(pty.ReadUntil([&](const std::string& out) {
    const std::size_t entered = out.find(kEnterAlternateScreen, at_bg);
    return entered != std::string::npos && out.find("\x1b[0m\x1b[", entered) != std::string::npos;
  })) << "not taken again in the foreground";
  EXPECT_TRUE(Raw(pty.Settings()));
  pty.Type("\x1c");
  EXPECT_EQ(pty.Wait(), 0);
  EXPECT_TRUE(pty.Out().ends_with(kLeave));
  EXPECT_TRUE(Cooked(pty.Settings()));
}

// Whatever sizes a terminal tells (its pseudo-terminal's, its answers at the start or later),
// the picture is of a sensible size: the run ends as asked, in bounded memory, and gives the
// terminal back.
struct HostileCase {
  const char* name;
  const char* protocol;
  winsize size = {40, 120, 0, 0};
  const char* answer = nullptr;  // to the size query
  const char* later = nullptr;   // typed once the first frame is out
  const char* expect = nullptr;  // in the output
};

class TerminalHostileSizes : public ::testing::TestWithParam<HostileCase> {};

constexpr long kMostMemory = 100L << 20;

TEST_P(TerminalHostileSizes, AreBounded) {
  const HostileCase& c = GetParam();
  TempDir dir;
  WritePi(dir / "p.pi", Blocks(640, 400, 64, 100));
  PtyRun pty({"--terminal=" + std::string(c.protocol), "--line-rate=0", "/k", "p.pi"}, dir.path(), c.size);
  if (c.answer) {
    ASSERT_TRUE(pty.ReadUntil([](const std::string& out) { return out.find("\x1b[c") != std::string::npos; }));
    pty.Type(c.answer);
  }
  ASSERT_TRUE(pty.ReadUntil([](const std::string& out) { return out.find("\x1b[?1049h") != std::string::npos; }));
  pty.ReadUntilQuiet(500ms);
  if (c.later) {
    pty.Type(c.later);
    pty.ReadUntilQuiet(500ms);
  }
  // Every frame drawn: the peak so far is the run's.
  const long peak = pty.PeakMemory();
  RecordProperty("peak_memory_bytes", std::to_string(peak));
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kMostMemory);
  pty.Type("\x1c");
  EXPECT_EQ(pty.Wait(), 0);
  EXPECT_TRUE(pty.Out().ends_with(kLeave));
  EXPECT_TRUE(Cooked(pty.Settings()));
  if (c.expect) {
    EXPECT_NE(pty.Out().find(c.expect), std::string::npos) << c.expect;
  }
}

constexpr const char* kHugeCells = "\x1b[6;100000;100000t\x1b[?62c";
constexpr const char* kLargeCells = "\x1b[6;1000;1000t\x1b[?62c";

INSTANTIATE_TEST_SUITE_P(
    Answers, TerminalHostileSizes,
    ::testing::Values(HostileCase{.name = "KittyHugeCells", .protocol = "kitty", .answer = kHugeCells},
                      HostileCase{.name = "KittyLargeCells", .protocol = "kitty", .answer = kLargeCells},
                      HostileCase{.name = "ItermHugeCells", .protocol = "iterm", .answer = kHugeCells},
                      HostileCase{.name = "SixelHugeCellsAndLimit", .protocol = "sixel",
                                  .answer = "\x1b[6;100000;100000t\x1b[?2;0;100000;100000S\x1b[?62;4c"},
                      HostileCase{.name = "KittyHugeCellsLater", .protocol = "kitty", .answer = "\x1b[?62c", .later = kHugeCells},
                      HostileCase{.name = "KittyHugeTextAreaLater", .protocol = "kitty", .answer = "\x1b[?62c",
                                  .later = "\x1b[4;2000000;2000000t"},
                      HostileCase{.name = "KittyHugePixels", .protocol = "kitty", .size = {40, 120, 65535, 65535}},
                      HostileCase{.name = "KittyHugePty", .protocol = "kitty", .size = {20000, 20000, 0, 0}, .answer = "\x1b[?62c"},
                      HostileCase{.name = "SymbolsHugePty", .protocol = "symbols", .size = {20000, 20000, 0, 0},
                                  .expect = "\x1b[9941;9841H"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- xterm -----------------------------------------------------------------------------------

constexpr const char* kXterm = "/usr/bin/xterm";

// Where the X screen shows `screen` unscaled, in the colours a sixel terminal gives it (to a
// step of its rounding); nothing when it does not.
std::optional<std::pair<int, int>> FindPicture(const Image& root, const Image& screen) {
  auto near = [](const Rgb& a, const Rgb& b) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > 2) return false;
    return true;
  };
  auto matches = [&](int left, int top, int step) {
    for (int y = 0; y < kScreenHeight; y += step)
      for (int x = 0; x < kScreenWidth; x += step)
        if (!near(root.At(left + x, top + y), AsSixelShowsIt(screen.At(x, y)))) return false;
    return true;
  };
  for (int top = 0; top + kScreenHeight <= root.height; ++top)
    for (int left = 0; left + kScreenWidth <= root.width; ++left)
      if (matches(left, top, 37) && matches(left, top, 1)) return std::pair{left, top};
  return std::nullopt;
}

struct XtermCase {
  int root_width, root_height;
  const char* geometry;  // in cells of 6 x 13 pixels
};

class TerminalInXterm : public ::testing::TestWithParam<XtermCase> {};

TEST_P(TerminalInXterm, AVt340ShowsTheSixelPicture) {
  if (!fs::exists(kXterm) || !fs::exists(kXvfb) || !fs::exists(kXwd)) GTEST_SKIP() << "xterm, Xvfb or xwd missing";
  const XtermCase& c = GetParam();
  TempDir dir;
  fs::copy_file(fs::path(ORV_SOURCE_DIR) / "samples" / "valley.pi", dir / "valley.pi");
  ASSERT_EQ(RunOrv({"--headless", "--snapshots=expected", "/k", "valley.pi"}, dir.path()).status, 0);
  const std::optional<Image> screen = ReadPng(dir / "expected" / "0001.png");
  ASSERT_TRUE(screen);
  Xvfb x(c.root_width, c.root_height);
  ASSERT_TRUE(x.Running());
  // With a display named, the terminal is asked for; auto finds sixel in the terminal's answers.
  const pid_t xterm = Spawn({kXterm, "-ti", "vt340", "-bg", "black", "-xrm", "XTerm*numColorRegisters: 256", "-geometry",
                             c.geometry, "-e", OrvBinary(), "--terminal", "--line-rate=0", "/k", "valley.pi"},
                            {"DISPLAY=" + x.Name()}, dir.path(), dir / "xterm-output.txt");
  ASSERT_GT(xterm, 0);
  std::optional<Image> root;
  std::optional<std::pair<int, int>> found;
  EXPECT_TRUE(Eventually([&] {
    root = GrabScreen(x.Name(), dir / "root.xwd");
    return root && (found = FindPicture(*root, *screen)).has_value();
  })) << ReadFile(dir / "xterm-output.txt");
  // For a look at it: ORV_XTERM_SCREENSHOT=FILE.png keeps the screen.
  if (const char* keep = std::getenv("ORV_XTERM_SCREENSHOT"); keep && root) {
    EXPECT_FALSE(host::WritePng(keep, root->rgb.data(), root->width, root->height));
  }
  kill(xterm, SIGTERM);
  EXPECT_TRUE(WaitFor(xterm, 10s));
}

// One that fits the screen once; one where twice would fit but xterm takes sixel pictures of up to
// 1000 x 1000 pixels only, which it says when asked.
INSTANTIATE_TEST_SUITE_P(Sizes, TerminalInXterm,
                         ::testing::Values(XtermCase{1280, 1024, "110x40+0+0"}, XtermCase{1600, 1200, "225x82+0+0"}));

}  // namespace
}  // namespace orv::test
#endif  // ORV_HAVE_TERMINAL
