/*
 * Asks the tmux program up to two questions under one shared deadline and judges from the answers
 * whether the outside terminal shows 24-bit colour. AskTmux runs each command through RunTmux,
 * which collects the output from a pipe and reaps the child, then splits the text into a
 * TmuxClient. ShowsRgb works on that struct alone: first the feature list, then the override
 * entries whose pattern matches the terminal's name.
 */
#include "host/terminal/terminal_tmux.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <string_view>

extern char** environ;

namespace orv::host {
namespace {

using Clock = std::chrono::steady_clock;

// Both questions together must be answered within this: a tmux that hangs delays the start no
// longer, and is then taken to have said nothing.
constexpr auto kPatience = std::chrono::milliseconds(500);
// An answer is a few lines; more is no answer.
constexpr std::size_t kLargestAnswer = 64 * 1024;

// The standard output of `tmux ARGS...` when it exits with status 0 in time.
std::optional<std::string> RunTmux(std::vector<std::string> args, Clock::time_point deadline) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  args.insert(args.begin(), "tmux");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go: while it is open, the read below would never see
  // the end of the output.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string answer;
  bool whole = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    // The time left is worked out anew on each pass, so output that trickles in cannot stretch the
    // deadline.
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) break;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
    if (answer.size() > kLargestAnswer) break;
  }
  close(out[0]);
  // Without end of file the child may still be running; killing it keeps the wait below from
  // lasting as long as it does.
  if (!whole) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return answer;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The items of a list split at `separator`.
std::vector<std::string_view> Items(std::string_view list, char separator) {
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t at = list.find(separator);
    items.push_back(list.substr(0, at));
    if (at == std::string_view::npos) return items;
    list.remove_prefix(at + 1);
  }
}

// A capability may carry a value: "RGB=8" counts as "RGB", and one without '=' is compared whole.
bool NamesRgb(std::string_view capability) {
  const std::string_view name = capability.substr(0, capability.find('='));
  return name == "RGB" || name == "Tc";
}

}  // namespace

std::optional<TmuxClient> AskTmux() {
  const Clock::time_point deadline = Clock::now() + kPatience;
  const std::optional<std::string> client = RunTmux({"display-message", "-p", "#{client_termfeatures}|#{client_termname}"}, deadline);
  if (!client) return std::nullopt;
  TmuxClient answer;
  const std::vector<std::string> line = Lines(*client);
  if (!line.empty()) {
    // "256,RGB|xterm" splits at the last bar into features "256,RGB" and name "xterm"; without a
    // bar the whole line is features and the name stays empty.
    const std::size_t bar = line[0].rfind('|');
    answer.features = line[0].substr(0, bar);
    if (bar != std::string::npos) answer.term_name = line[0].substr(bar + 1);
  }
  // Failure here only leaves the overrides empty; the features already read are still returned.
  if (const std::optional<std::string> overrides = RunTmux({"show-options", "-gv", "terminal-overrides"}, deadline))
    answer.overrides = Lines(*overrides);
  return answer;
}

bool ShowsRgb(const TmuxClient& client) {
  for (std::string_view feature : Items(client.features, ','))
    if (feature == "RGB") return true;
  if (client.term_name.empty()) return false;
  for (const std::string& entry : client.overrides) {
    const std::vector<std::string_view> parts = Items(entry, ':');
    // Items gives at least one part even for an empty string, so parts[0] exists; the copy gives
    // fnmatch the terminating null that a view lacks.
    const std::string pattern(parts[0]);
    if (fnmatch(pattern.c_str(), client.term_name.c_str(), 0) != 0) continue;
    for (std::size_t i = 1; i < parts.size(); ++i)
      if (NamesRgb(parts[i])) return true;
  }
  return false;
}

}  // namespace orv::host
