#include "display/palette.h"

#include "pi/work_area.h"

namespace orv::display {
namespace {

using platform::Machine;
namespace port = platform::port;

constexpr int kColours = 16;
constexpr u32 kFullBrightness = 100;
constexpr u32 kDacMax = 63;

// The palette byte's upper six bits scaled by the brightness, rounded to nearest; a brightness
// above 100 can take a bright component past what the DAC holds, and it stays at 63.
u8 DacValue(u8 palette_byte, u8 brightness) {
  const u32 scaled = ((palette_byte >> 2) * u32{brightness} + kFullBrightness / 2) / kFullBrightness;
  return static_cast<u8>(scaled < kDacMax ? scaled : kDacMax);
}

// Palette register i gets i, so that colour i shows DAC entry i; the screen is blank only for
// the few writes of one register.
void SetColour(Machine& pc, const pi::WorkArea& wa, u8 i, u8 brightness) {
  const u8* rgb = wa.At(pi::layout::kPalette + 3u * i);
  if (!pc.vga.Tracing()) {
    // The same registers in one call: through the port emulation the palette was a third of a
    // small picture's load.
    pc.Cli();
    pc.Activity();
    pc.vga.LoadColour(i, {DacValue(rgb[0], brightness), DacValue(rgb[1], brightness), DacValue(rgb[2], brightness)});
    pc.Sti();
    return;
  }
  pc.Cli();
  pc.In8(port::kInputStatus1);
  pc.Out8(port::kAttribute, i);
  pc.Out8(port::kAttribute, i);
  pc.In8(port::kInputStatus1);
  pc.Out8(port::kAttribute, platform::reg::kAttrPaletteSource);
  pc.Out8(port::kDacWriteIndex, i);
  for (int c = 0; c < 3; ++c) pc.Out8(port::kDacData, DacValue(rgb[c], brightness));
  pc.Sti();
}

}  // namespace

void SetPalette(Machine& pc) {
  const auto wa = pi::LoadedWorkAreaOf(pc);
  if (!wa) return;
  const u8 brightness = wa->Byte(pi::param::kPaletteBrightness);
  for (int i = 0; i < kColours; ++i) SetColour(pc, *wa, static_cast<u8>(i), brightness);
}

void SetBrightness(Machine& pc, u8 brightness) {
  const auto wa = pi::LoadedWorkAreaOf(pc);
  if (!wa) return;  // no image yet: no palette to show at another brightness
  wa->SetByte(pi::param::kPaletteBrightness, brightness);
  SetPalette(pc);
}

}  // namespace orv::display
