/*
 * Tests the priority helpers. They map between Windows priority-class values and their display
 * names, choose which classes each OS family offers, list internal command names by their stored
 * Origin, and format an internal command's value.
 */
#include "core/priority.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/listplaces.h"

namespace {

// The values are the Windows priority-class constants, in the order the dialog lists them. The
// name and value mappings must round-trip.
TEST(Priority, NamesAndValues) {
    const std::pair<int32_t, const char*> table[] = {
        {64, "Idle"},  {16384, "Below Normal"}, {32, "Normal"}, {32768, "Above Normal"},
        {128, "High"}, {256, "Realtime"},
    };
    for (const auto& [value, name] : table) {
        EXPECT_EQ(PriorityToName(value), name);
        EXPECT_EQ(NameToPriority(name), value);
    }
    ASSERT_EQ(kPriorityClasses.size(), 6u);
    for (size_t i = 0; i < 6; ++i)  // dialog order
        EXPECT_EQ(kPriorityClasses[i].Value, table[i].first);
}

// An unknown value gives an empty name. Any unrecognised name falls back to 32, Normal. Matching
// is exact: case, spaces and newlines all make a name unknown.
TEST(Priority, UnknownValuesAndNames) {
    for (int32_t value : {0, 1, 31, 33, -1, 0x40000000})
        EXPECT_EQ(PriorityToName(value), "") << value;
    for (const char* name : {"", "normal", "NORMAL", "Idle ", " High", "BelowNormal", "Realtime\n"})
        EXPECT_EQ(NameToPriority(name), 32) << "[" << name << "]";
}

std::vector<std::string> OfferedNames(uint8_t Kind) {
    std::vector<std::string> names;
    for (const TPriorityClass& p : OfferedPriorities(Kind))
        names.push_back(p.Name);
    return names;
}

// 95, 98, Me and NT lack Below Normal and Above Normal. 2000, XP and other systems get all six.
TEST(Priority, OfferedByFamily) {
    const std::vector<std::string> all = {"Idle", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};
    const std::vector<std::string> four = {"Idle", "Normal", "High", "Realtime"};
    EXPECT_EQ(OfferedNames(osWinXP), all);
    EXPECT_EQ(OfferedNames(osWin2000), all);
    EXPECT_EQ(OfferedNames(osOther), all);
    EXPECT_EQ(OfferedNames(osWin98), four);
    EXPECT_EQ(OfferedNames(osWinMe), four);
    EXPECT_EQ(OfferedNames(osWin95), four);
    EXPECT_EQ(OfferedNames(osWinNT), four);
}

TEST(Priority, InternalCommandNames) {
    // The index is the Origin a command file stores: Delay stays 0, the wait is added after it.
    EXPECT_EQ(kInternalCommandNames, (std::vector<std::string>{"Delay", "Wait until ready"}));
    EXPECT_EQ(kInternalCommandNames[kDelayCommand], "Delay");
    EXPECT_EQ(kInternalCommandNames[kWaitUntilReadyCommand], "Wait until ready");
}

// Only the wait gets "up to", because it may end sooner. Delay and unknown codes show the bare
// value.
TEST(Priority, InternalValueTextSaysWhenTheWaitMayEndSooner) {
    const std::tuple<uint32_t, int32_t, const char*> cases[] = {
        {kDelayCommand, 5000, "5000 ms"},
        {kWaitUntilReadyCommand, 5000, "up to 5000 ms"},
        {kWaitUntilReadyCommand, 0, "up to 0 ms"},
        {5, -1, "-1 ms"},  // a code this Velmora does not know shows its time as it stands
    };
    for (const auto& [origin, value, text] : cases)
        EXPECT_EQ(InternalValueText(origin, value), text);
}

}  // namespace
