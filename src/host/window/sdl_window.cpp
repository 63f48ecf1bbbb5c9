#include <SDL.h>
#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/hosted_display.h"
#include "host/keys/typed_text.h"
#include "host/picture_geometry.h"
#include "host/picture_scaling.h"
#include "host/window/sdl_keys.h"

namespace orv::host {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kWidth = ORV_SCREEN_WIDTH;
constexpr int kHeight = ORV_SCREEN_HEIGHT;
constexpr int kBytesPerPixel = 3;
constexpr int kAssumedRefreshRate = 60;
// While a load runs unpaced, events are taken this often at most: often enough for keys and the
// close button, rarely enough to cost the decoder nothing.
constexpr auto kPumpInterval = milliseconds(10);
// An idle window wakes this seldom when nothing happens; SDL sleeps in between.
constexpr int kIdleWakeMilliseconds = 1000;
// The title of a window that shows no picture yet.
constexpr const char* kUntitled = "Orvale";

struct WindowOptions {
  int scale = 0;  // 0: the largest that fits the desktop, at most 2
  bool fullscreen = false;
  bool dos_keys = false;  // F11 is the program's key, not full screen
};

// The video drivers of the displays the environment names.
std::string VisibleDrivers() {
  std::string drivers;
  auto add = [&](const char* variable, const char* driver) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return;
    if (!drivers.empty()) drivers += ',';
    drivers += driver;
  };
  add("DISPLAY", "x11");
  add("WAYLAND_DISPLAY", "wayland");
  return drivers;
}

// X titles are text in the process's locale, and a process that never set one is in "C", where
// SDL leaves a title that is not ASCII out of the window's UTF-8 name: a file named café.pi would
// keep the title bar at its last ASCII name. The user's own locale, or else C.UTF-8, makes them
// text; nothing else in the program reads the locale.
void TitlesInUtf8() {
  if (std::setlocale(LC_CTYPE, "") && std::string_view(nl_langinfo(CODESET)) == "UTF-8") return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C");
}

class SdlWindow final : public HostedDisplay {
 public:
  SdlWindow(const orv_host_imports& imports, const WindowOptions& options)
      : HostedDisplay(imports), options_(options), rgb_(kWidth * kHeight * kBytesPerPixel) {}
  ~SdlWindow() override { Destroy(); }

  bool Open() override;
  void Present() override;
  void PresentIfDue() override;
  void Idle(std::chrono::nanoseconds timeout) override;
  void WaitForKey() override;
  void WaitForKeyUntil(Clock::time_point deadline) override;
  void SetTitle(std::string_view title) override;
  void ShowMessage(std::string_view title, std::string_view text) override;

 private:
  bool Fail(const char* what);
  bool CreateWindow();
  int Scale() const;
  void Draw();
  static bool WholeMultiple(const PictureRect& fit);
  SDL_Texture* Scaled(const PictureRect& fit);
  void Show();
  int MillisecondsToWait() const;
  void Blink();
  // Until a key is in the buffer, the deadline (if any) has passed or the run has ended.
  void WaitUntil(std::optional<Clock::time_point> deadline);
  void TakeEvents(int wait_milliseconds);
  void Handle(const SDL_Event& event);
  void HandleKey(const SDL_Keysym& key);
  void HandleText(std::string_view utf8);
  void HandleWheel(const SDL_MouseWheelEvent& wheel);
  void ToggleFullscreen();
  void Close();
  void Destroy();

  WindowOptions options_;
  bool initialised_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<u8> rgb_;
  // The picture at the window's size when that is no whole multiple of the screen.
  std::optional<NearestScaler> scaler_;
  SDL_Texture* scaled_texture_ = nullptr;
  std::vector<u8> scaled_rgb_;
  bool needs_draw_ = false;
  // Shift as the events so far left it: SDL's own state is the keyboard's after every event
  // taken, a Shift let go after the wheel's turn included.
  bool shift_ = false;
  bool closed_ = false;  // by the user: the process ends without tearing the window down
  // In the clock's own ticks: a second divided in whole seconds would be no time at all.
  Clock::duration frame_interval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / kAssumedRefreshRate;
  Clock::time_point last_present_{};
  Clock::time_point last_pump_{};
};

bool SdlWindow::Fail(const char* what) {
  host_.Report(std::string("no window (") + what + ": " + SDL_GetError() + "); running headless");
  Destroy();
  return false;
}

