#pragma once

// Benchmarks: a function of one `Bencher&` that hands the work to time to
// `Bencher::iter`, declared as tests are (test_runner/declare.hpp):
//
//     TEST_RUNNER_BENCH(sum_of_values, bencher) {
//         std::vector<int> values(1000, 3);
//         bencher.set_bytes(values.size() * sizeof(int));
//         bencher.iter([&] { return std::accumulate(values.begin(), values.end(), 0); });
//     }
//
// registers a benchmark with test_runner::test_main; options follow the
// bencher's name as for TEST_RUNNER_TEST (`TEST_RUNNER_BENCH(slow, b,
// test_runner::ignore())`). TEST_RUNNER_TABLE_BENCH(name, bencher) defines a
// constexpr TEST_RUNNER_DESCRIPTOR(name) for a table instead. A descriptor
// written by hand needs both functions:
// `.test_fn = &test_runner::bench_test_fn<&fn>, .bench_fn = &fn`.
//
// `--bench` measures benchmarks (and reports tests as ignored); any other run
// calls each benchmark function once with `iter` running its work once, as a
// test, so a broken benchmark fails the suite.
//
// How a benchmark is measured (steady clock throughout):
// 1. Calibration: the work runs 1, then more times per sample (growing up
//    to tenfold each step) until one sample takes at least 1 ms, so clock
//    resolution and the cost of reading the clock are below 0.01% of a
//    sample.
// 2. Warm-up: samples of that size run, unrecorded, until calibration and
//    warm-up together have taken 100 ms (caches, branch predictors, lazy
//    allocations and CPU frequency settle). The iteration count is then set
//    again from the warm-up's median sample, so each recorded sample takes
//    about 1 ms.
// 3. Sampling: 100 samples of that many iterations each; each sample gives
//    a time per iteration.
// 4. Result: the median of the samples' times per iteration, and as spread
//    their median absolute deviation (the median distance of a sample from
//    that median), both in nanoseconds per iteration rounded to whole
//    nanoseconds. Outliers are kept, never dropped: both figures ignore how
//    far out up to half of the samples lie, so a sample slowed by another
//    process moves neither. Throughput, when `set_bytes` was called, is
//    bytes per iteration over the median time.
// 5. Cap: no sample starts once 5 s of the benchmark's work have run (in
//    calibration, warm-up and sampling together), so a benchmark overruns
//    the cap by at most one sample; it reports what it has. There is always
//    at least one sample: a single iteration longer than the cap is measured
//    once, from its calibration sample.
// The summed time reported with a measurement is that of the recorded
// samples only.
//
// A benchmark's measurements are shown as "1,234 ns/iter (+/- 56)", with
// ", 78 MB/s" when bytes were set: thousands grouped by commas, MB as 10^6
// bytes. The JSON report gives the same median and deviation as plain
// integers of nanoseconds and the throughput in MiB (2^20 bytes) per second.

#include <chrono>
#if !defined(__GNUC__) && !defined(__clang__)
#include <atomic>
#endif
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "test_runner/declare.hpp"
#include "test_runner/descriptor.hpp"

namespace test_runner {

namespace detail {

// Makes the compiler assume `value` is read (and, through the memory
// clobber, that any memory may have changed), so work producing it stays
// where it is.
template <class T>
inline void escape(const T& value) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    asm volatile("" : : "g"(&value) : "memory");
#else
    // An opaque read through a volatile pointer has the same effect on the
    // value, at the price of a load.
    const volatile auto* escaped = &value;
    (void)*reinterpret_cast<const volatile char*>(escaped);
#endif
}

// Makes the compiler assume any memory may have been read and changed here,
// so the effects of work that returns nothing are kept, once per call.
inline void clobber_memory() noexcept {
#if defined(__GNUC__) || defined(__clang__)
    asm volatile("" : : : "memory");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace detail

// Returns `value`, keeping it from being optimised away: the compiler must
// assume it is read and that memory may have changed, so work producing it
// stays in the loop, and what is returned is not known to the optimiser
// (use it to hide a benchmark's input). An lvalue comes back as a reference
// to itself; an rvalue comes back by value, moved, so nothing dangles.
template <class T>
inline T black_box(T&& value) noexcept(std::is_nothrow_constructible_v<T, T&&>) {
    detail::escape(value);
    return std::forward<T>(value);
}

namespace detail {

// Runs the work `iterations` times and returns how long that took.
using SampleFn = std::chrono::nanoseconds (*)(void* work, std::uint64_t iterations);

// Measures a benchmark's work by repeated calls of `sample` (see above).
class BenchDriver {
  public:
    BenchDriver() = default;
    BenchDriver(const BenchDriver&) = delete;
    BenchDriver& operator=(const BenchDriver&) = delete;
    virtual ~BenchDriver() = default;
    virtual void measure(SampleFn sample, void* work) = 0;
};

template <class Work>
std::chrono::nanoseconds run_sample(void* work, std::uint64_t iterations) {
    Work& run = *static_cast<Work*>(work);
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < iterations; ++i) {
        if constexpr (std::is_void_v<decltype(run())>) {
            run();
            // Without it, work such as `++counter` is folded over the
            // whole loop, or dropped, and measures as nothing.
            clobber_memory();
        } else {
            escape(run());
        }
    }
    return std::chrono::steady_clock::now() - start;
}

}  // namespace detail

// What a benchmark function receives.
class Bencher {
  public:
    // Runs `work` once per call of `iter`; what `work` returns is kept from
    // being optimised away, and so are the effects of work that returns
    // nothing (each call's writes to memory).
    Bencher() = default;
    // Measures through `driver` instead.
    explicit Bencher(detail::BenchDriver& driver) : driver_(&driver) {}

