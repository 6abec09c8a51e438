// Colour on a console that takes text attributes: the palette's sequences
// become attribute calls through the platform seam, in order with the
// bytes around them, and only where no terminal description serves.

#include <cstdint>
#include <string>
#include <vector>

#include "run.hpp"
#include "terminal/console_attributes.hpp"
#include "test_runner/table.hpp"

using test_runner::assert_eq;
using test_runner::OutputSink;

namespace {

// Everything that reaches the console, in order: written bytes as they were
// flushed, and attribute changes.
struct ConsoleLog {
    std::vector<std::string> events;
};

class RecordingConsole final : public test_runner::platform::ConsoleAttributes {
  public:
    explicit RecordingConsole(ConsoleLog& log) : log_(log) {}
    void set_foreground(std::int32_t colour) override {
        log_.events.push_back("colour " + std::to_string(colour));
    }
    void restore() override { log_.events.push_back("restore"); }

  private:
    ConsoleLog& log_;
};

// A stream that shows bytes only when flushed, as a buffered console does:
// text must be flushed before the colour changes under it.
class BufferedScreen final : public OutputSink {
  public:
    explicit BufferedScreen(ConsoleLog& log) : log_(log) {}
    void write(std::string_view bytes) override { pending_.append(bytes); }
    void flush() override {
        if (!pending_.empty()) {
            log_.events.push_back(pending_);
            pending_.clear();
        }
    }

  private:
    ConsoleLog& log_;
    std::string pending_;
};

void turns_colour_sequences_into_attribute_calls() {
    ConsoleLog log;
    BufferedScreen screen(log);
    RecordingConsole console(log);
    test_runner::ConsoleAttributeSink sink(screen, console);
    // A foreground, both resets, a bright colour; an escape sequence that is
    // not a colour (bold) and a lone ESC pass through as bytes.
    sink.write("test a ... \x1b[32mok\x1b[0m\n\x1b[91mX\x1b[m \x1b[1mbold\x1b");
    sink.flush();
    const std::vector<std::string> expected = {
        "test a ... ", "colour 2", "ok",      "restore",          "\n",
        "colour 9",    "X",        "restore", " \x1b[1mbold\x1b",
    };
    assert_eq(log.events, expected);

    // The palette's own sequences are the ones the sink knows.
    ConsoleLog painted;
    BufferedScreen painted_screen(painted);
    RecordingConsole painted_console(painted);
    test_runner::ConsoleAttributeSink painted_sink(painted_screen, painted_console);
    const test_runner::Palette palette = test_runner::console_attribute_palette();
    painted_sink.write(palette.paint(test_runner::ColorRole::failed, "FAILED") +
                       palette.paint(test_runner::ColorRole::bench, "bench"));
    assert_eq(painted.events, std::vector<std::string>{"colour 1", "FAILED", "restore", "colour 6",
                                                       "bench", "restore"});
}

void passes_inner() {}
void fails_inner() {
    test_runner::fail("no");
}
constexpr test_runner::TestDescriptor inner_tests[] = {
    TEST_RUNNER_UNIT_TEST(fails_inner),
    TEST_RUNNER_UNIT_TEST(passes_inner),
};

// A whole run against a console: what reaches it for the given terminal
// settings and colour choice.
std::vector<std::string> console_of_run(test_runner::Environment env, bool with_console,
                                        const std::string& color) {
    ConsoleLog log;
    BufferedScreen screen(log);
    RecordingConsole console(log);
    test_runner::StringSink err;
    const std::vector<std::string> args = {"inner", "--test-threads", "1", "--color", color};
    const test_runner::RunExit exit =
        test_runner::run(args, inner_tests,
                         test_runner::RunEnvironment{std::move(env),
                                                     screen,
                                                     err,
                                                     true,
                                                     {},
                                                     nullptr,
                                                     {},
                                                     {},
                                                     with_console ? &console : nullptr});
    screen.flush();
    assert_eq(exit.status, 101);
    return log.events;
}

// What the run's lines are made of, with the flushed pieces joined up to
// each attribute call and the run's time taken out.
std::string shape(const std::vector<std::string>& events) {
    std::string out;
    for (const std::string& event : events) {
        if (event == "restore" || event.starts_with("colour ")) {
            out += "<" + event + ">";
        } else {
            out += event;
        }
    }
    const std::size_t finished = out.find("finished in ");
    if (finished != std::string::npos) {
        out.replace(finished, out.find('\n', finished) - finished, "finished in Ns");
    }
    return out;
}

void colours_a_console_only_without_a_description() {
    using test_runner::Environment;
    const std::string expected_tail =
        "test fails_inner ... <colour 1>FAILED<restore>\n"
        "test passes_inner ... <colour 2>ok<restore>\n";
    // No TERM at all: the console's attributes colour the result words, and
    // no escape byte is written.
    const std::string attributed = shape(console_of_run(Environment::of({}), true, "auto"));
    assert_eq(attributed.find('\x1b'), std::string::npos);
    assert_eq(attributed.find(expected_tail) != std::string::npos, true);
    assert_eq(attributed.find("test result: <colour 1>FAILED<restore>. 1 passed; 1 failed;") !=
                  std::string::npos,
              true);
    // A description that works wins: its bytes, and no attribute call. The
    // built-in one stands in for a file here.
    const std::string described =
        shape(console_of_run(Environment::of({{"MSYSCON", "mintty.exe"}}), true, "auto"));
    assert_eq(described.find('<'), std::string::npos);
    assert_eq(described.find("test passes_inner ... \x1b[32mok\x1b[0m\n") != std::string::npos,
              true);
    // No console (a pipe or a file), even with colour forced: plain bytes.
    const std::string piped = shape(console_of_run(Environment::of({}), false, "always"));
    assert_eq(piped.find('<'), std::string::npos);
    assert_eq(piped.find('\x1b'), std::string::npos);
    // Colour turned off: the console is left alone.
    const std::string never = shape(console_of_run(Environment::of({}), true, "never"));
    assert_eq(never.find('<'), std::string::npos);
}

constexpr test_runner::TestDescriptor tests[] = {
    TEST_RUNNER_UNIT_TEST(turns_colour_sequences_into_attribute_calls),
    TEST_RUNNER_UNIT_TEST(colours_a_console_only_without_a_description),
};

}  // namespace

int main(int argc, char** argv) {
    return test_runner::test_main_static(argc, argv, tests);
}
