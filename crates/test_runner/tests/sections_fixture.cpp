// Tests with sections: each prints the sections it runs, so that the unit
// test reads which runs of the body entered which sections, and fails
// where the failure reports are to be read.

#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "test_runner/test_runner.hpp"

namespace {

void say(const std::string& what) {
    std::cout << what << '\n';
}

}  // namespace

TEST_RUNNER_TEST(nests) {
    say("set-up");
    TEST_RUNNER_SECTION("a") {
        say("a");
        TEST_RUNNER_SECTION("a1") {
            say("a1");
        }
        TEST_RUNNER_SECTION("a2") {
            say("a2");
        }
        say("a done");
    }
    TEST_RUNNER_SECTION("b") {
        say("b");
    }
    say("tear-down");
}

// Each failure ends its run; the other sections still run, each once.
TEST_RUNNER_TEST(fails_in_two_sections) {
    say("set-up");
    TEST_RUNNER_SECTION("first") {
        TEST_RUNNER_SECTION("inner") {
            say("inner");
            test_runner::assert_eq(1, 2);
        }
        TEST_RUNNER_SECTION("beside inner") {
            say("beside inner");
        }
    }
    TEST_RUNNER_SECTION("second") {
        say("second");
        test_runner::expect_eq(std::string("x"), std::string("y"));
        throw std::runtime_error("thrown in second");
    }
    TEST_RUNNER_SECTION("third") {
        say("third");
    }
}

// A failure before the first section ends the test: no section could run.
TEST_RUNNER_TEST(fails_before_its_sections) {
    say("set-up");
    test_runner::assert_eq(3, 4);
    TEST_RUNNER_SECTION("never") {
        say("never");
    }
}

// Sections of run-time names in a loop, one a run.
TEST_RUNNER_TEST(loops_over_sections) {
    say("run");
    for (const char* name : {"one", "two", "three"}) {
        TEST_RUNNER_SECTION(name) {
            say(name);
        }
    }
}

// On a thread the test starts, a section is a plain block.
TEST_RUNNER_TEST(starts_a_thread_with_sections) {
    TEST_RUNNER_SECTION("outer") {
        std::thread([] {
            TEST_RUNNER_SECTION("on the thread") {
                say("on the thread");
            }
            TEST_RUNNER_SECTION("also on the thread") {
                say("also on the thread");
            }
        }).join();
    }
}

TEST_RUNNER_TEST(skips_in_a_section) {
    TEST_RUNNER_SECTION("skipped") {
        say("skipped");
        test_runner::skip("not here");
    }
    TEST_RUNNER_SECTION("not reached") {
        say("not reached");
    }
}

class Counter {
  protected:
    void set_up() { say("fixture set-up"); }
    void tear_down() { say("fixture tear-down"); }
    int count = 0;
};

// Each run builds the fixture afresh.
TEST_RUNNER_FIXTURE_TEST(Counter, counts_in_sections) {
    ++count;
    TEST_RUNNER_SECTION("x") {
        test_runner::assert_eq(count, 1);
    }
    TEST_RUNNER_SECTION("y") {
        test_runner::assert_eq(count, 1);
    }
}

TEST_RUNNER_TEST(has_no_sections) {
    say("once");
}
