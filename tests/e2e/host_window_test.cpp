// The window under a virtual X server: what it shows, keys typed into it, closing it.
// The X server is Xvfb; the screen is grabbed with xwd, keys are faked and the window closed
// through libX11 and libXtst, loaded at run time so that the suite needs no X headers.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "support/view_fixture.h"
#include "support/png_read.h"
#include "support/run_orv.h"
#include "support/usage_text.h"
#include "support/virtual_display.h"

namespace orv::test {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

constexpr int kRootWidth = 1280;
constexpr int kRootHeight = 960;
constexpr const char* kPicture = "storm_320x200_fs";

// The few Xlib calls the tests need.
class XClient {
 public:
  explicit XClient(const std::string& display) {
    x11_ = dlopen("libX11.so.6", RTLD_NOW);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11_) return;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
    display_ = open ? open(display.c_str()) : nullptr;
  }
  ~XClient() {
    if (display_) Call<int (*)(void*)>("XCloseDisplay")(display_);
    if (xtst_) dlclose(xtst_);
    if (x11_) dlclose(x11_);
  }
  bool Usable() const { return display_ != nullptr; }
  bool CanType() const { return display_ && xtst_; }

  // Sends WM_DELETE_WINDOW to the top-level window whose name holds this, as a window manager's close
  // button does.
  bool Close(const std::string& name) {
    const unsigned long window = Find(name);
    if (!window) return false;
    auto intern = Call<unsigned long (*)(void*, const char*, int)>("XInternAtom");
    ClientMessage m{};
    m.type = kClientMessage;
    m.display = display_;
    m.window = window;
    m.message_type = intern(display_, "WM_PROTOCOLS", 0);
    m.format = 32;
    m.data[0] = static_cast<long>(intern(display_, "WM_DELETE_WINDOW", 0));
    Call<int (*)(void*, unsigned long, int, long, void*)>("XSendEvent")(display_, window, 0, 0, &m);
    Call<int (*)(void*)>("XFlush")(display_);
    return true;
  }

  // Presses and releases a key on the X server's keyboard, with Control held when asked.
  void Type(const char* keysym_name, bool control = false) {
    auto fake = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"));
    const unsigned char keycode = Keycode(keysym_name), control_key = Keycode("Control_L");
    if (control) fake(display_, control_key, 1, 0);
    fake(display_, keycode, 1, 0);
    fake(display_, keycode, 0, 0);
    if (control) fake(display_, control_key, 0, 0);
    Call<int (*)(void*)>("XFlush")(display_);
  }

