#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace rules {

using Money = std::int64_t;

// Money never wraps: a total that overflowed would flip its sign. Signed
// overflow is undefined behaviour in C++, so the limits are checked first.
constexpr Money addMoney(Money a, Money b)
{
    Money sum{};
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<Money>::max() : std::numeric_limits<Money>::min();
    return sum;
}

// "1500 €", UTF-8.
std::string moneyText(Money amount);

} // namespace rules
