/*
 * Gives the named keys their BIOS codes and script names from one constant table, where each entry
 * stands at the index equal to its enumerator's value. Lookups by key index the table directly,
 * while the lookup by name scans it without regard to case. A compile-time check holds the order
 * that the direct indexing rests on.
 */
#include "host/keys/named_keys.h"

#include <array>
#include <cctype>

#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;

struct Entry {
  NamedKey key;
  std::string_view name;
  u16 code;
};

// A new key goes in at the same position here and in the enumeration: kUp is 0 and kF1 is 15, so
// kF1's entry has to be the sixteenth.
constexpr std::array kKeys = {
    Entry{NamedKey::kUp, "Up", key::kUp},
    Entry{NamedKey::kDown, "Down", key::kDown},
    Entry{NamedKey::kLeft, "Left", key::kLeft},
    Entry{NamedKey::kRight, "Right", key::kRight},
    Entry{NamedKey::kHome, "Home", key::kHome},
    Entry{NamedKey::kEnd, "End", key::kEnd},
    Entry{NamedKey::kPageUp, "PgUp", key::kPageUp},
    Entry{NamedKey::kPageDown, "PgDn", key::kPageDown},
    Entry{NamedKey::kInsert, "Ins", key::kInsert},
    Entry{NamedKey::kDelete, "Del", key::kDelete},
    Entry{NamedKey::kEnter, "Enter", key::kEnter},
    Entry{NamedKey::kEscape, "Esc", key::kEscape},
    Entry{NamedKey::kTab, "Tab", key::kTab},
    Entry{NamedKey::kSpace, "Space", key::kSpace},
    Entry{NamedKey::kBackspace, "Backspace", key::kBackspace},
    Entry{NamedKey::kF1, "F1", key::FunctionKey(1)},
    Entry{NamedKey::kF2, "F2", key::FunctionKey(2)},
    Entry{NamedKey::kF3, "F3", key::FunctionKey(3)},
    Entry{NamedKey::kF4, "F4", key::FunctionKey(4)},
    Entry{NamedKey::kF5, "F5", key::FunctionKey(5)},
    Entry{NamedKey::kF6, "F6", key::FunctionKey(6)},
    Entry{NamedKey::kF7, "F7", key::FunctionKey(7)},
    Entry{NamedKey::kF8, "F8", key::FunctionKey(8)},
    Entry{NamedKey::kF9, "F9", key::FunctionKey(9)},
    Entry{NamedKey::kF10, "F10", key::FunctionKey(10)},
    Entry{NamedKey::kF11, "F11", key::kF11},
    Entry{NamedKey::kF12, "F12", key::kF12},
};

// The table is in the enumeration's order, so that a key finds its entry by its value.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
  return true;
}
static_assert(InOrder());

bool SameWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // std::tolower takes only unsigned char values and EOF, so a char that may be negative is cast
  // first.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

u16 BiosCode(NamedKey k) { return kKeys[static_cast<std::size_t>(k)].code; }

std::string_view NameOf(NamedKey k) { return kKeys[static_cast<std::size_t>(k)].name; }

// An empty or unknown name matches no entry and gives nullopt.
std::optional<NamedKey> KeyCalled(std::string_view name) {
  for (const Entry& e : kKeys)
    if (SameWithoutCase(e.name, name)) return e.key;
  return std::nullopt;
}

// n has to be 1 to 12 for the result to index the table: 12 gives 15 + 12 - 1 = 26, the last
// entry.
NamedKey FKey(int n) { return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1); }

}  // namespace orv::host
