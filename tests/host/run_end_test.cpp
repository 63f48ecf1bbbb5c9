// How a run ends: the host's own keys, and the one order of exit statuses.
#include <gtest/gtest.h>

#include <csignal>

#include "host/exit_status.h"
#include "host/keys/key_table.h"
#include "host/keys/quit_keys.h"
#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;

// The two flags are the whole context of a key: whether the program is reading a line, and whether
// it takes every key for itself.
struct KeyCase {
  u16 code;
  bool at_line_input;
  bool dos_keys;
  TypedKeyAction action;
};

// The flags take effect in order. With dos_keys set, even Ctrl+C is delivered. Otherwise Ctrl+C
// and Ctrl+Break interrupt, and Ctrl+C does so during line input too. The letter q in either case
// and Escape quit only outside line input, since within it they belong to the text being typed.
// Other keys, such as x or F1, are delivered.
TEST(QuitKeys, EndTheRunExceptWhereEveryKeyIsTheProgramsOwn) {
  const u16 q = KeyForCharacter('q'), capital_q = KeyForCharacter('Q'), ctrl_c = KeyForCharacter(0x03);
  const KeyCase cases[] = {
      {.code = q, .at_line_input = false, .dos_keys = false, .action = TypedKeyAction::kQuit},
      {.code = capital_q, .at_line_input = false, .dos_keys = false, .action = TypedKeyAction::kQuit},
      {.code = key::kEscape, .at_line_input = false, .dos_keys = false, .action = TypedKeyAction::kQuit},
      {.code = q, .at_line_input = true, .dos_keys = false, .action = TypedKeyAction::kDeliver},
      {.code = key::kEscape, .at_line_input = true, .dos_keys = false, .action = TypedKeyAction::kDeliver},
      {.code = ctrl_c, .at_line_input = false, .dos_keys = false, .action = TypedKeyAction::kInterrupt},
      {.code = ctrl_c, .at_line_input = true, .dos_keys = false, .action = TypedKeyAction::kInterrupt},
      {.code = key::kCtrlBreak, .at_line_input = false, .dos_keys = false, .action = TypedKeyAction::kInterrupt},
      {.code = q, .at_line_input = false, .dos_keys = true, .action = TypedKeyAction::kDeliver},
      {.code = ctrl_c, .at_line_input = false, .dos_keys = true, .action = TypedKeyAction::kDeliver},
      {.code = KeyForCharacter('x'), .at_line_input = false, .dos_keys = false, .action = TypedKeyAction::kDeliver},
      {.code = key::kF1, .at_line_input = false, .dos_keys = false, .action = TypedKeyAction::kDeliver},
      {.code = key::kUp, .at_line_input = false, .dos_keys = false, .action = TypedKeyAction::kDeliver},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(ActionForTypedKey(c.code, c.at_line_input, c.dos_keys), c.action) << std::hex << c.code << " " << c.at_line_input;
}

// Fields an outcome leaves out keep their defaults, so each row names only what happened in that
// run.
struct StatusCase {
  RunOutcome outcome;
  int status;
};

// Rows with several causes fix the order: a bad host option, then the program's own exit code, the
// ending signal, a snapshot not written, and last a reported problem. A signal gives 128 plus its
// number, as shells do: SIGINT is 2, hence 130. With a program exit code of 3, the same signal no
// longer counts and the status is 3.
TEST(ExitStatus, TakesTheFirstThatApplies) {
  const StatusCase cases[] = {
      {.outcome = {}, .status = 0},
      {.outcome = {.reported = true}, .status = 1},
      {.outcome = {.snapshot_not_written = true, .reported = true}, .status = 74},
      {.outcome = {.ending_signal = SIGINT, .snapshot_not_written = true, .reported = true}, .status = 130},
      {.outcome = {.ending_signal = SIGTERM}, .status = 143},
      {.outcome = {.ending_signal = SIGHUP}, .status = 129},
      {.outcome = {.program_exit_code = 3, .ending_signal = SIGINT, .snapshot_not_written = true, .reported = true},
       .status = 3},
      {.outcome = {.bad_host_option = true, .program_exit_code = 3}, .status = 64},
  };
  for (const StatusCase& c : cases) EXPECT_EQ(ExitStatus(c.outcome), c.status);
}

}  // namespace
}  // namespace orv::host
