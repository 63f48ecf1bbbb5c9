// A display module built for another version of the display interface is refused, never called:
// one line names the module and both versions, and the run goes on headless, showing what a
// headless run shows; so does a run whose module is missing. The program is copied into a folder
// of its own, with the test's module (or none) where it looks for the window's or the terminal's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/display_module.h"
#include "support/orv_process.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

#ifdef ORV_HAVE_WINDOW
constexpr bool kWindowBuilt = true;
#else
constexpr bool kWindowBuilt = false;
#endif
#ifdef ORV_HAVE_TERMINAL
constexpr bool kTerminalBuilt = true;
#else
constexpr bool kTerminalBuilt = false;
#endif

// The line of a module built for the next interface version.
std::string Refusal(const std::string& kind, const std::string& module) {
  return "orv: the " + kind + " module lib/orvale/hosts/" + module + " is built for display interface " +
         std::to_string(ORV_DISPLAY_INTERFACE_VERSION + 1) + ", this program for " +
         std::to_string(ORV_DISPLAY_INTERFACE_VERSION) + "; running headless";
}

struct RefusalCase {
  const char* name;
  const char* module;  // the file in lib/orvale/hosts; nullptr: none there
  const char* kind;    // the display, as a skipped test names it
  std::string line;    // on standard error
  std::vector<std::string> options;
  std::vector<std::string> environment;
  bool built;  // the build makes that module
};

class RefusedModule : public ::testing::TestWithParam<RefusalCase> {};

// The program in a folder of its own, with the case's module where it looks for that display's.
void InstallBeside(const TempDir& dir, const RefusalCase& c) {
  fs::copy_file(OrvBinary(), dir / "orv");
  if (!c.module) return;
  fs::create_directories(dir / "lib/orvale/hosts");
  fs::copy_file(ORV_OTHER_VERSION_MODULE, dir / "lib/orvale/hosts" / c.module);
}

TEST_P(RefusedModule, SaysWhichVersionsAndRunsHeadless) {
  const RefusalCase& c = GetParam();
  if (!c.built) GTEST_SKIP() << "built without the " << c.kind;
  TempDir dir;
  InstallBeside(dir, c);
  fs::copy_file(fs::path(ORV_SOURCE_DIR) / "samples/sakura.pi", dir / "sakura.pi");
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--snapshots=shots", "/k", "sakura.pi"});

  // On a terminal of its own, so that the terminal's module is the one asked for with --terminal.
  PtyRun run(args, dir.path(), PtyOptions{.binary = (dir / "orv").string(), .environment = c.environment});
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_NE(run.Out().find(c.line + "\r\n"), std::string::npos) << run.Out();

  // What a headless run of the same shows at its one wait.
  const RunResult headless = RunOrv({"--headless", "--console=off", "--snapshots=headless", "/k", "sakura.pi"}, dir.path());
  EXPECT_EQ(headless.status, 0);
  EXPECT_EQ(ReadFile(dir / "shots/0001.png"), ReadFile(dir / "headless/0001.png"));
  EXPECT_FALSE(fs::exists(dir / "shots/0002.png"));
}

// The usage text is shown before any video mode is set: the display never opens, and its module is
// never loaded, so nothing is said of it.
TEST_P(RefusedModule, IsNotLoadedByARunThatNeverShowsTheScreen) {
  const RefusalCase& c = GetParam();
  if (!c.built) GTEST_SKIP() << "built without the " << c.kind;
  TempDir dir;
  InstallBeside(dir, c);
  PtyRun run(c.options, dir.path(), PtyOptions{.binary = (dir / "orv").string(), .environment = c.environment});
  EXPECT_TRUE(run.Wait().has_value());
  EXPECT_NE(run.Out().find("/k"), std::string::npos) << "the usage text: " << run.Out();
  EXPECT_EQ(run.Out().find("orv: "), std::string::npos) << run.Out();
}

INSTANTIATE_TEST_SUITE_P(
    Modules, RefusedModule,
    ::testing::Values(RefusalCase{.name = "Window",
                                  .module = "window.so",
                                  .kind = "window",
                                  .line = Refusal("window", "window.so"),
                                  .environment = {"DISPLAY=:64999"},
                                  .built = kWindowBuilt},
                      RefusalCase{.name = "Terminal",
                                  .module = "terminal.so",
                                  .kind = "terminal",
                                  .line = Refusal("terminal", "terminal.so"),
                                  .options = {"--terminal"},
                                  .built = kTerminalBuilt},
                      RefusalCase{.name = "TerminalMissing",
                                  .module = nullptr,
                                  .kind = "terminal",
                                  .line = "orv: no terminal drawing (the terminal module lib/orvale/hosts/terminal.so is "
                                          "not installed); running headless",
                                  .options = {"--terminal"},
                                  .built = kTerminalBuilt}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orv::test
