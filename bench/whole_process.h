#pragma once
// Whole processes as users run them: folders of pictures made once, a program run quietly, and
// the same benchmark for this build's program and, side by side in one run, for an older build's
// (ORV_BENCH_BASELINE names a folder holding its orv and pi2png).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pi_writer/pi_writer.h"

namespace orv::bench {

namespace fs = std::filesystem;

// One folder per benchmark program and process, removed when the program ends.
inline fs::path Root() {
  static const fs::path root = [] {
    const fs::path r = fs::temp_directory_path() / ("orv_bench_" + std::to_string(getpid()));
    struct Remove {
      fs::path path;
      ~Remove() {
        std::error_code ec;
        fs::remove_all(path, ec);
      }
    };
    static Remove remove{r};
    return r;
  }();
  return root;
}

// A file of `bytes` named `name` in this process's folder, which goes when the program ends.
inline std::string ScratchFile(const std::string& name, const std::string& bytes) {
  fs::create_directories(Root());
  const fs::path path = Root() / name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// A folder of `count` pictures made by `make(i)`, made once.
inline fs::path Folder(const std::string& name, int count, const std::function<tools::PiPicture(int)>& make) {
  const fs::path folder = Root() / name;
  if (fs::exists(folder)) return folder;
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    const std::string bytes = tools::EncodePi(make(i));
    char file[32];
    std::snprintf(file, sizeof file, "p%04d.pi", i);
    std::ofstream(folder / file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return folder;
}

struct Ran {
  int status;
  long max_rss_kb;
  double seconds;      // wall time
  double cpu_seconds;  // user and system time: what a busy machine disturbs least
};

// The program's status, its peak resident memory and its wall time, its output thrown away; run
// in the folder `cwd` when one is given.
inline Ran RunQuiet(std::vector<std::string> args, const fs::path& cwd = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, took.count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// A build whose programs a benchmark runs: this one's, or the baseline's.
struct Build {
  std::string name;  // "" for this build, "baseline" for the other
  std::string orv;
  std::string pi2png;
};

inline std::vector<Build> Builds(const std::string& orv, const std::string& pi2png) {
  std::vector<Build> builds = {{"", orv, pi2png}};
  if (const char* baseline = std::getenv("ORV_BENCH_BASELINE"); baseline && *baseline)
    builds.push_back({"baseline", std::string(baseline) + "/orv", std::string(baseline) + "/pi2png"});
  return builds;
}

// Registers `run` once per build, the baseline's under the name with "/baseline" after it.
inline std::vector<benchmark::internal::Benchmark*> RegisterPerBuild(
    const std::string& name, const std::string& orv, const std::string& pi2png,
    const std::function<void(benchmark::State&, const Build&)>& run) {
  std::vector<benchmark::internal::Benchmark*> registered;
  for (const Build& build : Builds(orv, pi2png)) {
    const std::string full = build.name.empty() ? name : name + "/" + build.name;
    registered.push_back(benchmark::RegisterBenchmark(full.c_str(), [run, build](benchmark::State& s) { run(s, build); }));
  }
  return registered;
}

// The time that each picture past the first adds to a run: a run over `many` pictures less a
// run over one, per extra picture. Its processor time (user and system) is each iteration's
// manual time; its wall time is the counter wall_us.
inline void PerExtraPicture(benchmark::State& state, const std::vector<std::string>& many_args,
                            const std::vector<std::string>& one_args, int many) {
  double wall = 0;
  for (auto _ : state) {
    const Ran all = RunQuiet(many_args);
    const Ran one = RunQuiet(one_args);
    if (all.status != 0 || one.status != 0) state.SkipWithError("the program failed");
    state.SetIterationTime((all.cpu_seconds - one.cpu_seconds) / (many - 1));
    wall += (all.seconds - one.seconds) / (many - 1);
  }
  state.counters["wall_us"] = wall * 1e6 / static_cast<double>(state.iterations());
}

}  // namespace orv::bench
