/*
 * Checks how the runner decides on colour and which bytes it writes for it, from a table of modes
 * up to whole runs of a fixture program. Most tests put a few variables into an Environment, hand
 * it to make_palette with the platform's file reader, and compare the palette's sequences with
 * literal bytes or with what tput prints. Special cases compile their own terminal descriptions
 * into a temporary directory first, then name that directory in TERMINFO, so compiling has to come
 * before the palette is made. The tests share no state, and a table at the end passes them to the
 * runner's main function.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/files.hpp"
#include "support/golden.hpp"
#include "support/process.hpp"
#include "terminal/colour.hpp"
#include "terminal_support.hpp"
#include "test_runner/table.hpp"

using terminal_test::escaped;
using test_runner::assert_eq;
using test_runner::assert_true;
using test_runner::ColorMode;
using test_runner::ColorRole;
using test_runner::Environment;
using test_runner::Palette;

namespace {

void decides_colour_from_mode_terminal_capture_and_no_color() {
    struct Case {
        ColorMode mode;
        bool terminal;
        bool nocapture;
        bool no_color;
        bool expected;
    };
    // The explicit modes win over the other inputs: row 0 colours without a terminal and despite
    // NO_COLOR, row 1 stays plain where automatic would colour. Row 2 is the automatic case that
    // colours, and rows 3 to 5 each change one input of it (no terminal, nocapture, NO_COLOR),
    // which is enough to turn colour off.
    constexpr Case cases[] = {
        {ColorMode::always, false, true, true, true},
        {ColorMode::never, true, false, false, false},
        {ColorMode::automatic, true, false, false, true},
        {ColorMode::automatic, false, false, false, false},
        {ColorMode::automatic, true, true, false, false},
        {ColorMode::automatic, true, false, true, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (test_runner::use_colour(c.mode, c.terminal, c.nocapture, c.no_color) != c.expected) {
            test_runner::fail("case " + std::to_string(i) + " decided wrongly");
        }
    }
    assert_true(test_runner::no_color_requested(Environment::of({{"NO_COLOR", "1"}})),
                "NO_COLOR=1 asks for no colour");
    assert_true(!test_runner::no_color_requested(Environment::of({{"NO_COLOR", ""}})),
                "an empty NO_COLOR is ignored");
    assert_true(!test_runner::no_color_requested(Environment::of({})), "unset NO_COLOR");
}

// Runs for example "tput -T xterm setaf 2" and returns its standard output. -T names the terminal,
// so the TERM of the test's own environment does not decide the answer. The exit status is not
// looked at here, so a refusal by tput shows up as text that differs in the caller's comparison.
std::string tput(const std::string& term, const std::vector<std::string>& args) {
    std::vector<std::string> full = {"-T", term};
    full.insert(full.end(), args.begin(), args.end());
    return test_support::run_process(test_support::require_tool("tput", "ncurses-bin"), full).out;
}

// What the system's own tool prints is the reference for the installed
// descriptions, including the bright colour 9 on terminals with 8 colours.
void matches_tput_for_system_terminals() {
    const std::string tool = test_support::require_tool("tput", "ncurses-bin");
    const auto read = test_runner::FileReader(test_runner::platform::read_file);
    struct RoleColour {
        ColorRole role;
        int colour;
    };
    // Colours in the ANSI numbering: 1 red, 2 green, 3 yellow, 6 cyan. Two pairs share a number
    // (failed and critical, ignored and warn), so this table cannot tell the roles of a pair
    // apart.
    constexpr RoleColour roles[] = {{ColorRole::ok, 2},      {ColorRole::failed, 1},
                                    {ColorRole::ignored, 3}, {ColorRole::bench, 6},
                                    {ColorRole::warn, 3},    {ColorRole::critical, 1}};
    // Differences are gathered rather than failing at the first, so one run reports them for each
    // terminal and role. Both sides are escaped to keep the sequences from acting on the terminal
    // that shows the message.
    std::string failures;
    const auto compare = [&](const std::string& what, const std::string& ours,
                             const std::string& theirs) {
        if (ours != theirs) {
            failures +=
                what + ": ours \"" + escaped(ours) + "\", tput \"" + escaped(theirs) + "\"\n";
        }
    };
    for (const std::string term : {"xterm-256color", "xterm", "linux"}) {
        const auto env = Environment::of({{"TERM", term}});
        const Palette palette = test_runner::make_palette(env, read);
        assert_true(palette.enabled(), "a palette for a colour terminal");
        for (const RoleColour& rc : roles) {
            // The palette's start sequences are indexed by the enum's value, so the array and
            // ColorRole have to keep the same order.
            compare(term + " role " + std::to_string(rc.colour),
                    palette.start[static_cast<std::size_t>(rc.role)],
                    tput(term, {"setaf", std::to_string(rc.colour)}));
        }
        compare(term + " reset", palette.reset, tput(term, {"sgr0"}));

        // The environment has no MSYSCON, so an enabled palette came from a file rather than the
        // built-in description, and the same lookup finds that file again.
        const auto info = test_runner::parse_terminfo(*test_runner::find_terminfo_file(env, read));
        // Colours count from 0, so colour 9 needs at least ten of them. With 8 colours
        // foreground_sequence falls back to 9 - 8 = 1, and tput has to be asked for 1 to match.
        const bool has_bright = info->number(test_runner::terminfo_cap::max_colors) > 9;
        compare(term + " colour 9", test_runner::foreground_sequence(*info, 9),
                tput(term, {"setaf", has_bright ? "9" : "1"}));
    }
    if (!failures.empty()) {
        test_runner::fail("sequences differ from tput:\n" + failures);
    }

    const Palette dumb = test_runner::make_palette(Environment::of({{"TERM", "dumb"}}), read);
    assert_true(!dumb.enabled(), "dumb has no colours");
    // A palette without colours returns the text unchanged, so callers can paint without asking
    // enabled() first.
    assert_eq(dumb.paint(ColorRole::failed, "FAILED"), std::string("FAILED"));
    assert_eq(tput("dumb", {"setaf", "1"}), std::string());
}

Palette palette_of(const std::string& dir, const std::string& term) {
    return test_runner::make_palette(Environment::of({{"TERM", term}, {"TERMINFO", dir}}),
                                     test_runner::FileReader(test_runner::platform::read_file));
}

void builds_palettes_from_capabilities() {
    test_support::TempDir dir;
    // Each entry differs in the one point its test needs: setab missing, no reset at all, a reset
    // through sgr, one through op, and delay marks. In setaf, %p1 pushes the first parameter and
    // %d prints it, so colour 2 gives ESC[32m.
    terminal_test::compile_description(
        dir.path(),
        "nosetab|setaf alone,\n\tcolors#8, setaf=\\E[3%p1%dm, sgr0=\\E[0m,\n"
        "noreset|no way back,\n\tcolors#8, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n"
        "viasgr|reset through sgr,\n\tcolors#8, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n"
        "\tsgr=\\E[0%?%p1%t;7%;%?%p2%t;4%;m, op=\\E[39;49m,\n"
        "viaop|reset through op,\n\tcolors#8, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, "
        "op=\\E[39;49m,\n"
        "padded|padding in sgr0,\n\tcolors#8, setaf=\\E[3%p1%dm$<1>, setab=\\E[4%p1%dm, "
        "sgr0=\\E[0m$<2>,\n");
    assert_true(!palette_of(dir.path(), "nosetab").enabled(), "setab is required");
    assert_true(!palette_of(dir.path(), "noreset").enabled(), "a reset is required");
    // viasgr also has op, so this fixes the order: sgr is preferred. With its parameters zero both
    // conditionals in sgr yield nothing, which leaves ESC[0 and the final m.
    assert_eq(palette_of(dir.path(), "viasgr").reset, std::string("\x1b[0m"));
    assert_eq(palette_of(dir.path(), "viaop").reset, std::string("\x1b[39;49m"));
    // The $<1> and $<2> marks are delays for the terminal driver, not text. They have to be gone
    // from both the start and the reset sequence, or they would appear on the screen.
    const Palette padded = palette_of(dir.path(), "padded");
    assert_eq(padded.paint(ColorRole::ok, "ok"), std::string("\x1b[32mok\x1b[0m"));
}

// Colour set with no way to reset it would leave every later byte on the
// terminal coloured, so such a terminal gets none: the run prints exactly
// what --color never prints. The same description with sgr0 added does
// colour, which shows the description is found and read.
void colours_nothing_on_a_terminal_without_a_reset() {
    test_support::TempDir dir;
    terminal_test::compile_description(
        dir.path(),
        "noreset|colours without a reset,\n\tcolors#8, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n"
        "withreset|colours and a reset,\n\tcolors#8, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm, "
        "sgr0=\\E[0m,\n");
    // Status, error output and standard output go into one string, so a single comparison covers
    // all three. Durations are normalized first because they change from run to run.
    const auto run = [&](const std::string& term, const std::string& colour) {
        const auto result = test_support::run_process(
            RUNNER_FIXTURE_PATH,
            {"--color", colour, "--test-threads", "1", "--exact", "capture::prints_and_passes",
             "ignored::without_message"},
            test_support::with_env({{"TERM", term}, {"TERMINFO", dir.path()}}));
        return "status " + std::to_string(result.status) + ", err \"" + escaped(result.err) +
               "\", out:\n" + escaped(test_support::normalize_durations(result.out));
    };
    // The first word appears twice, on the test's line and in the summary, so both places are
    // checked for colour. The counts depend on the fixture: 1 passed, 1 ignored and 12 filtered
    // out make 14 tests, and adding one there changes the 12.
    const auto expected = [](std::string_view ok, std::string_view ignored) {
        return "status 0, err \"\", out:\n" +
               escaped("\nrunning 2 tests\ntest capture::prints_and_passes ... " + std::string(ok) +
                       "\ntest ignored::without_message ... " + std::string(ignored) +
                       "\n\ntest result: " + std::string(ok) +
                       ". 1 passed; 0 failed; 1 ignored; 0 measured; 12 filtered out; "
                       "finished in N.NNs\n\n");
    };
    assert_eq(run("noreset", "always"), expected("ok", "ignored"));
    assert_eq(run("noreset", "never"), expected("ok", "ignored"));
    assert_eq(run("withreset", "always"), expected("\x1b[32mok\x1b[0m", "\x1b[33mignored\x1b[0m"));
}

void lowers_bright_colours_only_when_missing() {
    test_runner::TermInfo info;
    // The vectors are indexed by capability number, so each is sized to one past the highest index
    // used. The size taken from set_a_background also has to cover set_a_foreground, which is
    // written next.
    info.numbers.resize(test_runner::terminfo_cap::max_colors + 1);
    info.strings.resize(test_runner::terminfo_cap::set_a_background + 1);
    // Below 8 this prints 3 and the colour, from there on 9 and the colour less 8: 2 gives
    // ESC[32m, 9 gives ESC[91m.
    info.strings[test_runner::terminfo_cap::set_a_foreground] =
        "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    struct Case {
        std::int32_t colours;
        std::int32_t colour;
        const char* expected;
    };
    // A colour the terminal has is sent as it is. A missing one from 8 to 15 is lowered by 8, so
    // 15 of 8 becomes 7, and 9 of 9 becomes 1 because nine colours end at 8. Others give nothing:
    // 16 of 16 is not lowered although 8 would exist, and 3 of 2 has no darker twin.
    constexpr Case cases[] = {
        {16, 9, "\x1b[91m"}, {8, 9, "\x1b[31m"}, {8, 15, "\x1b[37m"},
        {9, 9, "\x1b[31m"},  {16, 16, ""},       {8, 7, "\x1b[37m"},
        {2, 3, ""},          {0, 1, ""},         {256, 15, "\x1b[97m"},
    };
    for (const Case& c : cases) {
        info.numbers[test_runner::terminfo_cap::max_colors] = c.colours;
        const std::string actual = test_runner::foreground_sequence(info, c.colour);
        if (actual != c.expected) {
            test_runner::fail("colour " + std::to_string(c.colour) + " of " +
                              std::to_string(c.colours) + " gave \"" + escaped(actual) + "\"");
        }
    }
}

void falls_back_to_the_builtin_description_only_without_a_file() {
    test_support::TempDir empty;
    test_support::TempDir corrupt;
    // A description lies in a subdirectory named after the first letter of the terminal, so this
    // file is found for xterm but does not parse.
    test_support::write_file(corrupt.path() + "/x/xterm", "not a description");
    const auto read = test_runner::FileReader(test_runner::platform::read_file);
    // Varies the two inputs that matter: where descriptions are looked for, and whether MSYSCON
    // names mintty, which is what admits the built-in description.
    const auto palette = [&](const std::string& dirs, bool mintty) {
        std::map<std::string, std::string, std::less<>> vars = {{"TERM", "xterm"},
                                                                {"TERMINFO_DIRS", dirs}};
        if (mintty) {
            vars["MSYSCON"] = "mintty.exe";
        }
        return test_runner::make_palette(Environment::of(std::move(vars)), read);
    };
    const Palette builtin = palette(empty.path(), true);
    assert_eq(builtin.paint(ColorRole::failed, "FAILED"), std::string("\x1b[31mFAILED\x1b[0m"));
    assert_eq(builtin.start[static_cast<std::size_t>(ColorRole::bench)], std::string("\x1b[36m"));
    assert_true(!palette(empty.path(), false).enabled(), "no file and no MSYSCON");
    assert_true(!palette(corrupt.path(), true).enabled(), "a corrupt file is not replaced");
    // Without the check this name would climb out of the directory to the
    // system's xterm description.
    const std::string climbing = "../../../../../../../../../../lib/terminfo/x/xterm";
    // MSYSCON is left out, so the built-in description cannot enable this palette; just a file
    // reached by climbing could.
    assert_true(!test_runner::make_palette(
                     Environment::of({{"TERM", climbing}, {"TERMINFO_DIRS", empty.path()}}), read)
                     .enabled(),
                "a name with a path does not resolve");
}

// Tests run from this table, so a new function has to be added here as well.
constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(decides_colour_from_mode_terminal_capture_and_no_color),
    TEST_RUNNER_UNIT_TEST(matches_tput_for_system_terminals),
    TEST_RUNNER_UNIT_TEST(builds_palettes_from_capabilities),
    TEST_RUNNER_UNIT_TEST(colours_nothing_on_a_terminal_without_a_reset),
    TEST_RUNNER_UNIT_TEST(lowers_bright_colours_only_when_missing),
    TEST_RUNNER_UNIT_TEST(falls_back_to_the_builtin_description_only_without_a_file),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
