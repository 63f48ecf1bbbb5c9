#pragma once
// The ways a picture can reach a terminal, by the names the command line and ORV_TERMINAL use.
#include <array>
#include <optional>
#include <string_view>

namespace orv::host {

// kAuto asks the environment and then the terminal.
enum class TerminalProtocol { kAuto, kKitty, kSixel, kIterm, kSymbols };

struct TerminalProtocolName {
  TerminalProtocol protocol;
  std::string_view name;
};
inline constexpr std::array kTerminalProtocolNames = {
    TerminalProtocolName{TerminalProtocol::kAuto, "auto"},   TerminalProtocolName{TerminalProtocol::kKitty, "kitty"},
    TerminalProtocolName{TerminalProtocol::kSixel, "sixel"}, TerminalProtocolName{TerminalProtocol::kIterm, "iterm"},
    TerminalProtocolName{TerminalProtocol::kSymbols, "symbols"},
};

inline std::optional<TerminalProtocol> TerminalProtocolNamed(std::string_view name) {
  for (const TerminalProtocolName& p : kTerminalProtocolNames)
    if (p.name == name) return p.protocol;
  return std::nullopt;
}

inline std::string_view NameOf(TerminalProtocol protocol) {
  for (const TerminalProtocolName& p : kTerminalProtocolNames)
    if (p.protocol == protocol) return p.name;
  return {};
}

}  // namespace orv::host
