/*
 * Folds one finished test into the running totals, choosing a counter and a list by its result
 * kind; names are kept as views, so their text must outlive the state.
 */
#include "execution/events.hpp"

namespace test_runner {

void RunState::record(const CompletedTest& test) {
    switch (test.result.kind) {
        case ResultKind::ok:
            ++passed;
            successes.push_back({test.desc.name, test.captured});
            break;
        case ResultKind::failed:
            ++failed;
            failures.push_back({test.desc.name, test.captured});
            break;
        case ResultKind::failed_with_message: {
            ++failed;
            std::string output = test.captured;
            // Captured "x\n" with message "boom" is filed as "x\nnote: boom"; no separator is
            // added.
            output += "note: " + test.result.message;
            failures.push_back({test.desc.name, std::move(output)});
            break;
        }
        case ResultKind::ignored:
            ++ignored;
            ignored_names.push_back(test.desc.name);
            break;
        case ResultKind::time_limit_exceeded:
            // Also counts as failed, so failed grows with failures and time_failures together.
            ++failed;
            time_failures.push_back({test.desc.name, test.captured});
            break;
    }
}

}  // namespace test_runner
