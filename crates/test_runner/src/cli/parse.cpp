/*
 * Takes the argument list through scanning, the help check and validation, and returns the first
 * outcome that settles it. A scan error, such as an unknown option, wins even over `--help`.
 */
#include "cli/parse.hpp"

#include "cli/scanner.hpp"
#include "cli/validate.hpp"

namespace test_runner {

ParseResult parse_options(std::span<const std::string> args, const Environment& env) {
    const std::string program = args.empty() ? std::string("...") : args.front();
    // subspan(1) on an empty span is undefined, so an empty list is passed on as it is.
    auto scanned = detail::scan_arguments(args.empty() ? args : args.subspan(1));
    if (auto* error = std::get_if<CliError>(&scanned)) {
        return std::move(*error);
    }
    const auto& scanned_args = std::get<detail::ScannedArgs>(scanned);
    // Help needs only a well-formed command line; the values are not judged.
    if (scanned_args.given(detail::OptionId::help)) {
        return HelpRequest{program};
    }
    auto validated = detail::validate_options(scanned_args, env);
    return std::visit([](auto&& result) -> ParseResult { return std::move(result); },
                      std::move(validated));
}

}  // namespace test_runner
