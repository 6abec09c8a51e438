// Windows only: checks colour through a real console's text attributes.
// Runs the fixture executable given on the command line with a fresh
// console screen buffer as its standard output and no terminal description,
// then reads the buffer back: "ok" must be green and "FAILED" red over the
// background the buffer had, the text after each in the buffer's own
// attributes again, and no escape byte may have reached the screen.
// Needs a console of its own (under Wine, a pseudo-terminal: `script -qec
// "wine console_colour_probe.exe runner_fixture.exe" /dev/null`); without one
// it says so and ends with 77.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr WORD foreground_bits =
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;
// White on blue, so that a lost background would show.
constexpr WORD initial = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | BACKGROUND_BLUE;

int fail(const std::string& message) {
    std::printf("console colour: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: console_colour_probe FIXTURE.exe\n");
        return 2;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(screen, &info) == 0) {
        std::printf("console colour: no console here\n");
        return 77;
    }
    SetConsoleTextAttribute(screen, initial);

    // No TERM: the runner has no description and must use the attributes.
    SetEnvironmentVariableA("TERM", nullptr);
    SetEnvironmentVariableA("MSYSCON", nullptr);
    SetEnvironmentVariableA("NO_COLOR", nullptr);
    std::string command =
        std::string("\"") + argv[1] +
        "\" --test-threads 1 --exact integration_passes failing::assert_eq_mismatch";
    STARTUPINFOA start{};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = screen;
    start.hStdError = screen;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                       &process) == 0) {
        return fail("cannot start " + command);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    GetConsoleScreenBufferInfo(screen, &info);
    const auto width = static_cast<DWORD>(info.dwSize.X);
    const auto rows = static_cast<DWORD>(info.dwCursorPosition.Y + 1);
    std::string text(width * rows, ' ');
    std::vector<WORD> attributes(width * rows);
    DWORD read = 0;
    ReadConsoleOutputCharacterA(screen, text.data(), width * rows, COORD{0, 0}, &read);
    ReadConsoleOutputAttribute(screen, attributes.data(), width * rows, COORD{0, 0}, &read);
    if (text.find('\x1b') != std::string::npos) {
        return fail("an escape byte reached the screen");
    }
    // Each word, and a byte the run wrote just before it and just after it
    // (a cell never written keeps the buffer's fill, whatever the colours).
    struct Word {
        const char* before;
        const char* word;
        const char* after;
        WORD colour;
    };
    const Word words[] = {
        {"test integration_passes ... ", "ok", "", FOREGROUND_GREEN},
        {"test failing::assert_eq_mismatch ... ", "FAILED", "", FOREGROUND_RED},
        {"test result: ", "FAILED", ". 1 passed", FOREGROUND_RED},
    };
    for (const Word& w : words) {
        const std::string before = w.before;
        const std::string word = w.word;
        const std::size_t at = text.find(before + word + w.after);
        if (at == std::string::npos) {
            return fail("no \"" + before + word + w.after + "\" on the screen:\n" + text);
        }
        const std::size_t start_of_word = at + before.size();
        const WORD expected = static_cast<WORD>((initial & ~foreground_bits) | w.colour);
        const auto shown = [&](std::size_t cell, WORD want, const std::string& what) {
            if (attributes[cell] == want) {
                return true;
            }
            char got[64];
            std::snprintf(got, sizeof got, "0x%04x, not 0x%04x", attributes[cell], want);
            std::printf("console colour: %s is shown in %s\n", what.c_str(), got);
            return false;
        };
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (!shown(start_of_word + i, expected, "\"" + word + "\"")) {
                return 1;
            }
        }
        if (!shown(start_of_word - 1, initial, "the byte before \"" + word + "\"")) {
            return 1;
        }
        if (*w.after != '\0' &&
            !shown(start_of_word + word.size(), initial, "the byte after \"" + word + "\"")) {
            return 1;
        }
    }
    std::printf("console colour: ok\n");
    return 0;
}
