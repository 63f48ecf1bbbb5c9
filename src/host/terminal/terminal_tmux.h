#pragma once
// What tmux tells a program in one of its panes of the terminal outside it: whether that terminal
// shows 24-bit colour. tmux passes 24-bit colours on only to a terminal that it knows can show
// them: one whose client has the RGB feature (`#{client_termfeatures}`, tmux 3.2 and later), or
// whose terminal type has Tc or RGB in the `terminal-overrides` option.
#include <optional>
#include <string>
#include <vector>

namespace orv::host {

struct TmuxClient {
  std::string features;                // #{client_termfeatures}: "256,RGB,title"
  std::string term_name;               // #{client_termname}: the outside terminal's type
  std::vector<std::string> overrides;  // terminal-overrides, one entry each: "xterm*:Tc"
};

// Asks the tmux server the process runs under ($TMUX) through the tmux program, within a
// fraction of a second; nothing when it cannot be asked or does not answer in time.
std::optional<TmuxClient> AskTmux();

// The terminal outside shows 24-bit colour, as tmux knows it.
bool ShowsRgb(const TmuxClient& client);

}  // namespace orv::host
