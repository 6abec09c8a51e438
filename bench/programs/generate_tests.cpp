// Writes a generated test source: generate_tests COUNT runner|declared|plain trivial|cpu_5ms OUTPUT

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "test_source.hpp"

// Turns the four arguments into a call of the source generator and writes its text to OUTPUT. A
// wrong argument count exits with 2; any form name besides the first two selects the plain table.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: generate_tests COUNT runner|declared|plain trivial|cpu_5ms OUTPUT\n",
                   stderr);
        return 2;
    }
    const auto count = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
    const std::string_view form_name = argv[2];
    const auto form = form_name == "runner"     ? bench::SourceForm::runner_table
                      : form_name == "declared" ? bench::SourceForm::runner_declared
                                                : bench::SourceForm::plain_table;
    const auto body = std::string_view(argv[3]) == "cpu_5ms" ? bench::TestBody::cpu_5ms
                                                             : bench::TestBody::trivial;
    // Binary mode keeps newlines as generated. If the file cannot be opened the stream is already
    // failed, so the exit status is 1.
    std::ofstream out(argv[4], std::ios::binary);
    out << bench::test_source(count, form, body);
    return out.good() ? 0 : 1;
}
