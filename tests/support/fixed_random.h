// A small fixed generator (xorshift64*), the same on every machine, so that
// generated documents do not depend on the standard library's
// distributions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testing_support {

class FixedRandom {
public:
    explicit FixedRandom(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    std::uint64_t next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    // A number from 0 up to limit (0 when limit is 0).
    int below(int limit) { return limit <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(limit)); }
    std::size_t below(std::size_t limit) { return limit == 0 ? 0 : next() % limit; }

private:
    std::uint64_t state_;
};

}  // namespace testing_support
