// How many arguments one of the runner's options takes, for a layer that
// shares its command line with options of its own.

#include "cli/option_table.hpp"
#include "test_runner/test_runner.hpp"

namespace test_runner {

std::size_t option_length(std::span<const std::string> args) {
    if (args.empty()) {
        return 0;
    }
    const std::string_view arg = args.front();
    const bool has_next = args.size() > 1;
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
        const std::string_view body = arg.substr(2);
        const std::size_t equals = body.find('=');
        const detail::OptionSpec* spec = detail::find_long_option(body.substr(0, equals));
        if (spec == nullptr) {
            return 0;
        }
        if (spec->kind == detail::OptionKind::flag || equals != std::string_view::npos) {
            return 1;
        }
        return has_next ? 2 : 1;
    }
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
        const detail::OptionSpec* spec = detail::find_short_option(arg.substr(1, 1));
        if (spec == nullptr) {
            return 0;
        }
        if (spec->kind == detail::OptionKind::flag || arg.size() > 2) {
            return 1;
        }
        return has_next ? 2 : 1;
    }
    return 0;
}

}  // namespace test_runner
