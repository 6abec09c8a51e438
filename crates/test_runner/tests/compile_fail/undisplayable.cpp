// Must not compile: a compared type with no way to display it.

#include "test_runner/test_runner.hpp"

struct NotDisplayable {
    bool operator==(const NotDisplayable&) const = default;
};

void compare() {
    test_runner::assert_eq(NotDisplayable{}, NotDisplayable{});
}
