// orv on a web page: the functions that the page's script (web/orvale.js) calls. The page makes
// one WebHost and runs the program through it, one run at a time.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front/settings.h"
#include "host/dos_parameters.h"
#include "host/exit_status.h"
#include "host/host_options.h"
#include "host/standard_streams.h"
#include "host/web/web_page.h"
#include "host/web/web_png.h"
#include "host/web/web_session.h"

namespace orv::host {
namespace {

constexpr const char* kCanvas = "#screen";

class WebHost {
 public:
  WebHost() { emscripten_set_keydown_callback(kCanvas, this, true, &WebHost::OnKeyDown); }
  ~WebHost() { emscripten_set_keydown_callback(kCanvas, nullptr, true, nullptr); }
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  int Run(const std::vector<std::string_view>& arguments);
  void Stop() {
    if (session_) session_->Stop();
  }
  void Type(std::string_view utf8) {
    if (session_) session_->Type(utf8);
  }
  WebPng& Png() { return png_; }

 private:
  static EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* host);

  WebSession* session_ = nullptr;  // the run in progress
  WebPng png_;                     // the last "Save PNG"
};

// The terminal mirror's text and the report's lines go to the page, whose list of messages is
// where this host's standard error shows.
void ConnectPage(platform::Machine& pc, platform::MirrorEncoding encoding) {
  pc.mirror.SetEncoding(encoding);
  pc.mirror.SetSink([](std::string_view bytes) { page::ConsoleText(bytes); });
  pc.report.SetSink([](std::string_view line) { page::ReportLine(Printable(line)); });
}

int WebHost::Run(const std::vector<std::string_view>& arguments) {
  const CommandLineResult parsed = ParseCommandLine(arguments);
  if (!parsed.ok()) {
    page::ReportLine(parsed.error);
    return ExitStatus({.bad_host_option = true});
  }
  const HostOptions& options = parsed.line.options;
  WebSession session(options.LineRate(true), options.dos_keys);
  platform::Machine pc(options.memory);
  pc.SetExactNames(options.exact_names);
  ConnectPage(pc, options.console);
  const std::optional<std::vector<std::string>> parameters = DosParameters(parsed.line, pc);
  if (!parameters) return ExitStatus({.reported = true});
  pc.SetParameters(*parameters);
  for (u16 code : options.type_ahead.Codes()) pc.keyboard.Hold(code);
  pc.SetHost(&session);
  session_ = &session;
  const u8 code = platform::RunUntilEnd([&pc] { front::ProgramEntry(pc); }).value_or(0);
  session_ = nullptr;
  pc.mirror.FinishLine();
  session.ShowLastScreen(pc);
  return ExitStatus({.program_exit_code = code, .ending_signal = session.EndingSignal(), .reported = pc.report.Any()});
}

EM_BOOL WebHost::OnKeyDown(int, const EmscriptenKeyboardEvent* e, void* data) {
  auto* host = static_cast<WebHost*>(data);
  const WebKey key{e->code, e->key, e->shiftKey != 0, e->ctrlKey != 0, e->altKey != 0, e->metaKey != 0};
  const std::vector<u16> codes = BiosKeysFor(key);
  if (codes.empty() || !host->session_) return EM_FALSE;  // the browser's own key
  host->session_->Key(key);
  return EM_TRUE;
}

}  // namespace
}  // namespace orv::host

extern "C" {

EMSCRIPTEN_KEEPALIVE orv::host::WebHost* orv_web_host_new() { return new orv::host::WebHost(); }

// Runs the program with these arguments (host options and DOS parameters, as on the command
// line), given as `count` UTF-8 strings one after the other, each ended by a NUL; returns the
// exit status. It returns to the page at every wait: the page awaits it as a promise.
EMSCRIPTEN_KEEPALIVE int orv_web_run(orv::host::WebHost* host, const char* strings, int count) {
  std::vector<std::string_view> arguments;
  for (int i = 0; i < count; ++i) {
    arguments.emplace_back(strings);
    strings += arguments.back().size() + 1;
  }
  return host->Run(arguments);
}

EMSCRIPTEN_KEEPALIVE void orv_web_stop(orv::host::WebHost* host) { host->Stop(); }

EMSCRIPTEN_KEEPALIVE void orv_web_type(orv::host::WebHost* host, const char* utf8) { host->Type(utf8); }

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
