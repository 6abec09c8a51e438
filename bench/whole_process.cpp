// Whole processes, timed from spawn to exit, against the floors the runner is
// judged by: every process is started afresh for each repetition, the
// repetitions of all benchmarks are interleaved in random order (load on a
// shared machine then hits every benchmark alike), and the ratios of the
// medians are printed after the table.
//
//   trivial_10000/*   10,000 tests making one integer check each
//   cpu_200x5ms/*     200 tests burning 5 ms of CPU each
//   three_tests/*     the 3-test run of shopify_sync_tests
//   compile_1000/*    compile + link of a source of 1,000 tests, declared
//                     where written, in a table, and as plain functions
//   peers/*           the same 3 trivial tests in other frameworks, when
//                     BENCH_PEERS_DIR names the executables bench/peers.sh
//                     built (three_gtest, three_doctest, three_catch2)
//
// Peak memory is the child's ru_maxrss as wait4 reports it. Pass
// --benchmark_filter to run a part; the compile benchmarks take a few
// seconds a repetition.
//
// After the timed part, when strace is installed, the same programs run
// once more under `strace -f -c`, untimed, for the counts that load cannot
// move: the system calls a trivial test costs against the floor's, and the
// threads a 3-test run starts.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "programs/test_source.hpp"

extern char** environ;