  // Turns the wheel of the pointer, put in the middle of the screen (on the window), by one
  // notch away from the user or towards, with Shift held when asked.
  void Wheel(bool away, bool shift = false) {
    auto motion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst_, "XTestFakeMotionEvent"));
    auto button = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeButtonEvent"));
    constexpr unsigned kWheelAway = 4, kWheelTowards = 5;
    motion(display_, -1, kRootWidth / 2, kRootHeight / 2, 0);
    const unsigned char shift_key = Keycode("Shift_L");
    auto fake = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"));
    if (shift) fake(display_, shift_key, 1, 0);
    button(display_, away ? kWheelAway : kWheelTowards, 1, 0);
    button(display_, away ? kWheelAway : kWheelTowards, 0, 0);
    if (shift) fake(display_, shift_key, 0, 0);
    Call<int (*)(void*)>("XFlush")(display_);
  }

  // Gives a window another size, as a user dragging its corner does; without a window manager
  // its top left corner stays where it is.
  void Resize(unsigned long window, int width, int height) {
    Call<int (*)(void*, unsigned long, unsigned, unsigned)>("XResizeWindow")(display_, window, static_cast<unsigned>(width),
                                                                             static_cast<unsigned>(height));
    Call<int (*)(void*)>("XFlush")(display_);
  }

  // Where the window's top left corner is on the screen.
  std::pair<int, int> Origin(unsigned long window) {
    auto root = Call<unsigned long (*)(void*)>("XDefaultRootWindow")(display_);
    int x = 0, y = 0;
    unsigned long child = 0;
    Call<int (*)(void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*)>("XTranslateCoordinates")(
        display_, window, root, 0, 0, &x, &y, &child);
    return {x, y};
  }

  // The first top-level window whose name (its UTF-8 _NET_WM_NAME, else its WM_NAME) holds
  // `name`.
  unsigned long Find(const std::string& name) {
    auto root = Call<unsigned long (*)(void*)>("XDefaultRootWindow")(display_);
    unsigned long parent = 0, root_return = 0, *children = nullptr;
    unsigned count = 0;
    Call<int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*)>("XQueryTree")(
        display_, root, &root_return, &parent, &children, &count);
    unsigned long found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      if (NameOf(children[i]).find(name) != std::string::npos) found = children[i];
    }
    if (children) Call<int (*)(void*)>("XFree")(children);
    return found;
  }

 private:
  static constexpr int kClientMessage = 33;

  std::string NameOf(unsigned long window) {
    auto intern = Call<unsigned long (*)(void*, const char*, int)>("XInternAtom");
    auto property = Call<int (*)(void*, unsigned long, TextProperty*, unsigned long)>("XGetTextProperty");
    TextProperty text{};
    std::string found;
    if ((property(display_, window, &text, intern(display_, "_NET_WM_NAME", 0)) && text.value) ||
        (Call<int (*)(void*, unsigned long, TextProperty*)>("XGetWMName")(display_, window, &text) && text.value)) {
      found.assign(reinterpret_cast<const char*>(text.value), text.nitems);
      Call<int (*)(void*)>("XFree")(text.value);
    }
    return found;
  }

  // Xlib's XTextProperty.
  struct TextProperty {
    unsigned char* value;
    unsigned long encoding;
    int format;
    unsigned long nitems;
  };
  // Xlib's XClientMessageEvent on LP64.
  struct ClientMessage {
    int type;
    unsigned long serial;
    int send_event;
    void* display;
    unsigned long window;
    unsigned long message_type;
    int format;
    long data[5];
  };

  unsigned char Keycode(const char* keysym_name) {
    const unsigned long keysym = Call<unsigned long (*)(const char*)>("XStringToKeysym")(keysym_name);
    return Call<unsigned char (*)(void*, unsigned long)>("XKeysymToKeycode")(display_, keysym);
  }

  template <class F>
  F Call(const char* symbol) {
    return reinterpret_cast<F>(dlsym(x11_, symbol));
  }

  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
};

// Whether the X screen shows the emulated screen at this scale, centred.
bool ShowsScaled(const Image& root, const Image& screen, int scale) {
  if (root.width != kRootWidth || root.height != kRootHeight) return false;
  const int left = (kRootWidth - 640 * scale) / 2, top = (kRootHeight - 480 * scale) / 2;
  for (int y = 0; y < 480 * scale; ++y)
    for (int x = 0; x < 640 * scale; ++x)
      if (root.At(left + x, top + y) != screen.At(x / scale, y / scale)) return false;
  return true;
}

class WindowHost : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef ORV_HAVE_WINDOW
    GTEST_SKIP() << "built without the window";
