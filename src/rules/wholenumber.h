#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rules {

// Reads a whole number the way the stake field has always accepted it:
// leading blanks, an optional sign, then decimal digits or hexadecimal digits
// after "$" or "0x". Anything else, including a value outside the 32-bit
// signed range, is not a number.
std::optional<std::int32_t> parseWholeNumber(std::string_view text);

} // namespace rules
