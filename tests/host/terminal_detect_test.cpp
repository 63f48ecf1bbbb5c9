// Which picture protocol the terminal host chooses: the command line, ORV_TERMINAL, tmux and
// screen, the environment, and the terminal's answers to the query.
#ifdef ORV_HAVE_TERMINAL
#include "host/terminal/terminal_detect.h"

#include <gtest/gtest.h>

namespace orv::host {
namespace {

using P = TerminalProtocol;

// When ask_terminal is true, the environment did not settle the matter, and protocol is only what
// holds before the terminal has answered.
struct EnvironmentCase {
  const char* name;
  TerminalProtocol asked;
  TerminalEnvironment environment;
  TerminalProtocol protocol;
  bool ask_terminal;
  // A piece of the note the choice must carry; left empty, it demands that there be no note at
  // all.
  const char* note_part = "";
};

class ProtocolFromEnvironment : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(ProtocolFromEnvironment, IsChosen) {
  const EnvironmentCase& c = GetParam();
  const ProtocolChoice choice = ChooseFromEnvironment(c.asked, c.environment);
  EXPECT_EQ(choice.protocol, c.protocol);
  EXPECT_EQ(choice.ask_terminal, c.ask_terminal);
  EXPECT_NE(choice.note.find(c.note_part), std::string::npos) << choice.note;
  // Finding an empty string succeeds in any note, so the check above proves nothing for these rows
  // and the note is compared as a whole.
  if (!*c.note_part) {
    EXPECT_EQ(choice.note, "");
  }
}

// The rules rank the sources: a protocol asked for on the command line, then ORV_TERMINAL, then
// tmux or screen, then the marks of a known terminal, and last a query. So the Tmux row gives
// symbols although the kitty window is set, while an override of kitty holds even there. An
// override of auto decides nothing, and an unknown one such as png is named in the note and then
// passed over; both go on to the query. The row names become test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProtocolFromEnvironment,
    ::testing::Values(
        EnvironmentCase{"XtermAsks", P::kAuto, {.term = "xterm-256color"}, P::kSymbols, true},
        EnvironmentCase{"KittyByItsWindow", P::kAuto, {.term = "xterm-256color", .kitty_window = true}, P::kKitty, false},
        EnvironmentCase{"KittyByTerm", P::kAuto, {.term = "xterm-kitty"}, P::kKitty, false},
        EnvironmentCase{"Ghostty", P::kAuto, {.term = "xterm-ghostty"}, P::kKitty, false},
        EnvironmentCase{"WezTerm", P::kAuto, {.term = "xterm-256color", .term_program = "WezTerm"}, P::kKitty, false},
        EnvironmentCase{"ItermLocally", P::kAuto, {.term = "xterm-256color", .term_program = "iTerm.app"}, P::kIterm, false},
        EnvironmentCase{"ItermOverSsh", P::kAuto, {.term = "xterm-256color", .lc_terminal = "iTerm2"}, P::kIterm, false},
        EnvironmentCase{"Foot", P::kAuto, {.term = "foot"}, P::kSixel, false},
        EnvironmentCase{"Mlterm", P::kAuto, {.term = "mlterm"}, P::kSixel, false},
        EnvironmentCase{"LinuxConsole", P::kAuto, {.term = "linux"}, P::kSymbols, false},
        EnvironmentCase{"Tmux", P::kAuto, {.term = "screen", .kitty_window = true, .tmux = true}, P::kSymbols, false, "inside tmux"},
        EnvironmentCase{"TmuxByTerm", P::kAuto, {.term = "tmux-256color"}, P::kSymbols, false, "inside tmux"},
        EnvironmentCase{"Screen", P::kAuto, {.term = "screen.xterm-256color", .screen = true}, P::kSymbols, false, "inside screen"},
        EnvironmentCase{"ForcedInTmux", P::kSixel, {.term = "screen", .tmux = true}, P::kSixel, false},
        EnvironmentCase{"OverrideWins", P::kAuto, {.term = "xterm-kitty", .override = "sixel"}, P::kSixel, false},
        EnvironmentCase{"OverrideInTmux", P::kAuto, {.term = "screen", .override = "kitty", .tmux = true}, P::kKitty, false},
        EnvironmentCase{"CommandLineWinsOverOverride", P::kIterm, {.override = "sixel"}, P::kIterm, false},
        EnvironmentCase{"OverrideAuto", P::kAuto, {.term = "xterm", .override = "auto"}, P::kSymbols, true},
        EnvironmentCase{"BadOverride", P::kAuto, {.term = "xterm", .override = "png"}, P::kSymbols, true, "ORV_TERMINAL=png"}),
    [](const auto& p) { return std::string(p.param.name); });

// Answers a terminal did not give stay at their defaults; the NoAnswer row leaves them all so.
struct AnswerCase {
  const char* name;
  TerminalAnswers answers;
  TerminalProtocol protocol;
};

class ProtocolFromAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ProtocolFromAnswers, IsChosen) { EXPECT_EQ(ChooseFromAnswers(GetParam().answers), GetParam().protocol); }