#endif
    if (!fs::exists(kXvfb) || !fs::exists(kXwd)) GTEST_SKIP() << "Xvfb and xwd are not installed";
    ASSERT_TRUE(x_.Running()) << "Xvfb did not start";
    for (const char* name : {kPicture, "aqua_333x217_fs"})
      fs::copy_file(fs::path(ORV_FIXTURES_DIR) / (std::string(name) + ".pi"), dir_ / (std::string(name) + ".pi"));
  }
  void TearDown() override {
    if (pid_ > 0 && !WaitFor(pid_, 0ms)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The screen a headless run shows at its first wait.
  Image HeadlessScreen(const std::vector<std::string>& dos_parameters) {
    std::vector<std::string> args = {"--headless", "--snapshots=expected", "--keys="};
    args.insert(args.end(), dos_parameters.begin(), dos_parameters.end());
    EXPECT_EQ(RunOrv(args, dir_.path()).status, 0);
    const auto image = ReadPng(dir_ / "expected" / "0001.png");
    fs::remove_all(dir_ / "expected");
    return image.value_or(Image{});
  }

  // Standard output and error go to `out`: a file, or the terminal of a pty.
  void StartWindow(std::vector<std::string> args, const fs::path& out = {}) {
    args.insert(args.begin(), ORV_BINARY);
    pid_ = Spawn(args, {"DISPLAY=" + x_.Name()}, dir_.path(), out.empty() ? dir_ / "window-output.txt" : out);
    ASSERT_GT(pid_, 0);
  }

  bool WindowShows(const Image& screen, int scale) {
    return Eventually([&] {
      const auto root = GrabScreen(x_.Name(), dir_ / "root.xwd");
      return root && ShowsScaled(*root, screen, scale);
    });
  }

  Xvfb x_{kRootWidth, kRootHeight};
  TempDir dir_;
  pid_t pid_ = -1;
};

class WindowScale : public WindowHost, public ::testing::WithParamInterface<int> {};

TEST_P(WindowScale, ShowsTheEmulatedScreenPixelForPixel) {
  const int scale = GetParam();
  const Image expected = HeadlessScreen({"/k", kPicture});
  ASSERT_EQ(expected.width, 640);
  StartWindow({"--scale=" + std::to_string(scale), "--line-rate=0", "/k", kPicture});
  EXPECT_TRUE(WindowShows(expected, scale)) << ReadFile(dir_ / "window-output.txt");
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowScale, ::testing::Values(1, 2));

TEST_F(WindowHost, TheDefaultScaleFillsThisDesktopAtTwo) {
  const Image expected = HeadlessScreen({"/k", kPicture});
  StartWindow({"/k", kPicture});
  EXPECT_TRUE(WindowShows(expected, 2)) << ReadFile(dir_ / "window-output.txt");
}

TEST_F(WindowHost, ClosingTheWindowEndsTheRunWithStatusZero) {
  const Image expected = HeadlessScreen({"/k", kPicture});
  StartWindow({"--scale=1", "/k", kPicture});
  ASSERT_TRUE(WindowShows(expected, 1)) << ReadFile(dir_ / "window-output.txt");
  XClient client(x_.Name());
  ASSERT_TRUE(client.Usable());
  // The title bar names the file being shown, its place, its size and the program.
  EXPECT_NE(client.Find(std::string(kPicture) + ".pi \u2014 1/1 \u2014 320\u00D7200 \u2014 Orvale"), 0u);
  ASSERT_TRUE(client.Close("Orvale"));
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0));
}

TEST_F(WindowHost, ClosingTheWindowWhileAnImageLoadsEndsTheRunAtOnce) {
  // At five lines a second the load would take forty seconds.
  StartWindow({"--scale=1", "--line-rate=5", kPicture});
  XClient client(x_.Name());
  ASSERT_TRUE(client.Usable());
  ASSERT_TRUE(Eventually([&] { return client.Find("Orvale") != 0; }));
  ASSERT_TRUE(client.Close("Orvale"));
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0)) << ReadFile(dir_ / "window-output.txt");
}

TEST_F(WindowHost, AKeyPressedInTheWindowReachesTheProgram) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  // The pattern matches both pictures; a key at the first goes on to the second.
  const Image first = HeadlessScreen({"/k", "*"});
  std::vector<std::string> args = {"--headless", "--snapshots=expected", "--keys=x", "/k", "*"};
  ASSERT_EQ(RunOrv(args, dir_.path()).status, 0);
  const auto second = ReadPng(dir_ / "expected" / "0002.png");
  ASSERT_TRUE(second);
  StartWindow({"--scale=1", "--line-rate=0", "/k", "*"});
  ASSERT_TRUE(WindowShows(first, 1)) << ReadFile(dir_ / "window-output.txt");
  client.Type("x");
  EXPECT_TRUE(WindowShows(*second, 1));
  client.Type("x");
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0));
}

