#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace test_runner {

// The class of a test: names its JUnit class and picks its time limits.
enum class TestKind : std::uint8_t { unit, integration, documentation, unknown };

enum class ShouldFailMode : std::uint8_t { no, yes, yes_with_text };

// A test marked should-fail passes only when its body fails; with an expected
// text, only when the failure message contains that text.
struct ShouldFail {
    ShouldFailMode mode = ShouldFailMode::no;
    std::string_view expected_text = {};
};

// A test function yields nothing on success, or the text of its failure.
// Failed assertions do not come back this way: they end the body by throwing.
using TestFn = std::optional<std::string> (*)();

// A test function that receives the descriptor's `context`: one function
// serves many tests made at run time (the instances of a parameterised
// test, say), each told apart by what its context points at.
using ContextTestFn = std::optional<std::string> (*)(const void* context);

// A test body that yields nothing: the test passes when it returns. The
// declaration forms call it directly, with no wrapper around it.
using TestBody = void (*)();

class Bencher;

// A benchmark function: it hands the work to time to `Bencher::iter`.
using BenchFn = void (*)(Bencher&);

// One test case, built at compile time; a test executable hands a static
// table of these to `test_main_static`. Descriptors are made with the
// declaration macros (TEST_RUNNER_TEST and the other forms,
// TEST_RUNNER_UNIT_TEST for a table): the fields, their order and their
// layout are the runner's own and may change.
struct TestDescriptor {
    std::string_view name;
    bool ignore = false;
    std::optional<std::string_view> ignore_message = std::nullopt;
    // Path of the declaring source file, relative to the repository root.
    std::string_view source_file;
    // Span of the test function's name in that file, counted from 1.
    std::uint64_t start_line = 0;
    std::uint64_t start_col = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_col = 0;
    ShouldFail should_fail = {};
    bool compile_fail = false;
    bool no_run = false;
    TestKind kind = TestKind::unit;
    // Exactly one of body, test_fn and context_fn runs the test: `body`
    // when it returns nothing and needs no context.
    TestFn test_fn = nullptr;
    TestBody body = nullptr;
    // Set for a benchmark, together with a test_fn that runs it once
    // (`bench_test_fn`): a run that measures nothing runs it as a test.
    BenchFn bench_fn = nullptr;
    // The longest the test may run, in nanoseconds, before the run stops it;
    // 0 leaves it to the run's limit (TEST_TIME_LIMIT), if any.
    std::uint64_t time_limit_ns = 0;
    // How many more times the test runs after a failure; negative leaves it
    // to the run's count (TEST_RETRIES), if any.
    std::int32_t retries = -1;
    // The tags that TEST_TAGS selects by; static texts.
    std::span<const std::string_view> tags = {};
    // Runs the test with `context` when neither of the others is set. The
    // context is the test's own; it must outlive the run.
    ContextTestFn context_fn = nullptr;
    const void* context = nullptr;
};

[[nodiscard]] constexpr bool is_benchmark(const TestDescriptor& test) {
    return test.bench_fn != nullptr;
}

}  // namespace test_runner
