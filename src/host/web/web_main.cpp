// orv on a web page: the functions that the page's script (web/page.js) calls. The page makes
// one WebHost and runs the program through it, one run at a time, as the native entry does: the
// run's sequence is the core's (host/program_run.h), on the table's "page" display.
#include <emscripten.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/exit_status.h"
#include "host/host_options.h"
#include "host/program_run.h"
#include "host/standard_streams.h"
#include "host/web/web_page.h"
#include "host/web/web_png.h"

namespace orv::host {
namespace {

// The terminal mirror's text and the report's lines go to the page, whose list of messages is
// where this host's standard error shows. The page writes no snapshots.
constexpr HostPlace kPagePlace{
    .display = "page",
    .console = page::ConsoleText,
    .report = page::ReportLine,
    .write_screen = nullptr,
};

class WebHost {
 public:
  int Run(const std::vector<std::string_view>& arguments);
  WebPng& Png() { return png_; }

 private:
  WebPng png_;  // the last "Save PNG"
};

int WebHost::Run(const std::vector<std::string_view>& arguments) {
  const CommandLineResult parsed = ParseCommandLine(arguments);
  if (!parsed.ok()) {
    page::ReportLine(Printable(parsed.error));
    return ExitStatus({.bad_host_option = true});
  }
  return ExitStatus(RunProgram(parsed.line, kPagePlace));
}

}  // namespace
}  // namespace orv::host

extern "C" {

EMSCRIPTEN_KEEPALIVE orv::host::WebHost* orv_web_host_new() { return new orv::host::WebHost(); }

// Runs the program with these arguments (host options and DOS parameters, as on the command
// line), given as `count` UTF-8 strings one after the other, each ended by a NUL; returns the
// exit status. It returns to the page at every wait: the page awaits it as a promise. What the
// page asks of a run in progress (text typed, the run's end) it keeps for the run to take.
EMSCRIPTEN_KEEPALIVE int orv_web_run(orv::host::WebHost* host, const char* strings, int count) {
  std::vector<std::string_view> arguments;
  for (int i = 0; i < count; ++i) {
    arguments.emplace_back(strings);
    strings += arguments.back().size() + 1;
  }
  return host->Run(arguments);
}

// "Save PNG", in two steps around the browser's compression: the picture at `host_path` decoded
// (0, or 1 with orv_web_png_message saying why), its rows taken and compressed by the page, then
// the file made around them.
EMSCRIPTEN_KEEPALIVE int orv_web_png_decode(orv::host::WebHost* host, const char* host_path) {
  return host->Png().Decode(host_path) ? 0 : 1;
}
EMSCRIPTEN_KEEPALIVE const unsigned char* orv_web_png_rows(orv::host::WebHost* host) { return host->Png().Rows().data(); }
EMSCRIPTEN_KEEPALIVE int orv_web_png_rows_size(orv::host::WebHost* host) {
  return static_cast<int>(host->Png().Rows().size());
}
EMSCRIPTEN_KEEPALIVE const char* orv_web_png_message(orv::host::WebHost* host) { return host->Png().Message().c_str(); }
EMSCRIPTEN_KEEPALIVE const unsigned char* orv_web_png_finish(orv::host::WebHost* host, const unsigned char* compressed,
                                                            int size) {
  return host->Png().Finish(compressed, static_cast<std::size_t>(size)).data();
}
EMSCRIPTEN_KEEPALIVE int orv_web_png_file_size(orv::host::WebHost* host) { return static_cast<int>(host->Png().File().size()); }

}
