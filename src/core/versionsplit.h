// Splitting a FileVersion string ("1.2.3.4", "1, 0, 0, 1") into its four parts.
#pragma once

#include <string>

// Shown for every version string that a file does not have.
inline constexpr const char kInfoNotAvailable[] = "<info not available>";

// The separator is "." when FileVersion holds one, else ",". Major is the text before the first
// separator; Minor and then Release each take the next part when another separator follows, and
// are empty otherwise; Build is whatever is left, further separators included ("1.2.3" gives 1, 2,
// "", 3). Spaces are kept. Without any separator all four are kInfoNotAvailable.
void SplitFileVersion(const std::string& FileVersion,
                      std::string& Major,
                      std::string& Minor,
                      std::string& Release,
                      std::string& Build);
