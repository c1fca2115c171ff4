#pragma once

#include <cstdint>

namespace rules {

// The steps must replay exactly from a known seed, so the generator is a
// fixed linear congruential one rather than anything from <random>.
constexpr std::uint32_t MoveMultiplier = 134775813;  // 0x08088405
constexpr std::uint32_t StepRange = 5;               // steps of 0 … 4 pixels

constexpr std::uint32_t seedFromTime(int hour, int minute, int second, int millisecond)
{
    return static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
}

// Advances the seed and maps it onto 0 … n-1 by the upper half of the 64-bit
// product, which keeps every value equally likely for small n.
constexpr std::uint32_t draw(std::uint32_t &seed, std::uint32_t n)
{
    seed = seed * MoveMultiplier + 1;
    return static_cast<std::uint32_t>((std::uint64_t{seed} * n) >> 32);
}

} // namespace rules
