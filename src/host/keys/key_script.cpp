/*
 * Reads a key script into strokes of BIOS key codes, taking names and characters from the shared
 * key table. A bracketed name becomes a key press with its modifiers, and that press becomes a
 * code; other characters are mapped directly. Reading stops at the first error, with the earlier
 * strokes still in the result.
 */
#include "host/keys/key_script.h"

#include <optional>

#include "host/keys/key_table.h"
#include "host/keys/typed_text.h"

namespace orv::host {
namespace {

constexpr char kNameOpen = '<';
constexpr char kNameClose = '>';

class ScriptReader {
 public:
  explicit ScriptReader(std::string_view text) : text_(text) {}

  KeyScriptResult Read() {
    while (at_ < text_.size() && result_.ok()) ReadOne();
    return result_;
  }

 private:
  void ReadOne() {
    const u8 c = static_cast<u8>(text_[at_]);
    if (c == kNameOpen) return ReadName();
    if (c < 0x80) {
      // 'A' is found as the shifted A key and gives 1E41h; a character without a key gets scan
      // code 0.
      Add({KeyForCharacter(c)});
      ++at_;
      return;
    }
    ReadWideCharacter();
  }

  void ReadName() {
    // The first '>' closes the name, so a name cannot contain one.
    const std::size_t close = text_.find(kNameClose, at_);
    if (close == std::string_view::npos) return Fail("an unclosed '<' in the key script");
    const std::string_view name = text_.substr(at_ + 1, close - at_ - 1);
    const std::optional<KeyPress> press = PressForScriptName(name);
    if (!press) return Fail("unknown key name <" + std::string(name) + "> in the key script");
    // "<Ctrl+c>" gives 2E03h, but "<Ctrl+1>" is a known key without a code. The optional is
    // tested, not its value, since Ctrl+Pause has the valid code 0.
    const std::optional<u16> code = BiosCode(*press);
    if (!code) return Fail("<" + std::string(name) + "> in the key script is a key the PC types nothing for");
    Add({*code});
    at_ = close + 1;
  }

  void ReadWideCharacter() {
    const std::size_t length = Utf8SequenceLength(static_cast<u8>(text_[at_]));
    if (length == 0 || at_ + length > text_.size()) return Fail("the key script is not UTF-8");
    const std::string_view character = text_.substr(at_, length);
    std::optional<std::vector<u16>> keys = KeysForWideCharacter(character);
    if (!keys) return Fail("the character " + std::string(character) + " of the key script has no Shift-JIS form");
    // One stroke for the whole character, so its bytes stay together.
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
  // Joins the strokes end to end; where one stops and the next starts is no longer visible.
  for (const KeyStroke& stroke : strokes) codes.insert(codes.end(), stroke.begin(), stroke.end());
  return codes;
}

KeyScriptResult ParseKeyScript(std::string_view text) { return ScriptReader(text).Read(); }

}  // namespace orv::host
