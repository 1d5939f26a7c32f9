/*
 * ParseWholeNumber accepts only a signed decimal; DelayTimeFromText turns its rejections into 0
 * and clamps the rest into the delay range.
 */
#include "core/wholenumber.h"

#include <algorithm>
#include <limits>

std::optional<int64_t> ParseWholeNumber(std::string_view Text) {
    auto blank = [](char C) { return C == ' ' || C == '\t'; };
    while (!Text.empty() && blank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && blank(Text.back()))
        Text.remove_suffix(1);
    bool negative = false;
    if (!Text.empty() && (Text.front() == '-' || Text.front() == '+')) {
        negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    if (Text.empty())
        return std::nullopt;
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (char c : Text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Checked before multiplying, so nothing overflows; once value hits kLimit it stays there
        // for every later digit.
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    return negative ? -value : value;
}

int32_t DelayTimeFromText(std::string_view Text) {
    const int64_t value = ParseWholeNumber(Text).value_or(0);
    // E.g. "-5" gives 0 and "2000000" gives 1,000,000; clamping in 64 bits makes the narrowing
    // cast lossless.
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, kMaxDelayTime));
}
