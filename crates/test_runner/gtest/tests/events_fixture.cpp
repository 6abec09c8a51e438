// A suite with a main of its own: an environment, a listener that logs
// every event it gets, the default printer released, and the run's status
// and counts read back after RUN_ALL_TESTS. The log goes to standard error
// once the run is over, so the report on standard output stays the
// runner's own.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

std::mutex log_mutex;
std::vector<std::string> event_log;

void Log(std::string line) {
    const std::lock_guard<std::mutex> lock(log_mutex);
    event_log.push_back(std::move(line));
}

class Warehouse : public testing::Environment {
  public:
    void SetUp() override {
        Log("environment set up");
        open = true;
    }
    void TearDown() override {
        Log("environment torn down");
        open = false;
    }
    static inline bool open = false;
};

const char* PartKind(const testing::TestPartResult& part) {
    switch (part.type()) {
        case testing::TestPartResult::kSuccess:
            return "success";
        case testing::TestPartResult::kNonFatalFailure:
            return "non-fatal failure";
        case testing::TestPartResult::kFatalFailure:
            return "fatal failure";
        case testing::TestPartResult::kSkip:
            return "skip";
    }
    return "?";
}

class EventLog : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest& unit) override {
        Log("program start: " + std::to_string(unit.total_test_count()) + " tests");
    }
    void OnTestIterationStart(const testing::UnitTest&, int iteration) override {
        Log("iteration " + std::to_string(iteration) + " start");
    }
    void OnEnvironmentsSetUpStart(const testing::UnitTest&) override {
        Log("environments set up start");
    }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest&) override {
        Log("environments set up end");
    }
    void OnTestSuiteStart(const testing::TestSuite& suite) override {
        Log(std::string("suite start: ") + suite.name());
    }
    void OnTestStart(const testing::TestInfo& info) override {
        Log(std::string("test start: ") + info.test_suite_name() + "." + info.name());
    }
    void OnTestPartResult(const testing::TestPartResult& part) override {
        Log(std::string("  part: ") + PartKind(part) + ": " + part.message());
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        const testing::TestResult& result = *info.result();
        Log(std::string("test end: ") + info.name() +
            (result.Failed()    ? " failed"
             : result.Skipped() ? " skipped"
                                : " passed") +
            ", " + std::to_string(result.total_part_count()) + " parts");
    }
    void OnTestSuiteEnd(const testing::TestSuite& suite) override {
        Log(std::string("suite end: ") + suite.name());
    }
    void OnEnvironmentsTearDownStart(const testing::UnitTest&) override {
        Log("environments tear down start");
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest&) override {
        Log("environments tear down end");
    }
    void OnTestIterationEnd(const testing::UnitTest&, int iteration) override {
        Log("iteration " + std::to_string(iteration) + " end");
    }
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        Log("program end: " + std::string(unit.Passed() ? "passed" : "failed"));
    }
};

}  // namespace

TEST(Events, SeesTheEnvironment) {
    EXPECT_TRUE(Warehouse::open);
}

TEST(Events, FailsOnce) {
    EXPECT_EQ(2 + 2, 5);
}

TEST(Events, Skips) {
    GTEST_SKIP() << "not today";
}

TEST(Events, DISABLED_Hidden) {}

// Down here, so the positions above stay as the expected texts hold them.
#include <cstdlib>

// With EVENTS_WAREHOUSE_CLOSED set, an environment fails to set up: no test
// may run.
class Gate : public testing::Environment {
  public:
    void SetUp() override {
        ASSERT_EQ(std::getenv("EVENTS_WAREHOUSE_CLOSED"), nullptr) << "the warehouse is closed";
    }
};

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    // The printer is released and deleted, as a suite with a printer of its
    // own does.
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new EventLog);
    testing::AddGlobalTestEnvironment(new Warehouse);
    testing::AddGlobalTestEnvironment(new Gate);
    const int status = RUN_ALL_TESTS();

    std::string text;
    for (const std::string& line : event_log) {
        text += line + "\n";
    }
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    text += "left for main:";
    for (int i = 1; i < argc; ++i) {
        text += std::string(" ") + argv[i];
    }
    text += "\ncounts: " + std::to_string(unit.successful_test_count()) + " passed, " +
            std::to_string(unit.failed_test_count()) + " failed, " +
            std::to_string(unit.skipped_test_count()) + " skipped, " +
            std::to_string(unit.disabled_test_count()) + " disabled, of " +
            std::to_string(unit.total_test_count()) + "\n";
    text += "RUN_ALL_TESTS returned " + std::to_string(status) + "\n";
    std::fputs(text.c_str(), stderr);
    return status;
}
