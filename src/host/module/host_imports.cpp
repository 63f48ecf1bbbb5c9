/*
 * Fills a display module's import table with functions that mostly work on the machine, screen
 * watch and colours behind the orv_host pointer they are given. Queries return plain integers or
 * copy screen and console state into the module's buffers. Calls that may end the run go through
 * one wrapper, which turns an exception into a return of 1 and keeps it in the host. The machine
 * pointer has to be set before the module calls in, and the caller rethrows the kept exception
 * afterwards.
 */
#include "host/module/host_imports.h"

#include <cstdint>
#include <limits>

#include "host/standard_streams.h"

namespace orv::host {
namespace {

// The module interface has constants of its own; a mismatch with the platform's stops the build
// here, before it can misplace cells or pixels.
static_assert(ORV_SCREEN_WIDTH == platform::kScreenWidth && ORV_SCREEN_HEIGHT == platform::kScreenHeight);
static_assert(ORV_TEXT_COLUMNS == platform::kTextColumns && ORV_TEXT_ROWS == platform::kTextRows);
static_assert(ORV_CONSOLE_ROWS == platform::kGraphicsTextRows);
static_assert(ORV_MODE_TEXT == platform::mode::kText80x25 && ORV_MODE_GRAPHICS == platform::mode::kGraphics640x480);
static_assert(ORV_CELL_SINGLE == static_cast<int>(platform::TextCell::Half::kSingle) &&
              ORV_CELL_LEAD == static_cast<int>(platform::TextCell::Half::kLead) &&
              ORV_CELL_TRAIL == static_cast<int>(platform::TextCell::Half::kTrail));
// Capture gets the module's rows of three bytes recast as std::array<u8, 3>, which fits only while
// the array has no padding.
static_assert(sizeof(std::array<u8, 3>) == 3);

using Clock = ScreenWatch::Clock;

// Runs what may end the run; 1 when the run is over (now or before), its ending kept.
template <class End>
int Ending(orv_host* h, End end) {
  // Once an ending is kept, later calls do nothing, so the first exception is the one rethrown.
  if (h->ending) return 1;
  try {
    end();
    return 0;
  } catch (...) {
    h->ending = std::current_exception();
    return 1;
  }
}

orv_text_cell CellOf(const platform::TextCell& cell) {
  return {cell.character, cell.attribute, static_cast<uint8_t>(cell.half)};
}

void TextScreen(orv_host* h, orv_text_screen* screen) {
  const platform::Vga& vga = h->pc->vga;
  // Cells lie row by row: with 80 columns, row 1, column 2 goes to index 82.
  for (int row = 0; row < platform::kTextRows; ++row)
    for (int column = 0; column < platform::kTextColumns; ++column)
      screen->cells[row * platform::kTextColumns + column] = CellOf(vga.Cell(row, column));
  for (int c = 0; c < ORV_SCREEN_COLOURS; ++c) {
    const std::array<u8, 3> rgb = vga.Colour(static_cast<u8>(c));
    for (int i = 0; i < 3; ++i) screen->colours[c][i] = rgb[i];
  }
}

void ConsoleText(orv_host* h, orv_console_text* text) {
  const platform::Console& console = h->pc->console;
  for (int row = 0; row < platform::kGraphicsTextRows; ++row) {
    for (int column = 0; column < platform::kTextColumns; ++column)
      text->cells[row * platform::kTextColumns + column] = CellOf(console.WrittenCell(row, column));
    text->continues[row] = console.Continues(row) ? 1 : 0;
  }
  text->row = console.Row();
  text->column = console.Column();
}

}  // namespace

orv_host_imports ImportsFor(orv_host& host) {
  orv_host_imports i{};
  // The table keeps this address, so the host must outlive it and stay where it is.
  i.host = &host;
  i.video_mode = [](orv_host* h) -> uint8_t { return h->pc->vga.Mode(); };
  i.screen_changed = [](orv_host* h) -> int { return h->watch.Changed(h->pc->vga) ? 1 : 0; };
  i.screen_showing = [](orv_host* h) { h->watch.Showing(h->pc->vga, Clock::now()); };
  i.cursor_blink = [](orv_host* h) -> int { return h->watch.Blink(h->pc->vga, Clock::now()) ? 1 : 0; };
  i.until_blink = [](orv_host* h) -> int64_t {
    const Clock::duration left = h->watch.UntilBlink(h->pc->vga, Clock::now());
    // The clock's maximum is passed on as int64_t's own maximum, whatever the clock's tick.
    if (left == Clock::duration::max()) return std::numeric_limits<int64_t>::max();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  };
  i.screen_rgb = [](orv_host* h, uint8_t* rgb) { h->watch.RenderPhase(h->pc->vga, rgb); };
  i.screen_colour_numbers = [](orv_host* h, uint8_t* numbers, uint8_t (*palette)[3]) -> int {
    return h->colours.Capture(h->pc->vga, numbers, reinterpret_cast<std::array<u8, 3>*>(palette));
  };
  i.text_screen = TextScreen;
  i.console_text = ConsoleText;
  i.keyboard_empty = [](orv_host* h) -> int { return h->pc->keyboard.Empty() ? 1 : 0; };
  i.at_line_input = [](orv_host* h) -> int { return h->pc->AtLineInput() ? 1 : 0; };
  i.typed = [](orv_host* h, uint16_t code) -> int {
    return Ending(h, [h, code] {
      if (h->events) h->events->Typed(*h->pc, code);
      else h->pc->keyboard.Push(code);
    });
  };
  i.pasted = [](orv_host* h, uint16_t code) { h->pc->keyboard.Hold(code); };
  i.closed = [](orv_host* h) -> int {
    // If Closed throws, EndProgram is skipped and that exception is the one kept; the module gets
    // 1 either way.
    Ending(h, [h] {
      if (h->events) h->events->Closed(*h->pc);
      h->pc->EndProgram(0);
    });
    return 1;
  };
  i.check = [](orv_host* h) -> int {
    return Ending(h, [h] {
      if (h->events) h->events->Check(*h->pc);
    });
  };
  i.end_program = [](orv_host* h) -> int {
    Ending(h, [h] { h->pc->EndProgram(0); });
    return 1;
  };
  i.report_problem = [](orv_host*, const char* text, std::size_t length) { ReportProblem(std::string_view(text, length)); };
  return i;
}

}  // namespace orv::host
