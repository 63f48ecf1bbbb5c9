#pragma once
// Which picture protocol the terminal speaks: what the user asks for, then what the environment
// says (as terminal-image libraries read it), then what the terminal answers.
#include <optional>
#include <string>
#include <vector>

#include "host/terminal_protocol.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_tmux.h"

namespace orv::host {

// The environment variables that name the terminal.
struct TerminalEnvironment {
  std::string term;          // TERM
  std::string term_program;  // TERM_PROGRAM
  std::string lc_terminal;   // LC_TERMINAL (iTerm2 sends it over SSH)
  std::string colorterm;     // COLORTERM
  std::string override;      // ORV_TERMINAL
  bool kitty_window = false; // KITTY_WINDOW_ID is set
  bool tmux = false;         // TMUX is set
  bool screen = false;       // STY is set

  static TerminalEnvironment OfProcess();
};

struct ProtocolChoice {
  TerminalProtocol protocol = TerminalProtocol::kSymbols;
  bool ask_terminal = false;  // the environment could not tell: the query decides
  std::string note;           // a line for the user (a multiplexer, an unknown ORV_TERMINAL)
};

// The choice before any query: `asked` is the command line's --terminal.
ProtocolChoice ChooseFromEnvironment(TerminalProtocol asked, const TerminalEnvironment& environment);

// The terminal's answers to the query.
struct TerminalAnswers {
  bool graphics_ok = false;  // the kitty graphics query was answered OK
  std::string version;       // XTVERSION
  std::vector<int> attributes;
  bool attributes_came = false;  // the primary device attributes: the last answer
  int text_area_width = 0, text_area_height = 0;  // CSI 14 t
  int cell_width = 0, cell_height = 0;            // CSI 16 t
  int sixel_width = 0, sixel_height = 0;          // XTSMGRAPHICS

  // Takes an answer event; false for events that are no answer (keys).
  bool Take(const TerminalEvent& event);
};

// The bytes that ask: XTVERSION, the kitty graphics query, the pixel sizes, the largest sixel
// picture and, last, the primary device attributes, whose answer every terminal sends and which
// therefore ends the wait.
std::string TerminalQuery();
// The same without what names the protocol: for sizes alone.
std::string SizeQuery();

TerminalProtocol ChooseFromAnswers(const TerminalAnswers& answers);

// Symbols in 24-bit colour rather than 256 colours: as COLORTERM says, or inside tmux as tmux
// says of the terminal outside it, when it was asked and answered.
bool TrueColour(const TerminalEnvironment& environment, const std::optional<TmuxClient>& tmux = std::nullopt);

}  // namespace orv::host
