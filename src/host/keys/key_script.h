#pragma once
// Key scripts of the host options: characters type themselves, <Name> types a named key,
// <lt> types '<'.
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace orv::host {

// The key codes that arrive together: one key, or the two bytes of a double-byte character.
using KeyStroke = std::vector<u16>;

struct KeyScript {
  std::vector<KeyStroke> strokes;

  // Every key code, in order.
  std::vector<u16> Codes() const;
};

struct KeyScriptResult {
  KeyScript script;
  std::string error;  // empty when the script is good
  bool ok() const { return error.empty(); }
};

// `text` is UTF-8, as the host's command line holds it.
KeyScriptResult ParseKeyScript(std::string_view text);

}  // namespace orv::host
