#pragma once

#include "rules/lanes.h"
#include "rules/money.h"

#include <array>
#include <cstdint>
#include <optional>

namespace rules {

using Positions = std::array<int, Lanes>;  // left edge of each snail, lane 1 first
using Places = std::array<int, Lanes>;     // 1 = furthest right

// Empty when two snails share a position: such a race does not count.
std::optional<Places> rank(const Positions &positions);

// Lane (0-based) of the snail in first place.
int winnerLane(const Places &places);

// The player's choices as the radio groups hold them: item indices 0 … 4,
// anything else meaning that no item is selected.
struct Bets {
    int winner = 0;
    std::array<int, Lanes> places{0, 1, 2, 3, 4};
};

struct Settlement {
    bool winnerRight = false;
    // Empty where no place was bet on that snail.
    std::array<std::optional<bool>, Lanes> placeRight{};
    Money winnings = 0;  // what this race's correct bets pay, nothing carried over
};

Settlement settle(const Places &places, const Bets &bets, std::int32_t stake);

} // namespace rules
