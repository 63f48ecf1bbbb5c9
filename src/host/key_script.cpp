/*
 * Turns the text of a key script into keystrokes, or into a message saying why it cannot. One
 * reader walks the UTF-8 text from front to back: a name in angle brackets is looked up as a key,
 * an ASCII character goes through the keyboard's own mapping, and a wider character becomes the
 * codes of its Shift-JIS form. The first failure ends the walk, and strokes read before it stay in
 * the result, so ok() has to be asked before the script is used.
 */
#include "host/key_script.h"

#include <array>
#include <cctype>
#include <optional>

#include "host/typed_text.h"
#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;

constexpr char kNameOpen = '<';
constexpr char kNameClose = '>';

struct NamedKey {
  std::string_view name;
  u16 code;
};

constexpr std::array kNamedKeys = {
    NamedKey{"Up", key::kUp},           NamedKey{"Down", key::kDown},
    NamedKey{"Left", key::kLeft},       NamedKey{"Right", key::kRight},
    NamedKey{"Enter", key::kEnter},     NamedKey{"Esc", key::kEscape},
    NamedKey{"Tab", key::kTab},         NamedKey{"Space", key::kSpace},
    NamedKey{"Backspace", key::kBackspace}, NamedKey{"Home", key::kHome},
    NamedKey{"End", key::kEnd},         NamedKey{"PgUp", key::kPageUp},
    NamedKey{"PgDn", key::kPageDown},   NamedKey{"Ins", key::kInsert},
    NamedKey{"Del", key::kDelete},
};
// The one key that cannot type itself in a script.
constexpr std::string_view kLessThanName = "lt";

constexpr int kFunctionKeys = 12;

bool SameWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is undefined for negative values, and a script's name may hold bytes from 80h up,
  // hence the casts.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// F1 to F12 without leading zeros: "F12" gives 1, then 12, while "F01" reaches 1 and is refused
// for its zero.
std::optional<u16> FunctionKeyNamed(std::string_view name) {
  if (name.size() < 2 || (name[0] != 'F' && name[0] != 'f')) return std::nullopt;
  int n = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    // Tested after each digit, so a long run of digits cannot overflow n.
    if (n > kFunctionKeys) return std::nullopt;
  }
  if (name[1] == '0' || n < 1) return std::nullopt;
  return key::FunctionKey(n);
}

std::optional<u16> KeyNamed(std::string_view name) {
  if (SameWithoutCase(name, kLessThanName)) return key::ForCharacter(static_cast<u8>(kNameOpen));
  for (const NamedKey& k : kNamedKeys)
    if (SameWithoutCase(k.name, name)) return k.code;
  return FunctionKeyNamed(name);
}

class ScriptReader {
 public:
  explicit ScriptReader(std::string_view text) : text_(text) {}

  // Ends because each ReadOne either moves at_ forward or sets the error.
  KeyScriptResult Read() {
    while (at_ < text_.size() && result_.ok()) ReadOne();
    return result_;
  }

 private:
  void ReadOne() {
    // Unsigned, or bytes from 80h up could be negative and pass for ASCII below.
    const u8 c = static_cast<u8>(text_[at_]);
    if (c == kNameOpen) return ReadName();
    if (c < 0x80) {
      Add({key::ForCharacter(c)});
      ++at_;
      return;
    }
    ReadWideCharacter();
  }

  void ReadName() {
    const std::size_t close = text_.find(kNameClose, at_);
    if (close == std::string_view::npos) return Fail("an unclosed '<' in the key script");
    // For "<Up>" at 0, close is 3, the name is the 2 characters from 1, and reading goes on at 4.
    // "<>" gives an empty name, which no key has.
    const std::string_view name = text_.substr(at_ + 1, close - at_ - 1);
    const std::optional<u16> code = KeyNamed(name);
    if (!code) return Fail("unknown key name <" + std::string(name) + "> in the key script");
    Add({*code});
    at_ = close + 1;
  }

  void ReadWideCharacter() {
    const std::size_t length = Utf8SequenceLength(static_cast<u8>(text_[at_]));
    // The second test refuses a sequence cut off by the end of the text, which substr would
    // silently shorten.
    if (length == 0 || at_ + length > text_.size()) return Fail("the key script is not UTF-8");
    const std::string_view character = text_.substr(at_, length);
    std::optional<std::vector<u16>> keys = KeysForWideCharacter(character);
    if (!keys) return Fail("the character " + std::string(character) + " of the key script has no Shift-JIS form");
    Add(std::move(*keys));
    at_ += length;
  }

  void Add(KeyStroke stroke) { result_.script.strokes.push_back(std::move(stroke)); }
  void Fail(std::string message) { result_.error = std::move(message); }

  std::string_view text_;
  std::size_t at_ = 0;
  KeyScriptResult result_;
};

}  // namespace

std::vector<u16> KeyScript::Codes() const {
  std::vector<u16> codes;
  for (const KeyStroke& stroke : strokes) codes.insert(codes.end(), stroke.begin(), stroke.end());
  return codes;
}

KeyScriptResult ParseKeyScript(std::string_view text) { return ScriptReader(text).Read(); }

}  // namespace orv::host