// A confirmed graphics query wins over the sixel attribute, and so does a version that names a
// known terminal: WezTerm gets the kitty protocol although it also reports 4. Otherwise attribute
// 4, in any place of the list, means sixel. It has to be a number of its own; the 64 in the
// NoSixel row does not count. With none of these the choice falls to symbols.
INSTANTIATE_TEST_SUITE_P(
    Answers, ProtocolFromAnswers,
    ::testing::Values(AnswerCase{"KittyGraphicsOk", {.graphics_ok = true, .attributes = {62, 22}}, P::kKitty},
                      AnswerCase{"KittyOverSixel", {.graphics_ok = true, .attributes = {62, 4}}, P::kKitty},
                      AnswerCase{"ItermByVersion", {.version = "iTerm2 3.5.0", .attributes = {62, 4}}, P::kIterm},
                      AnswerCase{"WezTermByVersion", {.version = "WezTerm 20240203", .attributes = {65, 4}}, P::kKitty},
                      AnswerCase{"SixelAttribute", {.version = "XTerm(379)", .attributes = {63, 1, 2, 4, 6}}, P::kSixel},
                      AnswerCase{"NoSixel", {.version = "XTerm(379)", .attributes = {64, 1, 2, 6, 9}}, P::kSymbols},
                      AnswerCase{"NoAnswer", {}, P::kSymbols}),
    [](const auto& p) { return std::string(p.param.name); });

// Terminals answer in the order they are asked, and practically all of them answer the device
// attributes, while many ignore the version and graphics queries. With that request last, its
// reply shows that no earlier answer is still to come.
TEST(TerminalQuery, AsksTheDeviceAttributesLast) {
  const std::string query = TerminalQuery();
  EXPECT_TRUE(query.starts_with("\x1b[>q"));
  EXPECT_NE(query.find("a=q"), std::string::npos);
  EXPECT_TRUE(query.ends_with("\x1b[c"));
}

// The variable has to hold one of the known values; being set to something else, such as yes, is
// not enough.
TEST(TerminalColours, TrueColourWhenColortermSaysSo) {
  EXPECT_TRUE(TrueColour({.colorterm = "truecolor"}));
  EXPECT_TRUE(TrueColour({.colorterm = "24bit"}));
  EXPECT_FALSE(TrueColour({.colorterm = ""}));
  EXPECT_FALSE(TrueColour({.colorterm = "yes"}));
}

// Inside tmux, what tmux says of the terminal outside decides; COLORTERM only when tmux did not
// answer.
struct TmuxCase {
  const char* name;
  // What tmux reports of the attached terminal: its features as a comma-separated list, its
  // terminal name, and the override entries, which may be meant for other terminals.
  TmuxClient client;
  bool rgb;
};

class TmuxColours : public ::testing::TestWithParam<TmuxCase> {};

// The colour question is put with and without COLORTERM, and both must give the client's answer:
// inside tmux the variable may neither add true colour nor take it away.
TEST_P(TmuxColours, AreTheTerminalOutsides) {
  const TmuxCase& c = GetParam();
  EXPECT_EQ(ShowsRgb(c.client), c.rgb);
  EXPECT_EQ(TrueColour({.colorterm = "truecolor", .tmux = true}, c.client), c.rgb);
  EXPECT_EQ(TrueColour({.tmux = true}, c.client), c.rgb);
}

// A feature counts only as a whole item, so RGBX and noRGB are not RGB. An override is a name
// pattern followed by capabilities between colons, and it counts if the pattern fits term_name and
// RGB or Tc is among them. For foot, the xterm* entry does not fit, but its own entry has RGB
// after the cursor setting. In the NoClient row there is no terminal name, so even the pattern *
// gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TmuxColours,
    ::testing::Values(TmuxCase{"ClientWithRgb", {.features = "256,RGB,title", .term_name = "xterm-256color"}, true},
                      TmuxCase{"ClientWithout", {.features = "256,title,clipboard", .term_name = "xterm-256color"}, false},
                      TmuxCase{"OverrideTc", {.features = "256", .term_name = "xterm-256color", .overrides = {"xterm*:Tc"}}, true},
                      TmuxCase{"OverrideRgbAmongOthers",
                               {.term_name = "foot", .overrides = {"xterm*:Tc", "foot:Ss=\\E[%p1%d q:RGB"}}, true},
                      TmuxCase{"OverrideOfAnotherTerminal", {.term_name = "xterm-256color", .overrides = {"screen*:Tc", "*:smcup@"}}, false},
                      TmuxCase{"NotAFeatureByItsPart", {.features = "RGBX,noRGB", .term_name = "xterm"}, false},
                      TmuxCase{"NoClient", {.overrides = {"*:Tc"}}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// An absent client means that tmux gave no answer, and COLORTERM decides. This differs from a
// client with empty fields, which is an answer and means no true colour.
TEST(TmuxColours, UnaskedTmuxLeavesItToColorterm) {
  EXPECT_TRUE(TrueColour({.colorterm = "truecolor", .tmux = true}, std::nullopt));
  EXPECT_FALSE(TrueColour({.tmux = true}, std::nullopt));
  // Outside tmux, tmux's word is not asked for: COLORTERM alone.
  EXPECT_TRUE(TrueColour({.colorterm = "truecolor"}, TmuxClient{.features = "256"}));
}

}  // namespace
}  // namespace orv::host
#endif  // ORV_HAVE_TERMINAL