// The host's own keys in the window: q ends the whole run at the first of two pictures, Ctrl+C
// ends it as SIGINT does.
TEST_F(WindowHost, QInTheWindowEndsTheWholeRun) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  const Image first = HeadlessScreen({"/k", "*"});
  StartWindow({"--scale=1", "--line-rate=0", "/k", "*"});
  ASSERT_TRUE(WindowShows(first, 1)) << ReadFile(dir_ / "window-output.txt");
  client.Type("q");
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0));
  EXPECT_EQ(ReadFile(dir_ / "window-output.txt"), "\naqua_333x217_fs.pi\tpeer test: aqua_333x217_fs\n");
}

TEST_F(WindowHost, QDuringASlideshowEndsTheRunAtOnce) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  // No /k, and at five lines a second the first load would take forty seconds.
  StartWindow({"--scale=1", "--line-rate=5", "*"});
  ASSERT_TRUE(Eventually([&] { return client.Find("Orvale") != 0; }));
  client.Type("q");
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0)) << ReadFile(dir_ / "window-output.txt");
}

TEST_F(WindowHost, CtrlCInTheWindowEndsTheRunAsSigintDoes) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  const Image first = HeadlessScreen({"/k", "*"});
  StartWindow({"--scale=1", "--line-rate=0", "/k", "*"});
  ASSERT_TRUE(WindowShows(first, 1)) << ReadFile(dir_ / "window-output.txt");
  client.Type("c", true);
  const std::optional<int> status = WaitForEnd(pid_, 10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status;
}

// The title bar names each picture by the host's name of its file (never its DOS alias), its
// place among the pictures the run was given and its size; 'B' brings back the previous one.
TEST_F(WindowHost, TheTitleNamesThePictureItsPlaceAndTheOneBroughtBack) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  fs::rename(dir_ / "aqua_333x217_fs.pi", dir_ / "caf\xC3\xA9.pi");
  fs::rename(dir_ / (std::string(kPicture) + ".pi"), dir_ / "aurora.pi");
  StartWindow({"--scale=1", "--line-rate=0", "/k", "caf\xC3\xA9.pi", "aurora.pi"});
  const std::string cafe = "caf\xC3\xA9.pi \u2014 1/2 \u2014 333\u00D7217 \u2014 Orvale";
  ASSERT_TRUE(Eventually([&] { return client.Find(cafe) != 0; })) << ReadFile(dir_ / "window-output.txt");
  // The title comes with the load; a key typed before the picture waits would only open its
  // wait. The comment reaches the terminal at the wait.
  ASSERT_TRUE(Eventually([&] { return ReadFile(dir_ / "window-output.txt").ends_with("\tpeer test: aqua_333x217_fs"); }));
  client.Type("x");
  ASSERT_TRUE(Eventually([&] { return client.Find("aurora.pi \u2014 2/2 \u2014 320\u00D7200 \u2014 Orvale") != 0; }));
  client.Type("b");
  EXPECT_TRUE(Eventually([&] { return client.Find("caf\xC3\xA9.pi \u2014 previous \u2014 333\u00D7217 \u2014 Orvale") != 0; }));
  client.Type("x");
  EXPECT_TRUE(Eventually([&] { return client.Find("aurora.pi \u2014 2/2 \u2014 320\u00D7200 \u2014 Orvale") != 0; }));
  client.Type("q");
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0)) << ReadFile(dir_ / "window-output.txt");
}

