#pragma once

// Shared by the terminal tests: compiling terminal descriptions with `tic`
// and showing bytes readably.

#include <string>
#include <string_view>

#include "support/files.hpp"
#include "support/process.hpp"
#include "test_runner/assert.hpp"

namespace terminal_test {

// Compiles terminfo `source` into the directory tree `dir` with tic.
inline void compile_description(const std::string& dir, std::string_view source) {
    const std::string source_path = dir + "/source.ti";
    test_support::write_file(source_path, source);
    const auto result = test_support::run_process(test_support::require_tool("tic", "ncurses-bin"),
                                                  {"-x", "-o", dir, source_path});
    if (result.status != 0) {
        test_runner::fail("tic failed (" + std::to_string(result.status) + "): " + result.err);
    }
}

// Bytes as C-style escapes, for readable failure messages.
inline std::string escaped(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xf]);
        }
    }
    return out;
}

}  // namespace terminal_test
