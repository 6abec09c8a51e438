// The floors the runner is measured against, over a generated plain table of
// test functions:
//   floor_main inline       each function on the main thread, no threads
//   floor_main threads      a fresh thread per function (2 MiB stack, named
//                           by itself), created and joined by the main thread,
//                           two in flight
//   floor_main two_threads  two long-lived threads taking functions from a
//                           shared index (not a thread per test)

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern void (*const plain_tests[])();
extern const std::size_t plain_test_count;

namespace {

void* run_one(void* arg) {
    const auto index = reinterpret_cast<std::size_t>(arg);
    const std::string name = "test_" + std::to_string(index);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    plain_tests[index]();
    return nullptr;
}

pthread_t start(std::size_t index) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 2 * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attr, &run_one, reinterpret_cast<void*>(index)) != 0) {
        std::perror("pthread_create");
        std::exit(1);
    }
    pthread_attr_destroy(&attr);
    return thread;
}

void thread_per_test() {
    pthread_t in_flight[2];
    std::size_t started = 0;
    for (; started < 2 && started < plain_test_count; ++started) {
        in_flight[started] = start(started);
    }
    for (std::size_t done = 0; done < plain_test_count; ++done) {
        pthread_join(in_flight[done % 2], nullptr);
        if (started < plain_test_count) {
            in_flight[started % 2] = start(started);
            ++started;
        }
    }
}

std::atomic<std::size_t> next_index{0};

void* take_tests(void*) {
    for (std::size_t i = next_index++; i < plain_test_count; i = next_index++) {
        plain_tests[i]();
    }
    return nullptr;
}

void two_long_lived_threads() {
    pthread_t threads[2];
    for (pthread_t& thread : threads) {
        pthread_create(&thread, nullptr, &take_tests, nullptr);
    }
    for (pthread_t thread : threads) {
        pthread_join(thread, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "inline";
    if (std::strcmp(mode, "threads") == 0) {
        thread_per_test();
    } else if (std::strcmp(mode, "two_threads") == 0) {
        two_long_lived_threads();
    } else {
        for (std::size_t i = 0; i < plain_test_count; ++i) {
            plain_tests[i]();
        }
    }
    std::printf("%zu tests\n", plain_test_count);
    return 0;
}
