#pragma once

// The tests of a plan, in start order, as references into the table: a
// descriptor is 176 bytes and a plan of 10,000 tests copied them all. Only a
// test whose selection settles a field differently from its table entry (an
// ignore flag lifted, a benchmark run as a plain test) is kept as a copy,
// owned here. Moving a plan keeps every reference valid; copying is not
// allowed.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "test_runner/descriptor.hpp"

namespace test_runner {

class PlannedTests {
  public:
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TestDescriptor;
        using difference_type = std::ptrdiff_t;
        using pointer = const TestDescriptor*;
        using reference = const TestDescriptor&;

        Iterator() = default;
        explicit Iterator(const TestDescriptor* const* at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const Iterator&) const = default;

      private:
        const TestDescriptor* const* at_ = nullptr;
    };

    PlannedTests() = default;
    // A plan of its own copies, for plans built by hand.
    PlannedTests(std::vector<TestDescriptor> tests) {  // NOLINT: implicit on purpose
        for (TestDescriptor& test : tests) {
            add_copy(std::move(test));
        }
    }
    PlannedTests(std::initializer_list<TestDescriptor> tests)
        : PlannedTests(std::vector<TestDescriptor>(tests)) {}
    PlannedTests(PlannedTests&&) = default;
    PlannedTests& operator=(PlannedTests&&) = default;
    PlannedTests(const PlannedTests&) = delete;
    PlannedTests& operator=(const PlannedTests&) = delete;
    ~PlannedTests() = default;

    void reserve(std::size_t count) { refs_.reserve(count); }
    // `test` must outlive the plan: an entry of the table.
    void add_reference(const TestDescriptor& test) { refs_.push_back(&test); }
    void add_copy(TestDescriptor test) {
        owned_.push_back(std::make_unique<TestDescriptor>(test));
        refs_.push_back(owned_.back().get());
    }
    // Keeps the tests at `positions`, in that order; positions past the end
    // are left out.
    void keep_only(const std::vector<std::size_t>& positions) {
        std::vector<const TestDescriptor*> kept;
        kept.reserve(positions.size());
        for (const std::size_t position : positions) {
            if (position < refs_.size()) {
                kept.push_back(refs_[position]);
            }
        }
        refs_ = std::move(kept);
    }
    // Drops the first `count` tests.
    void drop_front(std::size_t count) {
        refs_.erase(refs_.begin(),
                    refs_.begin() + static_cast<std::ptrdiff_t>(count < size() ? count : size()));
    }

    [[nodiscard]] std::size_t size() const { return refs_.size(); }
    [[nodiscard]] bool empty() const { return refs_.empty(); }
    [[nodiscard]] const TestDescriptor& operator[](std::size_t index) const {
        return *refs_[index];
    }
    [[nodiscard]] Iterator begin() const { return Iterator(refs_.data()); }
    [[nodiscard]] Iterator end() const { return Iterator(refs_.data() + refs_.size()); }
    // The order itself, for the steps that reorder or share out the tests.
    [[nodiscard]] std::vector<const TestDescriptor*>& order() { return refs_; }
    [[nodiscard]] const std::vector<const TestDescriptor*>& order() const { return refs_; }

  private:
    std::vector<const TestDescriptor*> refs_;
    std::vector<std::unique_ptr<TestDescriptor>> owned_;
};

}  // namespace test_runner