// A window the user gives another size shows the screen at the largest 4:3 that fits, centred,
// each window pixel the screen pixel under its centre.
TEST_F(WindowHost, AResizedWindowShowsTheScreenAtTheLargestFourByThree) {
  XClient client(x_.Name());
  ASSERT_TRUE(client.Usable());
  const Image expected = HeadlessScreen({"/k", kPicture});
  StartWindow({"--scale=1", "--line-rate=0", "/k", kPicture});
  ASSERT_TRUE(WindowShows(expected, 1)) << ReadFile(dir_ / "window-output.txt");
  const unsigned long window = client.Find("Orvale");
  ASSERT_NE(window, 0u);
  const auto [left, top] = client.Origin(window);
  struct Size {
    int window_width, window_height, x, y, width, height;
  };
  for (const Size& size : {Size{.window_width = 900, .window_height = 600, .x = 50, .y = 0, .width = 800, .height = 600},
                           Size{.window_width = 500, .window_height = 500, .x = 0, .y = 62, .width = 500, .height = 375}}) {
    client.Resize(window, size.window_width, size.window_height);
    EXPECT_TRUE(Eventually([&] {
      const auto root = GrabScreen(x_.Name(), dir_ / "root.xwd");
      if (!root) return false;
      for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
          if (root->At(left + size.x + x, top + size.y + y) !=
              expected.At((2 * x + 1) * 640 / (2 * size.width), (2 * y + 1) * 480 / (2 * size.height)))
            return false;
      return true;
    })) << size.window_width << "x" << size.window_height;
  }
}

// The wheel scrolls as the arrow keys do: away from the user up, towards down, with Shift
// sideways; the screen is the one a headless run shows after those keys.
TEST_F(WindowHost, TheMouseWheelIsTheArrowKeys) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  WriteFile(dir_ / "big.pi", tools::EncodePi(PatternPicture(1280, 960)));
  ASSERT_EQ(RunOrv({"--headless", "--snapshots=expected", "--keys=<Up><Left><Down>", "/k", "big"}, dir_.path()).status, 0);
  std::vector<Image> after;
  for (const char* shot : {"0001.png", "0002.png", "0003.png", "0004.png"}) {
    const auto image = ReadPng(dir_ / "expected" / shot);
    ASSERT_TRUE(image) << shot;
    after.push_back(*image);
  }
  // Each key moved the view.
  for (std::size_t i = 1; i < after.size(); ++i) ASSERT_NE(after[i].rgb, after[i - 1].rgb) << i;
  StartWindow({"--scale=1", "--line-rate=0", "/k", "big"});
  ASSERT_TRUE(WindowShows(after[0], 1)) << ReadFile(dir_ / "window-output.txt");
  client.Wheel(true);
  EXPECT_TRUE(WindowShows(after[1], 1));
  client.Wheel(true, true);
  EXPECT_TRUE(WindowShows(after[2], 1));
  client.Wheel(false);
  EXPECT_TRUE(WindowShows(after[3], 1));
  client.Type("q");
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0));
}

// F11 is the window's, full screen as Alt+Enter is (which Xvfb, with no window manager, does
// not carry out): typed before x and q at the first of three pictures, the run shows two. With
// --dos-keys it is the program's key, which goes on from a picture as any key does.
TEST_F(WindowHost, F11IsTheWindowsUnlessEveryKeyIsTheProgramsOwn) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  fs::copy_file(dir_ / (std::string(kPicture) + ".pi"), dir_ / "zz.pi");
  const std::string titles[] = {"\naqua_333x217_fs.pi\tpeer test: aqua_333x217_fs",
                                "\n" + std::string(kPicture) + ".pi\t\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE7\x94\xBB\xE5\x83\x8F",
                                "\nzz.pi\t\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE7\x94\xBB\xE5\x83\x8F"};
  const Image first = HeadlessScreen({"/k", "*"});
  StartWindow({"--scale=1", "--line-rate=0", "/k", "*"});
  ASSERT_TRUE(WindowShows(first, 1)) << ReadFile(dir_ / "window-output.txt");
  client.Type("F11");
  client.Type("x");
  ASSERT_TRUE(Eventually([&] { return client.Find(std::string(kPicture) + ".pi \u2014 2/3") != 0; }));
  client.Type("q");
  ASSERT_EQ(WaitFor(pid_, 10s), std::optional<int>(0));
  EXPECT_EQ(ReadFile(dir_ / "window-output.txt"), titles[0] + titles[1] + "\n");
  StartWindow({"--scale=1", "--line-rate=0", "--dos-keys", "/k", "*"});
  ASSERT_TRUE(WindowShows(first, 1)) << ReadFile(dir_ / "window-output.txt");
  // A key typed while a picture loads is not the one its wait takes; the comment reaches the
  // terminal at the wait.
  client.Type("F11");
  ASSERT_TRUE(Eventually([&] { return ReadFile(dir_ / "window-output.txt").ends_with(titles[1]); }));
  client.Type("x");
  ASSERT_TRUE(Eventually([&] { return ReadFile(dir_ / "window-output.txt").ends_with(titles[2]); }));
  client.Type("F11");
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0));
  EXPECT_EQ(ReadFile(dir_ / "window-output.txt"), titles[0] + titles[1] + titles[2] + "\n");
}

