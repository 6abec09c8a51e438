#pragma once

// Whether this build runs under AddressSanitizer or ThreadSanitizer. A
// sanitizer reports a bad memory access itself (and ends the process its own
// way), and makes moving large outputs slow: tests that depend on either ask.

namespace test_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

}  // namespace test_support
