// pi2png: Pi pictures to PNG files, a folder at a time, and thumbnails for file managers.
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pi2png/command_line.h"
#include "pi2png/convert.h"
#include "platform/host_path.h"
#include "platform/process_signals.h"

namespace {

using namespace orv::pi2png;

constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;
constexpr char kVersionLine[] = "pi2png (Orvale) " ORV_VERSION "\n";

// A signal that ends the run takes the temporary files with it, then ends the run as it would
// have without us.
void OnSignal(int signal) {
  // This comes first because the signal raised below ends the process.
  RemoveTemporaryFiles();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  // The signal is blocked while its own handler runs, so this one waits until the handler returns.
  // The default action then applies, and the parent process sees a death by signal, not an exit
  // status.
  raise(signal);
}

// A signal that was ignored when the run started (nohup) stays ignored.
void CatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  orv::platform::CatchUnlessIgnored(orv::platform::kEndingSignals, action);
}

int Cores() {
  cpu_set_t set;
  // Counts the processors this process may run on: bound to two of eight, it gives 2. The fallback
  // below may get -1 from sysconf, which max turns into 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

int Thumbnail(const CommandLine& line) {
  Decoder decoder;
  const std::string& input = line.batch.inputs[0];
  const Outcome outcome = MakeThumbnail(decoder, input, line.batch.inputs[1], line.thumbnail_size);
  if (outcome.status == Status::kConverted) return kExitOk;
  std::fprintf(stderr, "pi2png: %s: %s\n", orv::platform::host_path::Printable(input).c_str(), orv::platform::host_path::Printable(outcome.message).c_str());
  return kExitFailed;
}

}  // namespace

// A picture taller than a whole deflate takes zlib's few hundred kilobytes of deflate state and
// gives them back (a whole picture's compressor and rows stay with the worker): the heap keeps
// them for the next one rather than handing them to the system and asking again, 4-8 system
// calls a picture. What it keeps is bounded, not grown by the number of files.
void KeepTheHeapBetweenPictures() {
  constexpr int kKeptBytes = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
  mallopt(M_MMAP_THRESHOLD, kKeptBytes);
}

int main(int argc, char** argv) {
  KeepTheHeapBetweenPictures();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine line = ParseCommandLine(arguments, Cores());
  CatchEndingSignals();
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(kUsage, stdout);
      return kExitOk;
    case CommandLine::Action::kVersion:
      std::fputs(kVersionLine, stdout);
      return kExitOk;
    case CommandLine::Action::kUsageError:
      std::fprintf(stderr, "pi2png: %s\n%s", orv::platform::host_path::Printable(line.error).c_str(), kUsage);
      return kExitUsage;
    case CommandLine::Action::kThumbnail:
      return Thumbnail(line);
    case CommandLine::Action::kConvert:
      break;
  }
  line.batch.progress = isatty(STDERR_FILENO) == 1;
  return RunBatch(line.batch, stderr) == 0 ? kExitOk : kExitFailed;
}
