/*
 * Checks that ProgressPercent turns a position out of a count into a whole-percent text that is
 * truncated rather than rounded, and that ProgressCaption appends " ..." to a label.
 */
#include "core/progress.h"

#include <gtest/gtest.h>

namespace {

// Builds the texts for positions 1 to Count, as a run of that many steps shows them.
std::vector<std::string> RunTexts(int Count) {
    std::vector<std::string> texts;
    for (int i = 1; i <= Count; ++i)
        texts.push_back(ProgressPercent(i, Count));
    return texts;
}

TEST(Progress, PercentDropsTheRemainder) {
    EXPECT_EQ(RunTexts(1), (std::vector<std::string>{"100%"}));
    // 2 of 3 is 66.7%, expected as 66%; 6 of 7 is 85.7%, expected as 85%.
    EXPECT_EQ(RunTexts(3), (std::vector<std::string>{"33%", "66%", "100%"}));
    EXPECT_EQ(RunTexts(7), (std::vector<std::string>{"14%", "28%", "42%", "57%", "71%", "85%", "100%"}));
}

TEST(Progress, PercentEdges) {
    EXPECT_EQ(ProgressPercent(0, 0), "0%");  // empty list: no division by zero
    EXPECT_EQ(ProgressPercent(0, 5), "0%");
    EXPECT_EQ(ProgressPercent(30000000, 30000000), "100%");  // position * 100 must not overflow
    EXPECT_EQ(ProgressPercent(2147483647, 2147483647), "100%");
}

TEST(Progress, Caption) {
    EXPECT_EQ(ProgressCaption("Delay"), "Delay ...");
    EXPECT_EQ(ProgressCaption(""), " ...");
}

}  // namespace