bool SdlWindow::Open() {
  // Ctrl+C in the terminal ends the viewer as it does a headless run, not through the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A 640x480 picture needs no GPU: the software renderer starts in a fraction of the time of a
  // GL context (seconds on a machine without a GPU driver) and shows the pixels exactly. The
  // environment's SDL_RENDER_DRIVER still wins for a user who wants another.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // Only a display a user can see will do: SDL would otherwise fall back to an offscreen driver
  // and the run would wait for keys nobody can press.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, VisibleDrivers().c_str(), SDL_HINT_DEFAULT);
  TitlesInUtf8();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init");
  initialised_ = true;
  if (!CreateWindow()) return false;
  SDL_StartTextInput();
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    frame_interval_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / mode.refresh_rate;
  return true;
}

bool SdlWindow::CreateWindow() {
  const int scale = Scale();
  const Uint32 flags = SDL_WINDOW_RESIZABLE | (options_.fullscreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : Uint32{0});
  window_ = SDL_CreateWindow(kUntitled, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale, kHeight * scale, flags);
  if (!window_) return Fail("SDL_CreateWindow");
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return Fail("SDL_CreateRenderer");
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (!texture_) return Fail("SDL_CreateTexture");
  return true;
}

int SdlWindow::Scale() const {
  if (options_.scale > 0) return options_.scale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) return DefaultScale(usable.w, usable.h);
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) return DefaultScale(desktop.w, desktop.h);
  return 1;
}

void SdlWindow::Present() {
  if (!renderer_) return;
  if (!host_.ScreenChanged()) {
    if (needs_draw_) Draw();
    return;
  }
  // Something changed: the cursor shows at once, as it does on a PC after a key or output.
  host_.Showing();
  Show();
}

void SdlWindow::Show() {
  host_.ScreenRgb(rgb_.data());
  SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kWidth * kBytesPerPixel);
  Draw();
}

// Until the next event, or the cursor's next blink on the text screen.
int SdlWindow::MillisecondsToWait() const {
  const Clock::duration left = host_.UntilBlink();
  if (left == Clock::duration::max()) return kIdleWakeMilliseconds;
  return static_cast<int>(std::clamp<long long>(std::chrono::ceil<milliseconds>(left).count(), 1, kIdleWakeMilliseconds));
}

void SdlWindow::Blink() {
  if (renderer_ && host_.Blink()) Show();
}

void SdlWindow::PresentIfDue() {
  if (Clock::now() - last_present_ >= frame_interval_) Present();
}

void SdlWindow::Draw() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const PictureRect fit = FillPicture(width, height);
  const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, WholeMultiple(fit) ? texture_ : Scaled(fit), nullptr, &target);
  SDL_RenderPresent(renderer_);
  needs_draw_ = false;
  last_present_ = Clock::now();
}

bool SdlWindow::WholeMultiple(const PictureRect& fit) {
  return fit.width % kWidth == 0 && fit.height == fit.width / kWidth * kHeight;
}

// The renderer's own stretch rounds as it likes; a size in between whole multiples is scaled
// here, the same way every time, into a texture of the picture's size.
SDL_Texture* SdlWindow::Scaled(const PictureRect& fit) {
  if (!scaler_ || scaler_->Width() != fit.width || scaler_->Height() != fit.height) {
    if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
    scaled_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, fit.width, fit.height);
    scaler_.emplace(kWidth, kHeight, fit.width, fit.height);
    scaled_rgb_.resize(static_cast<std::size_t>(fit.width) * static_cast<std::size_t>(fit.height) * kBytesPerPixel);
  }
  if (!scaled_texture_) return texture_;
  scaler_->Scale(rgb_.data(), scaled_rgb_.data());
  SDL_UpdateTexture(scaled_texture_, nullptr, scaled_rgb_.data(), fit.width * kBytesPerPixel);
  return scaled_texture_;
}

void SdlWindow::Idle(std::chrono::nanoseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  if (timeout <= std::chrono::nanoseconds::zero()) {
    if (Clock::now() - last_pump_ >= kPumpInterval) TakeEvents(0);
    return;
  }
  while (!host_.Ended()) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    const auto whole = std::chrono::duration_cast<milliseconds>(left);
    if (whole.count() == 0) {
      std::this_thread::sleep_for(left);
      break;
    }
    TakeEvents(static_cast<int>(whole.count()));
    if (needs_draw_) Draw();
  }
  if (!host_.Ended()) TakeEvents(0);
}

void SdlWindow::WaitForKey() { WaitUntil(std::nullopt); }

