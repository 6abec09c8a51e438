#include "test_runner/run_time_cases.hpp"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_runner::detail {

namespace {

// Zero before any static initialiser runs, as the declared tests' list.
constinit const RunTimeCases* head = nullptr;

bool name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '+';
}

// A value as shown, made a name that a filter or a shell takes as it is:
// a text's quotes dropped, each run of other characters one `_`, none at
// either end.
std::string name_of_shown(std::string_view shown) {
    if (shown.size() >= 2 && (shown.front() == '"' || shown.front() == '\'') &&
        shown.back() == shown.front()) {
        shown = shown.substr(1, shown.size() - 2);
    }
    std::string name;
    bool gap = false;
    for (const char c : shown) {
        if (!name_character(c)) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) {
            name += '_';
        }
        gap = false;
        name += c;
    }
    return name;
}

bool valid_given_name(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

RunTimeCases::RunTimeCases(const TestDescriptor* declared, Make make) noexcept
    : declared_(declared), make_(make), next_(head) {
    head = this;
}

const RunTimeCases* first_run_time_cases() noexcept {
    return head;
}

void add_run_time_cases(const TestDescriptor& declared, std::vector<std::string> names, bool given,
                        const std::vector<const void*>& contexts, ContextTestFn run,
                        std::vector<TestDescriptor>& out) {
    std::map<std::string, std::size_t> uses;
    for (std::string& name : names) {
        if (given) {
            if (!valid_given_name(name)) {
                throw std::runtime_error("a case is named " + display(std::string_view(name)) +
                                         ": a name is not empty and has no control character");
            }
        } else {
            name = name_of_shown(name);
        }
        ++uses[name];
    }
    // The texts the names point at, kept for the rest of the process (a
    // test may still run while static objects are destroyed) and reachable
    // through `kept` to a leak checker.
    static auto* const kept = new std::vector<std::unique_ptr<std::vector<std::string>>>();
    auto* const full_names = kept->emplace_back(std::make_unique<std::vector<std::string>>()).get();
    full_names->reserve(names.size());
    const std::string prefix = std::string(declared.name) + "::";
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name = names[i];
        if (uses[name] > 1) {
            if (given) {
                throw std::runtime_error("two cases are named `" + name + "`");
            }
            // Values shown alike are told apart by their places.
            name += "[" + std::to_string(i) + "]";
        } else if (name.empty()) {
            name = "[" + std::to_string(i) + "]";
        }
        full_names->push_back(prefix + name);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        TestDescriptor test = declared;
        test.name = (*full_names)[i];
        test.context_fn = run;
        test.context = contexts[i];
        out.push_back(test);
    }
}

}  // namespace test_runner::detail
