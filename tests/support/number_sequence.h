// A fixed sequence of pseudo-random numbers (xorshift64): the same numbers
// on every run, for tests that hold a quick path to a general routine over
// many inputs.
#pragma once

#include <cstdint>

namespace testing_support {

class NumberSequence {
public:
    std::uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // A number in [0, 1).
    double unit() { return double(next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t state_ = 88172645463325252ull;
};

}  // namespace testing_support
