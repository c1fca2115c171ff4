#include "wholenumberreference.h"

namespace {

enum class State {
    Blanks,    // nothing but blanks so far
    Signed,    // a sign, no digit yet
    Zero,      // a single leading 0, which may still turn into "0x"
    HexPrefix, // "$" or "0x", waiting for the first hex digit
    Decimal,
    Hex,
};

int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting the case bit maps 'A'..'F' onto 'a'..'f' and nothing else onto them.
    const unsigned char lower = c | 0x20;
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

bool isDecimalDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::int32_t> referenceWholeNumber(std::string_view text)
{
    State state = State::Blanks;
    bool negative = false;
    int base = 10;
    // Leading zeros are skipped; past ten decimal or eight hex significant
    // digits the value is out of range whatever they are, and up to that
    // many never come near the limits of a 64-bit total.
    int significant = 0;
    std::int64_t magnitude = 0;

    const auto addDigit = [&](int digit) {
        if (significant == 0 && digit == 0)
            return true;
        ++significant;
        magnitude = magnitude * base + digit;
        return significant <= (base == 10 ? 10 : 8);
    };

    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        switch (state) {
        case State::Blanks:
            if (c == ' ')
                continue;
            [[fallthrough]];
        case State::Signed:
            if (state == State::Blanks && (c == '+' || c == '-')) {
                negative = c == '-';
                state = State::Signed;
            } else if (c == '$') {
                base = 16;
                state = State::HexPrefix;
            } else if (c == '0') {
                state = State::Zero;
            } else if (isDecimalDigit(c)) {
                addDigit(c - '0');
                state = State::Decimal;
            } else {
                return std::nullopt;
            }
            break;
        case State::Zero:
            if (c == 'x' || c == 'X') {
                base = 16;
                state = State::HexPrefix;
                break;
            }
            state = State::Decimal;
            [[fallthrough]];
        case State::Decimal:
            if (!isDecimalDigit(c) || !addDigit(c - '0'))
                return std::nullopt;
            break;
        case State::HexPrefix:
        case State::Hex:
            if (hexDigit(c) < 0 || !addDigit(hexDigit(c)))
                return std::nullopt;
            state = State::Hex;
            break;
        }
    }

    if (state != State::Zero && state != State::Decimal && state != State::Hex)
        return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}
