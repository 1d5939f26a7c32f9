/*
 * Tests the two pure helpers behind Windows-family detection. OSKindFor maps a platform id and
 * major/minor numbers to an os* kind. StartupFolderTable builds the Startup folder paths for a
 * kind from environment variables read through a lookup function. Env turns a map into such a
 * lookup, so the folder tests need no real environment.
 */
#include "core/windowsfamily.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Only the exact pairs listed give a named kind; every other combination falls to osOther,
// including NT 5.2, 6.x and 10.x. On the 9x platform, minor values 11 through 89 and above 90 are
// also osOther.
TEST(Locations, OSKindTable) {
    struct Case {
        uint32_t Platform, Major, Minor;
        uint8_t Expected;
    };
    const Case cases[] = {
        // 9x: minor below 10, 10, 90, anything else
        {1, 4, 0, osWin95},
        {1, 4, 3, osWin95},
        {1, 4, 9, osWin95},
        {1, 4, 10, osWin98},
        {1, 4, 11, osOther},
        {1, 4, 50, osOther},
        {1, 4, 89, osOther},
        {1, 4, 90, osWinMe},
        {1, 4, 91, osOther},
        {1, 4, 0xFFFFFFFFu, osOther},  // unsigned: not "below 10"
        {1, 3, 0, osOther},
        {1, 5, 0, osOther},
        // NT: major 3 or 4 with any minor, then 5.0 and 5.1
        {2, 3, 51, osWinNT},
        {2, 4, 0, osWinNT},
        {2, 4, 90, osWinNT},
        {2, 5, 0, osWin2000},
        {2, 5, 1, osWinXP},
        {2, 5, 2, osOther},
        {2, 6, 0, osOther},
        {2, 6, 1, osOther},
        {2, 10, 0, osOther},
        {2, 2, 0, osOther},
        // other platforms, including what a failed GetVersionEx leaves (0)
        {0, 4, 10, osOther},
        {0, 0, 0, osOther},
        {3, 5, 1, osOther},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OSKindFor(c.Platform, c.Major, c.Minor), c.Expected)
            << "platform " << c.Platform << ", " << c.Major << "." << c.Minor;
}

std::function<std::string(const char*)> Env(std::map<std::string, std::string> Vars) {
    // Unknown names yield an empty string, which StartupFolderTable treats like an unset variable.
    return [Vars](const char* Name) {
        auto it = Vars.find(Name);
        return it == Vars.end() ? std::string() : it->second;
    };
}

// 2000 and XP get the all-users folder then the per-user one, the 9x kinds only the one under
// windir, and NT and osOther all three in that order. The per-user path is HOMEDRIVE followed by
// HOMEPATH.
TEST(Locations, StartupFolderTable) {
    auto env = Env({{"ALLUSERSPROFILE", "C:\\Documents and Settings\\All Users"},
                    {"HOMEDRIVE", "C:"},
                    {"HOMEPATH", "\\Documents and Settings\\user1"},
                    {"windir", "C:\\WINDOWS"}});
    const std::string all = "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup\\";
    const std::string user = "C:\\Documents and Settings\\user1\\Start Menu\\Programs\\Startup\\";
    const std::string win = "C:\\WINDOWS\\Start Menu\\Programs\\Startup\\";
    using List = std::vector<std::string>;
    EXPECT_EQ(StartupFolderTable(osWinXP, env), (List{all, user}));
    EXPECT_EQ(StartupFolderTable(osWin2000, env), (List{all, user}));
    EXPECT_EQ(StartupFolderTable(osWin98, env), (List{win}));
    EXPECT_EQ(StartupFolderTable(osWinMe, env), (List{win}));
    EXPECT_EQ(StartupFolderTable(osWin95, env), (List{win}));
    EXPECT_EQ(StartupFolderTable(osWinNT, env), (List{all, user, win}));
    EXPECT_EQ(StartupFolderTable(osOther, env), (List{all, user, win}));
}

// An unset variable contributes nothing, leaving just the fixed tail, and a null lookup behaves as
// if every variable were unset.
TEST(Locations, StartupFoldersWithUnsetVariables) {
    const std::string tail = "\\Start Menu\\Programs\\Startup\\";
    auto env = Env({{"HOMEPATH", "\\Users\\u"}});
    std::vector<std::string> folders = StartupFolderTable(osWinNT, env);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], tail);  // no ALLUSERSPROFILE: a folder on the current drive
    EXPECT_EQ(folders[1], "\\Users\\u" + tail);
    EXPECT_EQ(folders[2], tail);
    EXPECT_EQ(StartupFolderTable(osWinXP, nullptr), (std::vector<std::string>{tail, tail}));
}

}  // namespace
