// Placeholder until the full command line lands: every run is a plain run.
#include "cli/parse.hpp"

namespace test_runner {

ParseResult parse_options(std::span<const std::string> args, const Environment& env) {
    (void)env;
    RunOptions options;
    for (std::size_t i = 1; i < args.size(); ++i) {
        options.filters.push_back(args[i]);
    }
    return options;
}

std::string help_text(std::string_view program) {
    return "Usage: " + std::string(program.empty() ? "..." : program) + " [OPTIONS] [FILTERS...]\n";
}

}  // namespace test_runner
