#pragma once

// SipHash-1-3 with a 128-bit key: one compression round per 8-byte block,
// three finalisation rounds. The shuffle needs results that are identical on
// every platform and standard library, so the runner carries its own.

#include <cstdint>
#include <string_view>

namespace test_runner {

class SipHasher13 {
  public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);

    void write(std::string_view bytes);
    void write_u64_le(std::uint64_t value);

    // The hash of everything written so far; the hasher stays usable.
    [[nodiscard]] std::uint64_t finish() const;

  private:
    void absorb(std::uint64_t block);

    std::uint64_t v0_;
    std::uint64_t v1_;
    std::uint64_t v2_;
    std::uint64_t v3_;
    std::uint64_t tail_ = 0;    // pending bytes, little-endian
    unsigned tail_length_ = 0;  // 0..7
    std::uint64_t total_length_ = 0;
};

// SipHash-1-3 of `bytes` with the all-zero key.
[[nodiscard]] std::uint64_t siphash13(std::string_view bytes);

}  // namespace test_runner