    // Runs (or measures) `work`, a callable without arguments. Call it once
    // per benchmark; a later call replaces the earlier measurement.
    template <class Work>
    void iter(Work&& work) {
        using Plain = std::remove_reference_t<Work>;
        iterated_ = true;
        // Erased to keep the measuring code out of this header; run_sample
        // restores the type, const included.
        void* erased = const_cast<void*>(static_cast<const void*>(std::addressof(work)));
        if (driver_ == nullptr) {
            (void)detail::run_sample<Plain>(erased, 1);
        } else {
            driver_->measure(&detail::run_sample<Plain>, erased);
        }
    }

    // The bytes one iteration processes, for a throughput figure.
    void set_bytes(std::uint64_t bytes_per_iteration) noexcept { bytes_ = bytes_per_iteration; }

    [[nodiscard]] std::uint64_t bytes() const noexcept { return bytes_; }
    [[nodiscard]] bool iterated() const noexcept { return iterated_; }

  private:
    detail::BenchDriver* driver_ = nullptr;
    std::uint64_t bytes_ = 0;
    bool iterated_ = false;
};

// Adapts a benchmark function to a TestFn that runs it once, as a test.
template <auto Bench>
std::optional<std::string> bench_test_fn() {
    Bencher bencher;
    Bench(bencher);
    return std::nullopt;
}

namespace detail {

// As `describe`, for a benchmark: the bencher's name and any options follow
// the benchmark's name.
template <class... Options>
[[nodiscard]] constexpr TestDescriptor describe_bench(std::string_view name, std::string_view file,
                                                      CallSite site, std::size_t macro_length,
                                                      std::size_t after_name_length, TestFn test,
                                                      BenchFn bench, Options... options) {
    TestDescriptor d;
    d.name = name;
    d.source_file = file;
    // After the name: ", " and the bencher's name, then any options.
    const NameSpan start =
        locate_name(site.line(), site.column(), NameLayout{macro_length, 0, 2 + after_name_length},
                    name.size());
    d.start_line = start.line;
    d.start_col = start.column;
    d.end_line = start.line;
    d.end_col = start.column + name.size();
    d.test_fn = test;
    d.bench_fn = bench;
    (apply(d, options), ...);
    return d;
}

}  // namespace detail

}  // namespace test_runner

#define TEST_RUNNER_DESCRIBE_BENCH_(macro, name, bencher, ...)                           \
    ::test_runner::detail::describe_bench(                                               \
        #name, TEST_RUNNER_FILE_, ::test_runner::CallSite::current(), sizeof(macro) - 1, \
        sizeof(#bencher) - 1 __VA_OPT__(+2 + sizeof(#__VA_ARGS__) - 1),                  \
        &::test_runner::bench_test_fn<&name>, &name __VA_OPT__(, ) __VA_ARGS__)

#define TEST_RUNNER_BENCH(name, bencher, ...)                                         \
    static void name(::test_runner::Bencher&);                                        \
    static constexpr ::test_runner::TestDescriptor test_runner_declared_##name =      \
        TEST_RUNNER_DESCRIBE_BENCH_("TEST_RUNNER_BENCH", name,                        \
                                    bencher __VA_OPT__(, ) __VA_ARGS__);              \
    static const ::test_runner::detail::Registration test_runner_registration_##name{ \
        &test_runner_declared_##name};                                                \
    static void name(::test_runner::Bencher& bencher)

#define TEST_RUNNER_TABLE_BENCH(name, bencher, ...)                               \
    static void name(::test_runner::Bencher&);                                    \
    static constexpr ::test_runner::TestDescriptor TEST_RUNNER_DESCRIPTOR(name) = \
        TEST_RUNNER_DESCRIBE_BENCH_("TEST_RUNNER_TABLE_BENCH", name,              \
                                    bencher __VA_OPT__(, ) __VA_ARGS__);          \
    static void name(::test_runner::Bencher& bencher)
