#include "rules/wholenumber.h"
#include "wholenumberreference.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string describe(const std::optional<std::int32_t> &value)
{
    return value ? std::to_string(*value) : std::string("rejected");
}

} // namespace

// Every input is read by both the stake parser and the independent reference;
// any difference in acceptance or value aborts, so libFuzzer keeps the input
// as a crash file that can be replayed as a regression case.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto parsed = rules::parseWholeNumber(text);
    const auto expected = referenceWholeNumber(text);
    if (parsed != expected) {
        std::fprintf(stderr, "stake readers disagree on %zu bytes: parseWholeNumber %s, reference %s\n", size,
                     describe(parsed).c_str(), describe(expected).c_str());
        std::abort();
    }
    return 0;
}