// --delay in the window: each picture's wait goes on by itself, and the run ends at the last.
TEST_F(WindowHost, DelayGoesFromPictureToPictureByItself) {
  StartWindow({"--scale=1", "--line-rate=0", "--delay=0.2", "/k", "*"});
  EXPECT_EQ(WaitFor(pid_, 20s), std::optional<int>(0));
  EXPECT_EQ(ReadFile(dir_ / "window-output.txt"),
            "\naqua_333x217_fs.pi\tpeer test: aqua_333x217_fs\n" + std::string(kPicture) +
                ".pi\t\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE7\x94\xBB\xE5\x83\x8F\n");
}

// A terminal, not a pipe: what the user sees while the picture waits for its key is the title
// and the comment.
TEST_F(WindowHost, TheCommentIsOnTheTerminalWhileThePictureWaits) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  WriteFile(dir_ / "noted.pi", tools::EncodePi(CommentedPicture(64, 64, 3, "a comment")));
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const fs::path terminal = ptsname(master);
  StartWindow({"--scale=1", "--line-rate=0", "/k", "noted"}, terminal);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string seen;
  auto read_terminal = [&] {
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
  };
  EXPECT_TRUE(Eventually([&] {
    read_terminal();
    return seen.find("noted.pi\ta comment") != std::string::npos;
  })) << seen;
  EXPECT_FALSE(WaitFor(pid_, 0ms)) << "the run ended before its key";
  client.Type("q");
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0));
  read_terminal();
  EXPECT_TRUE(seen.ends_with("\r\n") || seen.ends_with("\n")) << seen;
  close(master);
}

// A run from the desktop that shows nothing says why in a message window, and waits for it.
TEST_F(WindowHost, ADesktopRunThatShowsNothingSaysWhyInAMessageWindow) {
  WriteFile(dir_ / "broken.pi", "PX not a picture");
  struct Case {
    std::vector<std::string> pictures;  // what the desktop hands over
    int status;
    std::string output;                 // a line of what it wrote (standard output and error)
  };
  const Case cases[] = {
      {.pictures = {(dir_ / "broken.pi").string()},
       .status = 1,
       .output = "orv: " + (dir_ / "broken.pi").string() + ": not a Pi file\n"},
      // Started from the menu, with no picture: the usage text goes where nobody reads it.
      {.pictures = {}, .status = 0, .output = kUsageLines.front()},
      // Names that no DOS path can hold never reach the program at all.
      {.pictures = {(dir_ / "gone-\xC3\xBC.pi").string()},
       .status = 1,
       .output = "orv: no picture matches '" + (dir_ / "gone-\xC3\xBC.pi").string() + "'\n"},
  };
  XClient client(x_.Name());
  ASSERT_TRUE(client.Usable());
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--exact-names", "--scale=1", "/k"};
    args.insert(args.end(), c.pictures.begin(), c.pictures.end());
    StartWindow(args);
    ASSERT_TRUE(Eventually([&] { return client.Find("Orvale: nothing to show") != 0; }))
        << ReadFile(dir_ / "window-output.txt");
    EXPECT_FALSE(WaitFor(pid_, 0ms));
    ASSERT_TRUE(client.Close("Orvale: nothing to show"));
    EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(c.status));
    EXPECT_NE(ReadFile(dir_ / "window-output.txt").find(c.output), std::string::npos)
        << ReadFile(dir_ / "window-output.txt");
  }
}

