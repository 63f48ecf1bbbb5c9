/*
 * Picks the picture protocol in two stages, cheapest first. ChooseFromEnvironment settles it from
 * the command line and the environment where it can; otherwise it sets ask_terminal, and the
 * caller sends TerminalQuery, hands the events that come back to TerminalAnswers::Take until
 * attributes_came, and lets ChooseFromAnswers decide. SizeQuery is the shared tail of both
 * queries, so either one ends with the same closing request. TrueColour is a separate decision
 * about colour depth and does not depend on the protocol.
 */
#include "host/terminal/terminal_detect.h"

#include <algorithm>
#include <cstdlib>

namespace orv::host {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Unlike Variable, this tells a variable set to nothing from one not set: mere presence counts.
bool Set(const char* name) { return std::getenv(name) != nullptr; }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool ContainsWithoutCase(std::string_view text, std::string_view part) {
  // Folds ASCII letters alone, so the result does not change with the locale.
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                 [&](char a, char b) { return lower(a) == lower(b); });
  return found != text.end();
}

// Terminals that say who they are in the environment, and what they speak best.
struct KnownTerminal {
  std::string_view name;  // in TERM, TERM_PROGRAM or XTVERSION
  TerminalProtocol protocol;
};
// Matched as parts of a longer name, so "kitty" is found in TERM=xterm-kitty; the first entry that
// fits wins.
constexpr KnownTerminal kKnownPrograms[] = {
    {"kitty", TerminalProtocol::kKitty},   {"ghostty", TerminalProtocol::kKitty},
    {"WezTerm", TerminalProtocol::kKitty}, {"iTerm", TerminalProtocol::kIterm},
    {"foot", TerminalProtocol::kSixel},    {"mlterm", TerminalProtocol::kSixel},
    {"mintty", TerminalProtocol::kSixel},
};

std::optional<TerminalProtocol> KnownProtocol(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const KnownTerminal& k : kKnownPrograms)
    if (ContainsWithoutCase(name, k.name)) return k.protocol;
  return std::nullopt;
}

// Terminals that would show the query's bytes instead of ignoring them, or cannot show pixels.
bool PlainTextTerminal(std::string_view term) { return term == "linux" || term == "dumb" || term.starts_with("vt1"); }

// The number in a primary device attributes answer that announces sixel graphics.
constexpr int kSixelAttribute = 4;

}  // namespace

TerminalEnvironment TerminalEnvironment::OfProcess() {
  TerminalEnvironment e;
  e.term = Variable("TERM");
  e.term_program = Variable("TERM_PROGRAM");
  e.lc_terminal = Variable("LC_TERMINAL");
  e.colorterm = Variable("COLORTERM");
  e.override = Variable("ORV_TERMINAL");
  e.kitty_window = Set("KITTY_WINDOW_ID");
  e.tmux = Set("TMUX");
  e.screen = Set("STY");
  return e;
}

// The first rule that fits wins: the command line, ORV_TERMINAL, a multiplexer, the terminal's own
// variables, then known names. Only the last return asks the terminal.
ProtocolChoice ChooseFromEnvironment(TerminalProtocol asked, const TerminalEnvironment& e) {
  if (asked != TerminalProtocol::kAuto) return {asked, false, {}};
  ProtocolChoice choice;
  if (!e.override.empty()) {
    const std::optional<TerminalProtocol> named = TerminalProtocolNamed(e.override);
    // "auto" is a valid name but decides nothing, so it goes on to the rules below without a note.
    if (named && *named != TerminalProtocol::kAuto) return {*named, false, {}};
    if (!named) choice.note = "ORV_TERMINAL=" + e.override + " is none of auto, kitty, sixel, iterm, symbols; ignored";
  }
  // Tested before the terminal's own variables, since a shell inside a multiplexer can inherit
  // KITTY_WINDOW_ID and the like from the terminal outside.
  const bool tmux = e.tmux || StartsWith(e.term, "tmux");
  if (tmux || e.screen || StartsWith(e.term, "screen")) {
    choice.protocol = TerminalProtocol::kSymbols;
    choice.note = std::string("inside ") + (tmux ? "tmux" : "screen") +
                  ": drawing with symbols (--terminal=kitty, sixel or iterm forces pictures)";
    return choice;
  }
  if (e.kitty_window) return {TerminalProtocol::kKitty, false, choice.note};
  if (e.lc_terminal == "iTerm2") return {TerminalProtocol::kIterm, false, choice.note};
  // TERM_PROGRAM goes first as the more telling: with TERM_PROGRAM=WezTerm and TERM=xterm-256color
  // the first gives kitty, the second nothing.
  for (const std::string* name : {&e.term_program, &e.term})
    if (const auto p = KnownProtocol(*name)) return {*p, false, choice.note};
  if (PlainTextTerminal(e.term)) return {TerminalProtocol::kSymbols, false, choice.note};
  return {TerminalProtocol::kSymbols, true, choice.note};
}

bool TerminalAnswers::Take(const TerminalEvent& event) {
  using Kind = TerminalEvent::Kind;
  switch (event.kind) {
    case Kind::kGraphics:
      // One OK is enough; a later answer with another text does not take it back.
      graphics_ok = graphics_ok || event.text == "OK";
      return true;
    case Kind::kVersion:
      version = event.text;
      return true;
    case Kind::kDeviceAttributes:
      attributes = event.numbers;
      // The flag ends the caller's wait, so an answer with an empty list still counts as having
      // come.
      attributes_came = true;
      return true;
    case Kind::kTextAreaPixels:
      // The two pixel reports give height before width: 600 then 800 is an area 800 wide. The
      // sixel limit below comes width first.
      text_area_height = event.numbers[0];
      text_area_width = event.numbers[1];
      return true;
    case Kind::kCellPixels:
      cell_height = event.numbers[0];
      cell_width = event.numbers[1];
      return true;
    case Kind::kSixelLimit:
      sixel_width = event.numbers[0];
      sixel_height = event.numbers[1];
      return true;
    default:
      return false;
  }
}

std::string TerminalQuery() {
  return "\x1b[>q"                                      // XTVERSION
         "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // can it take a 1x1 picture?
         + SizeQuery();
}

std::string SizeQuery() {
  return "\x1b[14t\x1b[16t"  // the pixel sizes
         "\x1b[?2;1S"         // the largest sixel picture (xterm's is 1000 x 1000 unless set)
         "\x1b[c";            // primary device attributes
}

TerminalProtocol ChooseFromAnswers(const TerminalAnswers& a) {
  if (a.graphics_ok) return TerminalProtocol::kKitty;
  // A name known for sixel is not enough here: the attributes must list it too, or symbols are
  // chosen. With no answers at all, every test fails and symbols remain.
  if (const auto p = KnownProtocol(a.version); p && *p != TerminalProtocol::kSixel) return *p;
  if (std::find(a.attributes.begin(), a.attributes.end(), kSixelAttribute) != a.attributes.end())
    return TerminalProtocol::kSixel;
  return TerminalProtocol::kSymbols;
}

bool TrueColour(const TerminalEnvironment& e, const std::optional<TmuxClient>& tmux) {
  // Inside tmux its word on the outer terminal overrides COLORTERM; without an answer from it,
  // COLORTERM decides.
  if (e.tmux && tmux) return ShowsRgb(*tmux);
  return e.colorterm == "truecolor" || e.colorterm == "24bit";
}

}  // namespace orv::host
