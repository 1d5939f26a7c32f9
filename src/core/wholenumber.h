// Numbers typed into the edit dialog's time field.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The whole text as a decimal whole number: blanks around it, an optional sign and at least one
// digit, nothing else. Numbers beyond the 64-bit range saturate, so that any long run of digits
// still counts as "above the range". Nothing for any other text.
std::optional<int64_t> ParseWholeNumber(std::string_view Text);

// A Delay's time in milliseconds as the edit dialog stores it: the number brought into 0 to
// 1,000,000, and 0 for text that is not a whole number.
constexpr int32_t kMaxDelayTime = 1000000;
int32_t DelayTimeFromText(std::string_view Text);