// A copy into a folder that is not there ends the run; from the desktop the user is told why
// where they look, and the run's status stays the program's.
TEST_F(WindowHost, ADesktopRunEndedByTheCopySaysWhyInAMessageWindow) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  const fs::path picture = dir_ / (std::string(kPicture) + ".pi");
  StartWindow({"--exact-names", "--scale=1", "--line-rate=0", "/k", picture.string()});
  ASSERT_TRUE(Eventually([&] { return client.Find(std::string(kPicture) + ".pi \u2014 1/1 \u2014 320\u00D7200 \u2014 Orvale") != 0; }))
      << ReadFile(dir_ / "window-output.txt");
  for (const char* key : {"c", "n", "o", "Return"}) client.Type(key);
  ASSERT_TRUE(Eventually([&] { return client.Find("Orvale: the run ended") != 0; }))
      << ReadFile(dir_ / "window-output.txt");
  EXPECT_FALSE(WaitFor(pid_, 0ms));
  ASSERT_TRUE(client.Close("Orvale: the run ended"));
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(3));
  EXPECT_NE(ReadFile(dir_ / "window-output.txt").find("orv: cannot copy into 'no': no such folder (DOS error 3); the run ended\n"),
            std::string::npos)
      << ReadFile(dir_ / "window-output.txt");
}

// A picture shown without /k is gone before it is seen: the user is told how to keep it, and
// the run still ends well.
TEST_F(WindowHost, ARunThatNeverWaitedHintsAtK) {
  constexpr std::string_view kHint = "orv: shown without waiting; /k waits for a key at each picture\n";
  StartWindow({"--scale=1", "--line-rate=0", kPicture});
  EXPECT_EQ(WaitFor(pid_, 30s), std::optional<int>(0));
  EXPECT_TRUE(ReadFile(dir_ / "window-output.txt").ends_with("\xE7\x94\xBB\xE5\x83\x8F\n" + std::string(kHint)))
      << ReadFile(dir_ / "window-output.txt");

  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  StartWindow({"--scale=1", "--line-rate=0", "/k", kPicture});
  ASSERT_TRUE(Eventually([&] { return client.Find(std::string(kPicture) + ".pi \u2014 1/1 \u2014 320\u00D7200 \u2014 Orvale") != 0; }));
  client.Type("Return");
  EXPECT_EQ(WaitFor(pid_, 30s), std::optional<int>(0));
  EXPECT_EQ(ReadFile(dir_ / "window-output.txt").find("/k waits"), std::string::npos)
      << ReadFile(dir_ / "window-output.txt");
}

// The copy question is in the title while it is open, with what has been typed: beside a wide
// picture the screen shows it where it cannot be seen.
TEST_F(WindowHost, TheTitleShowsTheCopyQuestionWhileItIsOpen) {
  XClient client(x_.Name());
  if (!client.CanType()) GTEST_SKIP() << "libXtst is not installed";
  fs::create_directory(dir_ / "ok");
  StartWindow({"--scale=1", "--line-rate=0", "/k", kPicture, "aqua_333x217_fs"});
  const std::string picture_title = std::string(kPicture) + ".pi \u2014 1/2 \u2014 320\u00D7200 \u2014 Orvale";
  ASSERT_TRUE(Eventually([&] { return client.Find(picture_title) != 0; })) << ReadFile(dir_ / "window-output.txt");
  client.Type("c");
  EXPECT_TRUE(Eventually([&] { return client.Find("Copy to:  \u2014 Enter ends the answer \u2014 Orvale") != 0; }));
  client.Type("o");
  client.Type("k");
  EXPECT_TRUE(Eventually([&] { return client.Find("Copy to: ok \u2014 Enter ends the answer \u2014 Orvale") != 0; }));
  client.Type("q");  // part of the answer, not the end of the run
  EXPECT_TRUE(Eventually([&] { return client.Find("Copy to: okq \u2014 Enter ends the answer \u2014 Orvale") != 0; }));
  client.Type("BackSpace");
  client.Type("Return");  // the copy is made, and the next picture shown
  EXPECT_TRUE(Eventually([&] { return client.Find("aqua_333x217_fs.pi \u2014 2/2 \u2014 333\u00D7217 \u2014 Orvale") != 0; }))
      << ReadFile(dir_ / "window-output.txt");
  EXPECT_TRUE(Eventually([&] { return fs::exists(dir_ / "ok" / (std::string(kPicture) + ".pi")); }));
  client.Type("q");
  EXPECT_EQ(WaitFor(pid_, 10s), std::optional<int>(0)) << ReadFile(dir_ / "window-output.txt");
}

