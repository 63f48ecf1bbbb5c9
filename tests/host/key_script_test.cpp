/*
 * Parses key scripts and compares the outcome with the codes a PC keyboard would deliver, scan
 * code in the high byte and character in the low one. Accepted scripts are checked through the
 * flat list from Codes(), and one test looks at the strokes themselves, which group the codes
 * typed together. Malformed scripts need only be refused.
 */
#include "host/keys/key_script.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;

struct ScriptCase {
  const char* script;
  std::vector<u16> codes;
};

// GoogleTest finds this overload by the argument's namespace and prints the script when a case
// fails.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << '"' << c.script << '"'; }

class KeyScriptTyping : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeyScriptTyping, GivesTheKeyCodes) {
  const KeyScriptResult result = ParseKeyScript(GetParam().script);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.script.Codes(), GetParam().codes);
}

// Names ignore case, and <lt> types the character that otherwise opens a name; a lone > stands for
// itself.
INSTANTIATE_TEST_SUITE_P(
    Scripts, KeyScriptTyping,
    ::testing::Values(
        ScriptCase{"", {}},
        ScriptCase{"aB1", {0x1E61, 0x3042, 0x0231}},
        ScriptCase{"<Up><Down><Left><Right>", {key::kUp, key::kDown, key::kLeft, key::kRight}},
        ScriptCase{"<Enter><Esc><Tab><Space><Backspace>",
                   {key::kEnter, key::kEscape, key::kTab, key::kSpace, key::kBackspace}},
        ScriptCase{"<Home><End><PgUp><PgDn><Ins><Del>",
                   {key::kHome, key::kEnd, key::kPageUp, key::kPageDown, key::kInsert, key::kDelete}},
        ScriptCase{"<F1><F10><F11><F12>", {0x3B00, 0x4400, 0x8500, 0x8600}},
        ScriptCase{"<esc><ENTER>", {key::kEscape, key::kEnter}},
        ScriptCase{"<lt>a>", {0x333C, 0x1E61, 0x343E}},
        ScriptCase{"d:\\x", {0x2064, 0x273A, 0x2B5C, 0x2D78}},
        // An input method delivers the two Shift-JIS bytes with scan code 0.
        ScriptCase{"あ", {0x0082, 0x00A0}},
        ScriptCase{"ｱ", {0x00B1}},
        // Shift keys with a key, as the PC/AT BIOS gives them.
        ScriptCase{"<Shift+Tab><ctrl+2><Alt+x><CTRL+ALT+Del><Shift+F11>", {0x0F00, 0x0300, 0x2D00, 0xA300, 0x8700}},
        ScriptCase{"<Ctrl+a><Ctrl+A><Shift+a><Alt+!><Ctrl+KP+>", {0x1E01, 0x1E01, 0x1E41, 0x7800, 0x9000}},
        ScriptCase{"<KP8><Shift+KP8><KP+><KPEnter><Ctrl+Pause>", {0x4838, 0x4800, 0x4E2B, 0x1C0D, 0x0000}}));

TEST(KeyScript, ADoubleByteCharacterIsOneStroke) {
  const KeyScriptResult result = ParseKeyScript("x表<Enter>");
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(result.script.strokes.size(), 3u);
  // The second byte, 5C, equals an ASCII backslash, yet must stay in the stroke with scan code 0
  // and not become the backslash key, 0x2B5C.
  EXPECT_EQ(result.script.strokes[1], (KeyStroke{0x0095, 0x005C}));
}

class BadKeyScript : public ::testing::TestWithParam<const char*> {};

TEST_P(BadKeyScript, IsRefused) { EXPECT_FALSE(ParseKeyScript(GetParam()).ok()); }

// A bad name, a missing bracket or a combination without a code refuses the script: Pause is
// accepted above only with Ctrl. E3 81 is a three-byte UTF-8 character cut short.
INSTANTIATE_TEST_SUITE_P(Scripts, BadKeyScript,
                         ::testing::Values("<Up", "a<", "<>", "<Escape>", "<F0>", "<F13>", "<F01>", "<lt",
                                           "<Ctrl+1>", "<Ctrl+>", "<Hyper+a>", "<Pause>",
                                           "\xFF", "\xE3\x81", "한"));

}  // namespace
}  // namespace orv::host
