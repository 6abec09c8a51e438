// Windows has no fork: a callable cannot be run in a copy of this process.
// Death tests report that they could not start their child.

#include "platform/forked.hpp"

namespace test_runner::platform {

ForkedEnd run_forked(const std::function<std::string()>& /*body*/) {
    return ForkedEnd{};
}

}  // namespace test_runner::platform
