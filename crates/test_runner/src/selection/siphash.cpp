/*
 * Computes SipHash-1-3 over input that may arrive in pieces. Bytes collect in tail_ and go to
 * absorb eight at a time, so splitting the same bytes over different writes does not change the
 * hash. finish mixes in the leftover bytes and the length on copies of the state.
 */
#include "selection/siphash.hpp"

#include <bit>

namespace test_runner {

namespace {

// Holds references, so sip_round changes the caller's words although it takes State by value.
struct State {
    std::uint64_t& v0;
    std::uint64_t& v1;
    std::uint64_t& v2;
    std::uint64_t& v3;
};

void sip_round(State s) {
    s.v0 += s.v1;
    s.v1 = std::rotl(s.v1, 13);
    s.v1 ^= s.v0;
    s.v0 = std::rotl(s.v0, 32);
    s.v2 += s.v3;
    s.v3 = std::rotl(s.v3, 16);
    s.v3 ^= s.v2;
    s.v0 += s.v3;
    s.v3 = std::rotl(s.v3, 21);
    s.v3 ^= s.v0;
    s.v2 += s.v1;
    s.v1 = std::rotl(s.v1, 17);
    s.v1 ^= s.v2;
    s.v2 = std::rotl(s.v2, 32);
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::absorb(std::uint64_t block) {
    v3_ ^= block;
    sip_round(State{v0_, v1_, v2_, v3_});
    v0_ ^= block;
}

void SipHasher13::write(std::string_view bytes) {
    total_length_ += bytes.size();
    for (const char c : bytes) {
        // The cast to unsigned char stops a byte such as 0xFF from sign-extending over the bytes
        // already packed.
        tail_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * tail_length_);
        if (++tail_length_ == 8) {
            absorb(tail_);
            tail_ = 0;
            tail_length_ = 0;
        }
    }
}

void SipHasher13::write_u64_le(std::uint64_t value) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
    }
    write(std::string_view(bytes, sizeof bytes));
}

std::uint64_t SipHasher13::finish() const {
    std::uint64_t v0 = v0_;
    std::uint64_t v1 = v1_;
    std::uint64_t v2 = v2_;
    std::uint64_t v3 = v3_;
    // At most seven bytes are pending, so the top byte is free for the length modulo 256: "abc"
    // gives 0x0300000000636261.
    const std::uint64_t last = tail_ | (total_length_ << 56);
    v3 ^= last;
    sip_round(State{v0, v1, v2, v3});
    v0 ^= last;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) {
        sip_round(State{v0, v1, v2, v3});
    }
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes) {
    SipHasher13 hasher;
    hasher.write(bytes);
    return hasher.finish();
}

}  // namespace test_runner
