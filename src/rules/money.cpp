/*
 * Writes the euro sign as UTF-8 bytes, whatever the source encoding.
 */
#include "rules/money.h"

namespace rules {

std::string moneyText(Money amount)
{
    return std::to_string(amount) + " \xE2\x82\xAC";
}

} // namespace rules
