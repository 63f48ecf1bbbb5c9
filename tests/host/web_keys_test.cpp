#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;

struct WebKeyCase {
  const char* what;
  WebKey event;
  std::vector<u16> codes;
};

void PrintTo(const WebKeyCase& c, std::ostream* os) { *os << c.what; }

class WebKeys : public ::testing::TestWithParam<WebKeyCase> {};

TEST_P(WebKeys, GiveTheBiosCodes) { EXPECT_EQ(BiosKeysFor(GetParam().event), GetParam().codes); }

INSTANTIATE_TEST_SUITE_P(
    Events, WebKeys,
    ::testing::Values(
        WebKeyCase{"letter", {.code = "KeyD", .key = "d"}, {0x2064}},
        WebKeyCase{"shifted_letter", {.code = "KeyD", .key = "D", .shift = true}, {0x2044}},
        WebKeyCase{"caps_lock_letter", {.code = "KeyD", .key = "D"}, {0x2044}},
        // A French layout prints 'q' where a US keyboard has 'a': the BIOS knows the place.
        WebKeyCase{"letter_by_place", {.code = "KeyA", .key = "q"}, {0x1E61}},
        WebKeyCase{"arrows", {.code = "ArrowRight", .key = "ArrowRight"}, {key::kRight}},
        WebKeyCase{"escape", {.code = "Escape", .key = "Escape"}, {key::kEscape}},
        WebKeyCase{"enter", {.code = "NumpadEnter", .key = "Enter"}, {key::kEnter}},
        WebKeyCase{"function_key", {.code = "F10", .key = "F10"}, {0x4400}},
        WebKeyCase{"f12", {.code = "F12", .key = "F12"}, {0x8600}},
        WebKeyCase{"shifted_digit", {.code = "Digit1", .key = "!", .shift = true}, {0x0221}},
        WebKeyCase{"keypad_without_num_lock", {.code = "Numpad8", .key = "ArrowUp"}, {key::kUp}},
        WebKeyCase{"keypad_with_num_lock", {.code = "Numpad8", .key = "8"}, {0x4838}},
        WebKeyCase{"keypad_operator", {.code = "NumpadAdd", .key = "+"}, {0x4E2B}},
        WebKeyCase{"ctrl_letter", {.code = "KeyC", .key = "c", .ctrl = true}, {0x2E03}},
        WebKeyCase{"ctrl_digit_is_the_browsers", {.code = "Digit1", .key = "1", .ctrl = true}, {}},
        // As the PC/AT BIOS gives them: Ctrl+2 NUL, Shift+Tab, Alt with a letter its scan code.
        WebKeyCase{"ctrl_2", {.code = "Digit2", .key = "2", .ctrl = true}, {0x0300}},
        WebKeyCase{"shift_tab", {.code = "Tab", .key = "Tab", .shift = true}, {0x0F00}},
        WebKeyCase{"alt_letter", {.code = "KeyD", .key = "d", .alt = true}, {0x2000}},
        WebKeyCase{"ctrl_f12", {.code = "F12", .key = "F12", .ctrl = true}, {0x8A00}},
        WebKeyCase{"meta_is_the_browsers", {.code = "KeyR", .key = "r", .meta = true}, {}},
        WebKeyCase{"shift_alone", {.code = "ShiftLeft", .key = "Shift", .shift = true}, {}},
        // A kana layout's key types what its place types on a US keyboard, as in the window.
        WebKeyCase{"kana_layout_by_place", {.code = "KeyQ", .key = "\xE3\x81\x9F"}, {0x1071}},
        // A character from no key of the US keyboard: its Shift-JIS bytes, scan code 0.
        WebKeyCase{"wide_character", {.code = "Unidentified", .key = "\xE3\x81\x82"}, {0x0082, 0x00A0}},
        WebKeyCase{"no_shift_jis_form", {.code = "Unidentified", .key = "\xF0\x9F\x98\x80"}, {}}),
    [](const auto& test_case) { return std::string(test_case.param.what); });

}  // namespace
}  // namespace orv::host
