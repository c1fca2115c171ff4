/*
 * Ranks the snails by position and pays the bets on the outcome; winnerLane and settle work on the
 * places that rank yields for a race without ties.
 */
#include "rules/evaluation.h"

#include <algorithm>

namespace rules {

std::optional<Places> rank(const Positions &positions)
{
    Places places{};
    for (int lane = 0; lane < Lanes; ++lane) {
        int ahead = 0;
        for (int other = 0; other < Lanes; ++other) {
            if (other == lane)
                continue;
            // One tie anywhere voids the whole ranking, so returned places hold each of 1 to 5
            // exactly once.
            if (positions[other] == positions[lane])
                return std::nullopt;
            if (positions[other] > positions[lane])
                ++ahead;
        }
        places[lane] = ahead + 1;
    }
    return places;
}

int winnerLane(const Places &places)
{
    // Without a 1 in places this gives Lanes, which is no valid index.
    return static_cast<int>(std::find(places.begin(), places.end(), 1) - places.begin());
}

Settlement settle(const Places &places, const Bets &bets, std::int32_t stake)
{
    Settlement result;
    if (bets.winner >= 0 && bets.winner < Lanes && places[bets.winner] == 1) {
        result.winnerRight = true;
        result.winnings = addMoney(result.winnings, stake);
    }
    for (int lane = 0; lane < Lanes; ++lane) {
        const int index = bets.places[lane];
        if (index < 0 || index >= Lanes)
            continue;
        const bool right = places[lane] == index + 1;
        result.placeRight[lane] = right;
        // Each correct bet adds one stake: the winner and two places right at stake 10 pay 30.
        if (right)
            result.winnings = addMoney(result.winnings, stake);
    }
    return result;
}

} // namespace rules