namespace {

struct ProcessRun {
    double seconds = 0;
    double peak_rss_mib = 0;
    int exit_status = -1;
};

// Runs `argv` with standard output and error sent to /dev/null and waits for
// it.
ProcessRun run_process(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void measure(benchmark::State& state, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        const ProcessRun run = run_process(argv);
        if (run.exit_status != 0) {
            state.SkipWithError(("exit status " + std::to_string(run.exit_status)).c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_rss_MiB"] = run.peak_rss_mib;
    }
}

std::filesystem::path scratch_dir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// Compiles and links one generated source of 1,000 tests, as a test author's
// build would: -O2, C++20, against the runner's library when it uses it.
void compile(benchmark::State& state, bench::SourceForm form) {
    const bool runner = form != bench::SourceForm::plain_program;
    const char* const file = form == bench::SourceForm::runner_table      ? "table_1000.cpp"
                             : form == bench::SourceForm::runner_declared ? "declared_1000.cpp"
                                                                          : "plain_1000.cpp";
    const std::filesystem::path source = scratch_dir() / file;
    std::ofstream(source) << bench::test_source(1000, form, bench::TestBody::trivial);
    std::vector<std::string> argv{BENCH_CXX, "-std=c++20", "-O2"};
    if (runner) {
        argv.insert(argv.end(), {"-I", BENCH_RUNNER_INCLUDE});
    }
    argv.push_back(source.string());
    if (runner) {
        argv.push_back(BENCH_RUNNER_LIB);
    }
    argv.insert(argv.end(), {"-pthread", "-o", (scratch_dir() / "compiled").string()});
    measure(state, argv);
}

// What `strace -f -c` counted over a whole process and its threads.
struct SyscallCount {
    double calls = 0;
    double threads_started = 0;  // clone and clone3 calls
};

std::optional<std::string> find_strace() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/strace";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Runs `argv` under strace and reads its summary table: a row per system
// call ("% time  seconds  usecs/call  calls  [errors]  syscall"), then a
// "total" row.
std::optional<SyscallCount> count_syscalls(const std::string& strace,
                                           const std::vector<std::string>& argv) {
    const std::filesystem::path table = scratch_dir() / "strace.txt";
    std::vector<std::string> traced{strace, "-f", "-c", "-o", table.string(), "--"};
    traced.insert(traced.end(), argv.begin(), argv.end());
    if (run_process(traced).exit_status != 0) {
        return std::nullopt;
    }
    std::ifstream in(table);
    SyscallCount count;
    bool total = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) {
            words.push_back(word);
        }
        if (words.size() < 5 || words[0].find_first_not_of("0123456789.") != std::string::npos) {
            continue;
        }
        const std::string& name = words.back();
        const double calls = std::strtod(words[3].c_str(), nullptr);
        if (name == "total") {
            count.calls = calls;
            total = true;
        } else if (name == "clone" || name == "clone3") {
            count.threads_started += calls;
        }
    }
    if (!total) {
        return std::nullopt;
    }
    return count;
}

// The median of `runs` counts of the same program: futex calls vary a
// little with timing.
std::optional<SyscallCount> median_count(const std::string& strace,
                                         const std::vector<std::string>& argv, int runs = 3) {
    std::vector<SyscallCount> counts;
    for (int i = 0; i < runs; ++i) {
        if (auto count = count_syscalls(strace, argv)) {
            counts.push_back(*count);
        }
    }
    if (counts.empty()) {
        return std::nullopt;
    }
    std::sort(counts.begin(), counts.end(),
              [](const SyscallCount& a, const SyscallCount& b) { return a.calls < b.calls; });
    return counts[counts.size() / 2];
}

std::string peer_path(const char* name) {
    const char* peers = std::getenv("BENCH_PEERS_DIR");
    if (peers == nullptr) {
        return {};
    }
    const std::string path = std::string(peers) + "/" + name;
    return std::filesystem::exists(path) ? path : std::string();
}

// The counts under strace, for what the timed part ran.
void print_syscall_counts(bool trivial, bool three) {
    if (!trivial && !three) {
        return;
    }
    const std::optional<std::string> strace = find_strace();
    if (!strace) {
        std::printf("\nSystem calls: strace is not installed, not counted\n");
        return;
    }
    std::printf("\nSystem calls and threads (strace -f -c, median of 3 runs)\n");
    if (trivial) {
        const auto runner = median_count(*strace, {BENCH_TRIVIAL_TESTS});
        const auto floor = median_count(*strace, {BENCH_TRIVIAL_FLOOR, "threads"});
        if (runner && floor) {
            const double runner_per_test = runner->calls / 10000.0;
            const double floor_per_test = floor->calls / 10000.0;
            std::printf("  %-58s %6.2f calls/test\n", "10,000 trivial, default threads",
                        runner_per_test);
            std::printf("  %-58s %6.2f calls/test\n", "10,000 trivial, create-name-join floor",
                        floor_per_test);
            std::printf("  %-58s %+6.2f calls/test  [<= +1]\n",
                        "system calls per trivial test, runner - floor",
                        runner_per_test - floor_per_test);
        }
    }
    if (three) {
        if (const auto run = count_syscalls(*strace, {BENCH_SHOPIFY_SYNC_TESTS})) {
            std::printf("  %-58s %6.0f  [3]\n", "threads started by the 3-test shopify_sync_tests",
                        run->threads_started);
            std::printf("  %-58s %6.0f\n", "system calls of the 3-test shopify_sync_tests",
                        run->calls);
        }
        for (const char* peer : {"three_gtest", "three_doctest", "three_catch2"}) {
            const std::string path = peer_path(peer);
            if (path.empty()) {
                continue;
            }
            if (const auto run = count_syscalls(*strace, {path})) {
                const std::string what = std::string("threads started, system calls: ") + peer;
                std::printf("  %-58s %6.0f, %.0f\n", what.c_str(), run->threads_started,
                            run->calls);
            }
        }
    }
}

struct Median {
    double ms = 0;
    double peak_rss_mib = 0;
};

// The console table, then the ratios of the medians.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Plain text: the table is read from logs as often as from a terminal.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                Median& m = medians_[run.run_name.function_name];
                m.ms = run.GetAdjustedRealTime();
                if (auto it = run.counters.find("peak_rss_MiB"); it != run.counters.end()) {
                    m.peak_rss_mib = it->second.value;
                }
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMedians and ratios (targets in brackets)\n");
        const auto ratio = [&](const char* what, const char* a, const char* b, const char* target) {
            if (medians_.count(a) != 0 && medians_.count(b) != 0 && medians_[b].ms > 0) {
                std::printf("  %-58s %6.3fx  [%s]\n", what, medians_[a].ms / medians_[b].ms,
                            target);
            }
        };
        const auto per_test = [&](const char* name, double tests) {
            if (medians_.count(name) != 0) {
                std::printf("  %-58s %6.1f us/test, peak %.1f MiB\n", name,
                            medians_[name].ms * 1000.0 / tests, medians_[name].peak_rss_mib);
            }
        };
        per_test("trivial_10000/runner_default_threads", 10000);
        per_test("trivial_10000/runner_one_thread", 10000);
        per_test("trivial_10000/floor_create_name_join_2_in_flight", 10000);
        ratio("10,000 trivial, default threads / create-name-join floor",
              "trivial_10000/runner_default_threads",
              "trivial_10000/floor_create_name_join_2_in_flight", "<= 0.5x, <= 25 us/test");
        ratio("10,000 trivial, one thread / default threads", "trivial_10000/runner_one_thread",
              "trivial_10000/runner_default_threads", "<= 2.2x");
        ratio("10,000 trivial, one thread / create-name-join floor",
              "trivial_10000/runner_one_thread", "trivial_10000/floor_create_name_join_2_in_flight",
              "none");
        if (medians_.count("trivial_10000/runner_default_threads") != 0) {
            std::printf("  %-58s %6.2f MiB  [none]\n", "peak memory, 10,000 trivial tests",
                        medians_["trivial_10000/runner_default_threads"].peak_rss_mib);
        }
        ratio("200 x 5 ms CPU / two long-lived threads", "cpu_200x5ms/runner_default_threads",
              "cpu_200x5ms/floor_two_long_lived_threads", "<= 1.03x");
        ratio("3-test shopify_sync_tests / plain 3-function process",
              "three_tests/shopify_sync_tests", "three_tests/floor_plain_process", "none");
        ratio("3-test shopify_sync_tests / doctest's 3 tests", "three_tests/shopify_sync_tests",
              "peers/three_doctest", "<= 1.1x");
        for (const char* peer :
             {"peers/three_gtest", "peers/three_doctest", "peers/three_catch2"}) {
            const std::string what = std::string(peer) + " / plain 3-function process";
            ratio(what.c_str(), peer, "three_tests/floor_plain_process", "peer");
        }
        ratio("compile + link 1,000 declared tests / plain function table",
              "compile_1000/runner_declared", "compile_1000/floor_plain_table", "<= 2.5x");
        ratio("compile + link 1,000 table tests / plain function table",
              "compile_1000/runner_table", "compile_1000/floor_plain_table", "none");
        for (const char* name : {"compile_1000/runner_declared", "compile_1000/runner_table",
                                 "compile_1000/floor_plain_table"}) {
            if (medians_.count(name) != 0) {
                std::printf("  %-58s %6.2f s\n", name, medians_[name].ms / 1000.0);
            }
        }
        print_syscall_counts(medians_.count("trivial_10000/runner_default_threads") != 0,
                             medians_.count("three_tests/shopify_sync_tests") != 0);
    }

  private:
    std::map<std::string, Median> medians_;
};