void SdlWindow::WaitForKeyUntil(Clock::time_point deadline) { WaitUntil(deadline); }

void SdlWindow::WaitUntil(std::optional<Clock::time_point> deadline) {
  while (host_.KeyboardEmpty()) {
    host_.Check();
    if (host_.Ended()) return;
    int wait = MillisecondsToWait();
    if (deadline) {
      const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return;
      wait = static_cast<int>(std::min<long long>(left, wait));
    }
    TakeEvents(wait);
    if (host_.Ended()) return;
    Blink();
    if (needs_draw_) Draw();
  }
}

void SdlWindow::TakeEvents(int wait_milliseconds) {
  SDL_Event event;
  last_pump_ = Clock::now();
  if (wait_milliseconds > 0) {
    if (!SDL_WaitEventTimeout(&event, wait_milliseconds)) return host_.Check();
    Handle(event);
  }
  while (!host_.Ended() && SDL_PollEvent(&event)) Handle(event);
  host_.Check();
}

void SdlWindow::Handle(const SDL_Event& event) {
  if (host_.Ended()) return;
  switch (event.type) {
    case SDL_QUIT:
      Close();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        needs_draw_ = true;
      break;
    case SDL_KEYDOWN:
      shift_ = (event.key.keysym.mod & KMOD_SHIFT) != 0;
      HandleKey(event.key.keysym);
      break;
    case SDL_KEYUP:
      shift_ = (event.key.keysym.mod & KMOD_SHIFT) != 0;
      break;
    case SDL_TEXTINPUT:
      HandleText(event.text.text);
      break;
    case SDL_MOUSEWHEEL:
      HandleWheel(event.wheel);
      break;
    default:
      break;
  }
}

void SdlWindow::HandleKey(const SDL_Keysym& key) {
  const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
  if (enter && (key.mod & KMOD_ALT)) return ToggleFullscreen();
  // F11 is full screen as in every other viewer, unless every key is the program's.
  if (key.scancode == SDL_SCANCODE_F11 && !options_.dos_keys) return ToggleFullscreen();
  if (const std::optional<u16> code = BiosKeyFor(key)) host_.Typed(*code);
}

void SdlWindow::HandleWheel(const SDL_MouseWheelEvent& wheel) {
  const int direction = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
  for (u16 code : WheelKeys(wheel.x * direction, wheel.y * direction, shift_))
    if (!host_.Ended()) host_.Typed(code);
}

// ASCII arrives through the key events; only what an input method composes is typed from text.
void SdlWindow::HandleText(std::string_view utf8) {
  while (!utf8.empty()) {
    const std::size_t length = Utf8SequenceLength(static_cast<u8>(utf8[0]));
    if (length == 0 || length > utf8.size()) return;
    if (length > 1) {
      if (const auto keys = KeysForWideCharacter(utf8.substr(0, length)))
        for (u16 code : *keys)
          if (!host_.Ended()) host_.Typed(code);
    }
    utf8.remove_prefix(length);
  }
}

void SdlWindow::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  needs_draw_ = true;
}

void SdlWindow::Close() {
  // SDL has just woken its own wait by sending the window an event over a second connection to
  // the X server; destroying the window now could reach the server first, and the X library
  // would end the process over the failed send. The run ends here anyway: the server takes the
  // window away when the process goes.
  closed_ = true;
  host_.Closed();
}

void SdlWindow::SetTitle(std::string_view title) {
  if (window_) SDL_SetWindowTitle(window_, std::string(title).c_str());
}

void SdlWindow::ShowMessage(std::string_view title, std::string_view text) {
  // Needs no window of ours: the message box opens its own, also when ours could not open.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(title).c_str(), std::string(text).c_str(), nullptr) != 0)
    host_.Report(std::string("no message window (") + SDL_GetError() + ")");
}

void SdlWindow::Destroy() {
  if (closed_) return;
  if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  scaled_texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (initialised_) SDL_Quit();
  initialised_ = false;
}

}  // namespace

}  // namespace orv::host

// The module's one entry (host/display_module.h).
extern "C" uint32_t orv_display_module(uint32_t version, const orv_host_imports* imports, const orv_display_options* options,
                                      orv_display_exports* exports) {
  using namespace orv::host;
  return OfferDisplay(version, imports, options, exports, [](const orv_host_imports& i, const orv_display_options& o) {
    return new SdlWindow(i, {.scale = o.scale, .fullscreen = o.fullscreen != 0, .dos_keys = o.dos_keys != 0});
  });
}
