/*
 * Compares a test's output with a stored text, or stores the output when UPDATE_GOLDEN is 1. A
 * stored text is read whole and passed through `as_printed`, so that its source paths suit the
 * platform before the comparison. Callers whose output holds times run it through
 * `normalize_durations` first; `check_golden` doesn't do so itself.
 */
#include "support/golden.hpp"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace test_support {

std::string normalize_durations(std::string_view text) {
    std::string out(text);
    out = std::regex_replace(out, std::regex(R"(finished in [0-9]+\.[0-9]{2}s)"),
                             "finished in N.NNs");
    out = std::regex_replace(out, std::regex(R"( <[0-9]+\.[0-9]{3}s>)"), " <N.NNNs>");
    out = std::regex_replace(out, std::regex(R"("exec_time": [0-9]+(\.[0-9]+)?)"),
                             "\"exec_time\": N");
    // The first alternative needs decimals after a 0 and the second a leading digit from 1 to 9,
    // so "0.5", "12" and "12.5" are replaced while "0" is kept. The raw string needs its `re`
    // delimiter because the pattern itself contains `)"`.
    out = std::regex_replace(out, std::regex(R"re(time="(0\.[0-9]+|[1-9][0-9]*(\.[0-9]+)?)")re"),
                             "time=\"N\"");
    return out;
}

namespace {
std::string golden_path(std::string_view name) {
    return std::string(data_dir()) + "/" + std::string(name);
}
}  // namespace

std::string as_printed(std::string text, bool in_json) {
#if defined(_WIN32)
    // In JSON each backslash is written twice: `crates/a/b.cpp` becomes `crates\\a\\b.cpp`, and
    // `crates\a\b.cpp` elsewhere.
    const std::string separator = in_json ? "\\\\" : "\\";
    std::string out;
    const std::regex source(R"(crates(/[A-Za-z0-9_.]+)+)");
    std::size_t done = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), source);
         it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<std::size_t>(it->position());
        // Copies the text between two paths untouched, so slashes outside `crates/...` survive.
        out.append(text, done, at - done);
        out += std::regex_replace(it->str(), std::regex("/"), separator);
        done = at + static_cast<std::size_t>(it->length());
    }
    out.append(text, done, std::string::npos);
    return out;
#else
    (void)in_json;
    return text;
#endif
}

std::string read_golden(std::string_view name) {
    std::ifstream in(golden_path(name), std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing expected text " + golden_path(name));
    }
    std::ostringstream text;
    text << in.rdbuf();
    // A name with "json" anywhere in it selects the escaped form of the paths.
    return as_printed(text.str(), name.find("json") != std::string_view::npos);
}

void check_golden(std::string_view name, std::string_view actual, test_runner::CallSite site) {
    const char* update = std::getenv("UPDATE_GOLDEN");
    if (update != nullptr && std::string_view(update) == "1") {
        // A half-written expected text would pass for an approved one.
        std::ofstream file(golden_path(name), std::ios::binary | std::ios::trunc);
        file << actual;
        // Closing first flushes the buffer, so a write that fails only then is seen by the check
        // below.
        file.close();
        if (!file) {
            throw std::runtime_error("cannot write expected text " + golden_path(name));
        }
        return;
    }
    const std::string expected = read_golden(name);
    if (expected != actual) {
        // The length passed is that of the name `check_golden`, 12, without the terminating zero;
        // it has to follow if the function is renamed.
        throw test_runner::AssertionFailure(
            "output differs from " + std::string(name) + "\n--- expected\n" + expected +
                "\n--- actual\n" + std::string(actual),
            test_runner::position_of_call(site, sizeof("check_golden") - 1));
    }
}

}  // namespace test_support