void register_all() {
    const auto add = [](const char* name, auto fn) {
        return benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Iterations(1)->Unit(
            benchmark::kMillisecond);
    };
    add("trivial_10000/runner_default_threads",
        [](benchmark::State& s) { measure(s, {BENCH_TRIVIAL_TESTS}); });
    add("trivial_10000/runner_one_thread", [](benchmark::State& s) {
        measure(s, {BENCH_TRIVIAL_TESTS, "--test-threads", "1"});
    });
    add("trivial_10000/floor_create_name_join_2_in_flight", [](benchmark::State& s) {
        measure(s, {BENCH_TRIVIAL_FLOOR, "threads"});
    });
    add("cpu_200x5ms/runner_default_threads",
        [](benchmark::State& s) { measure(s, {BENCH_CPU_TESTS}); });
    add("cpu_200x5ms/floor_two_long_lived_threads", [](benchmark::State& s) {
        measure(s, {BENCH_CPU_FLOOR, "two_threads"});
    });
    add("three_tests/shopify_sync_tests",
        [](benchmark::State& s) { measure(s, {BENCH_SHOPIFY_SYNC_TESTS}); });
    add("three_tests/floor_plain_process", [](benchmark::State& s) {
        measure(s, {BENCH_THREE_FLOOR, "inline"});
    });
    // Peers, built outside the product's build by bench/peers.sh.
    for (const char* name : {"three_gtest", "three_doctest", "three_catch2"}) {
        if (const std::string path = peer_path(name); !path.empty()) {
            add((std::string("peers/") + name).c_str(),
                [path](benchmark::State& s) { measure(s, {path}); });
        }
    }
    add("compile_1000/runner_declared", [](benchmark::State& s) {
        compile(s, bench::SourceForm::runner_declared);
    })->Repetitions(5);
    add("compile_1000/runner_table", [](benchmark::State& s) {
        compile(s, bench::SourceForm::runner_table);
    })->Repetitions(5);
    add("compile_1000/floor_plain_table", [](benchmark::State& s) {
        compile(s, bench::SourceForm::plain_program);
    })->Repetitions(5);
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults that make one run comparable: repeated, interleaved, medians.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=11";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {reps.data(), interleave.data(), aggregates.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    register_all();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch_dir());
    return 0;
}
