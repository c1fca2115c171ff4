#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A second reading of the stake rules, written apart from rules::parseWholeNumber
// so that the two can be checked against each other: a byte-by-byte state
// machine that bounds the value by counting significant digits instead of
// watching a running total.
std::optional<std::int32_t> referenceWholeNumber(std::string_view text);