// A display that cannot be reached leaves the run headless, with a word on standard error.
TEST(WindowFallback, WithoutAReachableDisplayTheRunIsHeadless) {
#ifndef ORV_HAVE_WINDOW
  GTEST_SKIP() << "built without the window";
#endif
  TempDir dir;
  fs::copy_file(fs::path(ORV_FIXTURES_DIR) / (std::string(kPicture) + ".pi"), dir / (std::string(kPicture) + ".pi"));
  const pid_t pid = Spawn({ORV_BINARY, "--snapshots=shots", "/k", kPicture}, {"DISPLAY=:64999"}, dir.path(),
                          dir / "output.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitFor(pid, 30s), std::optional<int>(0));
  EXPECT_NE(ReadFile(dir / "output.txt").find("orv: no window"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "shots" / "0001.png"));
}

// --terminal where there is no terminal says so, and the run goes on to the display there is
// (here one that cannot be reached, and so headless after all), in that order.
TEST(WindowFallback, TheTerminalAskedForWithoutATerminalGoesOnToTheWindow) {
#if !defined(ORV_HAVE_WINDOW) || !defined(ORV_HAVE_TERMINAL)
  GTEST_SKIP() << "built without the window or the terminal";
#endif
  TempDir dir;
  fs::copy_file(fs::path(ORV_FIXTURES_DIR) / (std::string(kPicture) + ".pi"), dir / (std::string(kPicture) + ".pi"));
  const pid_t pid = Spawn({ORV_BINARY, "--terminal", "--snapshots=shots", "/k", kPicture}, {"DISPLAY=:64999"},
                          dir.path(), dir / "output.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitFor(pid, 30s), std::optional<int>(0));
  const std::string output = ReadFile(dir / "output.txt");
  const std::size_t terminal = output.find("orv: --terminal: standard input and output are no terminal; running headless\n");
  const std::size_t window = output.find("orv: no window");
  EXPECT_TRUE(terminal != std::string::npos && window != std::string::npos && terminal < window) << output;
  EXPECT_TRUE(fs::exists(dir / "shots" / "0001.png"));
}

// A program whose window module is not beside it runs headless too, and says why.
TEST(WindowFallback, WithoutTheWindowModuleTheRunIsHeadless) {
#ifndef ORV_HAVE_WINDOW
  GTEST_SKIP() << "built without the window";
#endif
  TempDir dir;
  fs::copy_file(fs::path(ORV_FIXTURES_DIR) / (std::string(kPicture) + ".pi"), dir / (std::string(kPicture) + ".pi"));
  fs::copy_file(ORV_BINARY, dir / "orv");
  const pid_t pid = Spawn({(dir / "orv").string(), "--snapshots=shots", "/k", kPicture}, {"DISPLAY=:64999"},
                          dir.path(), dir / "output.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitFor(pid, 30s), std::optional<int>(0));
  EXPECT_NE(ReadFile(dir / "output.txt").find("orv: no window (the window module lib/orvale/hosts/window.so is not installed)"),
            std::string::npos)
      << ReadFile(dir / "output.txt");
  EXPECT_TRUE(fs::exists(dir / "shots" / "0001.png"));
}

}  // namespace
}  // namespace orv::test
