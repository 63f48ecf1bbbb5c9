// ORV_TERMINAL_DEBUG=FILE: what the terminal's detection asked, what the terminal answered and what
// was chosen, in FILE once the terminal is given back, as printable text; FILE is made new, for the
// user alone, and a name that exists already (a file, a FIFO, a link) is left as it was.
#ifdef ORV_HAVE_TERMINAL
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "support/orv_process.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// What a sixel terminal answers to the detection's query: its name, then its attributes (4: sixel).
constexpr std::string_view kAnswer = "\x1bP>|TestTerm 1.0\x1b\\\x1b[?62;4c";

struct LoggedRun {
  std::string out;
  std::optional<int> status;
};

// The program on a picture until its first frame is out, then ended by Ctrl+\.
LoggedRun RunLogged(const TempDir& dir, const fs::path& log, const std::string& protocol, bool answer) {
  fs::copy_file(fs::path(ORV_SOURCE_DIR) / "samples/sakura.pi", dir / "sakura.pi", fs::copy_options::overwrite_existing);
  PtyRun pty({"--terminal=" + protocol, "--line-rate=0", "/k", "sakura.pi"}, dir.path(),
             PtyOptions{.size = {40, 100, 1400, 1000}, .environment = {"ORV_TERMINAL_DEBUG=" + log.string()}});
  if (answer) {
    pty.ReadUntil([](const std::string& out) { return out.find("\x1b[c") != std::string::npos; });
    pty.Type(kAnswer);
  }
  pty.ReadUntilQuiet(std::chrono::milliseconds(500));
  pty.Type("\x1c");
  LoggedRun run;
  run.status = pty.Wait();
  run.out = pty.Out();
  return run;
}

std::string Field(const std::string& log, const std::string& label) {
  std::istringstream lines(log);
  std::string joined;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(label + ": ")) joined += line.substr(label.size() + 2);
  return joined;
}

TEST(TerminalDebug, LogsTheQueryTheAnswersAndTheChoiceToANewPrivateFile) {
  TempDir dir;
  const fs::path log = dir / "detection.log";
  const LoggedRun run = RunLogged(dir, log, "auto", true);
  EXPECT_EQ(run.status, 0);
  struct stat s {};
  ASSERT_EQ(lstat(log.c_str(), &s), 0) << run.out;
  EXPECT_TRUE(S_ISREG(s.st_mode));
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  const std::string text = ReadFile(log);
  for (const char c : text) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(static_cast<unsigned char>(c));
  EXPECT_TRUE(Field(text, "asked").starts_with("\\e[>q\\e_Gi=31")) << text;
  EXPECT_TRUE(Field(text, "asked").ends_with("\\e[c")) << text;
  EXPECT_EQ(Field(text, "answered"), "\\eP>|TestTerm 1.0\\e\\\\\\e[?62;4c") << text;
  EXPECT_EQ(Field(text, "chose"), "sixel, 256 colours") << text;
  EXPECT_NE(Field(text, "environment").find("TERM=xterm-256color"), std::string::npos) << text;
  // Nothing of it went to the terminal.
  EXPECT_EQ(run.out.find("TestTerm"), std::string::npos);
}

struct ExistingCase {
  const char* name;
  std::function<void(const fs::path& log, const fs::path& dir)> make;
  std::function<void(const fs::path& log, const fs::path& dir)> expect_unchanged;
};

class TerminalDebugWhereSomethingIs : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(TerminalDebugWhereSomethingIs, WritesNothingAndSaysSo) {
  TempDir dir;
  const fs::path log = dir / "detection.log";
  GetParam().make(log, dir.path());
  const LoggedRun run = RunLogged(dir, log, "symbols", false);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("orv: ORV_TERMINAL_DEBUG: " + log.string() + " exists already; the terminal's log is not written"),
            std::string::npos)
      << run.out;
  GetParam().expect_unchanged(log, dir.path());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TerminalDebugWhereSomethingIs,
    ::testing::Values(
        ExistingCase{.name = "File",
                     .make = [](const fs::path& log, const fs::path&) { WriteFile(log, "kept"); },
                     .expect_unchanged = [](const fs::path& log, const fs::path&) { EXPECT_EQ(ReadFile(log), "kept"); }},
        ExistingCase{.name = "Fifo",
                     .make = [](const fs::path& log, const fs::path&) { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); },
                     .expect_unchanged = [](const fs::path& log, const fs::path&) { EXPECT_TRUE(fs::is_fifo(log)); }},
        ExistingCase{.name = "LinkToNothing",
                     .make = [](const fs::path& log, const fs::path& dir) { fs::create_symlink(dir / "target", log); },
                     .expect_unchanged =
                         [](const fs::path& log, const fs::path& dir) {
                           EXPECT_TRUE(fs::is_symlink(log));
                           EXPECT_FALSE(fs::exists(dir / "target"));
                         }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orv::test
#endif
