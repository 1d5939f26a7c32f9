#include "core/quietspan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct TLook {
    uint32_t Ms;
    uint64_t CpuMs;
};

// The first look after which the span counts as quiet, and since when; nothing if none.
std::optional<std::pair<uint32_t, uint32_t>> FirstQuiet(const std::vector<TLook>& Looks) {
    TQuietSpan quiet;
    for (const TLook& l : Looks)
        if (quiet.Look(l.Ms, l.CpuMs))
            return std::make_pair(l.Ms, quiet.QuietSince());
    return std::nullopt;
}

TEST(QuietSpan, ReadyOnlyAfterAWholeSpanWithLittleProcessorTime) {
    using Q = std::optional<std::pair<uint32_t, uint32_t>>;
    const struct {
        std::string Name;
        std::vector<TLook> Looks;
        Q Expected;
    } cases[] = {
        {"idle from the start", {{0, 0}, {250, 5}, {500, 10}}, Q({500, 0})},
        {"not before a whole span", {{0, 0}, {100, 0}, {499, 0}}, std::nullopt},
        {"exactly the limit is busy", {{0, 0}, {500, 25}, {600, 25}}, std::nullopt},
        {"just under the limit is quiet", {{0, 0}, {500, 24}}, Q({500, 0})},
        // A burst at the start: the span that ends quiet begins at the last look of the burst.
        {"quiet after a burst", {{0, 0}, {100, 300}, {200, 600}, {400, 600}, {600, 605}, {700, 610}}, Q({700, 200})},
        {"still busy", {{0, 0}, {500, 100}, {1000, 200}, {1500, 300}}, std::nullopt},
        // Looks far apart: one span from the previous look is enough.
        {"a late look", {{0, 0}, {100, 90}, {2000, 95}}, Q({2000, 100})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstQuiet(c.Looks), c.Expected) << c.Name;
}

TEST(QuietSpan, ClearForgetsWhatWasSeen) {
    TQuietSpan quiet;
    EXPECT_FALSE(quiet.Look(0, 0));
    quiet.Clear();
    EXPECT_FALSE(quiet.Look(400, 0)) << "the span begins anew at the first look after Clear";
    EXPECT_TRUE(quiet.Look(900, 10));
    EXPECT_EQ(quiet.QuietSince(), 400u);
}

}  // namespace
