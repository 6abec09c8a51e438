#include <cstdio>

#include <test_runner/test_runner.hpp>

TEST_RUNNER_TABLE_TEST(adds) {
    test_runner::assert_eq(2 + 3, 5);
}
TEST_RUNNER_TABLE_TEST(multiplies) {
    test_runner::assert_eq(2 * 3, 6);
}

// Counts the passing tests and says so when the run ends; a dashboard would
// send the results somewhere instead.
class PassCounter final : public test_runner::Reporter {
  public:
    void on_result(const test_runner::CompletedTest& test, const test_runner::RunState&) override {
        passed_ += test.result.kind == test_runner::ResultKind::ok ? 1 : 0;
    }
    void on_run_finish(const test_runner::RunState&) override {
        std::printf("pass counter: %d passed\n", passed_);
        std::fflush(stdout);  // a failed run ends the process without returning
    }

  private:
    int passed_ = 0;
};

int main(int argc, char** argv) {
    static constexpr test_runner::TestDescriptor tests[] = {TEST_RUNNER_DESCRIPTOR(adds),
                                                            TEST_RUNNER_DESCRIPTOR(multiplies)};
    PassCounter counter;
    return test_runner::test_main_static(argc, argv, tests, counter);
}
