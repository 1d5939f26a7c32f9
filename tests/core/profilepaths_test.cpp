// Where a user's own things lie inside the profile: the user's list folder, the profile's
// Startup folder as its registry names it, and Windows' defaults.
#include "core/profilepaths.h"

#include <gtest/gtest.h>

#include <string>

#include "core/windowsfamily.h"

namespace {

// Only SystemDrive has a value here, "C:"; every other name gives an empty string, and the
// %APPDATA% case expects that to mean no expansion at all.
std::string MachineEnv(const std::string& Name) {
    return Name == "SystemDrive" ? "C:" : std::string();
}

// USERPROFILE in any letter case becomes the profile folder, whose trailing backslash must not
// double up ("C:\Users\bob\" plus "\Start Here" gives C:\Users\bob\Start Here); other names go to
// the lookup, and an unclosed % or an empty %% name yields no result.
TEST(ProfilePaths, ReferencesExpandAgainstTheProfileAndOnlyMachineWideVariables) {
    struct Case {
        const char* text;
        const char* expanded;  // nullptr: none
    };
    const Case cases[] = {
        {"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
         "C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
        {"%userprofile%\\Start Here", "C:\\Users\\bob\\Start Here"},
        {"%SystemDrive%\\Shared\\Startup", "C:\\Shared\\Startup"},
        {"D:\\Plain\\Path", "D:\\Plain\\Path"},
        // Another user's variables are not this process's to give.
        {"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", nullptr},
        {"%USERPROFILE\\broken", nullptr},
        {"%%\\empty name", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> expanded = ExpandForProfile(c.text, "C:\\Users\\bob\\", MachineEnv);
        // A null expansion expects no result at all, not an empty string.
        if (c.expanded) {
            ASSERT_TRUE(expanded) << c.text;
            EXPECT_EQ(*expanded, c.expanded);
        } else {
            EXPECT_FALSE(expanded) << c.text;
        }
    }
}

TEST(ProfilePaths, InsideAFolderIsByWholeNamesWithoutCase) {
    EXPECT_TRUE(IsInsideFolder("C:\\Users\\bob\\AppData\\Local", "C:\\Users\\bob"));
    EXPECT_TRUE(IsInsideFolder("c:/users/BOB/AppData", "C:\\Users\\bob\\"));
    EXPECT_TRUE(IsInsideFolder("C:\\Users\\bob", "C:\\Users\\bob"));
    EXPECT_TRUE(IsInsideFolder("C:\\anything", "C:\\"));
    EXPECT_FALSE(IsInsideFolder("C:\\Users\\bobby\\AppData", "C:\\Users\\bob"));
    EXPECT_FALSE(IsInsideFolder("C:\\Users", "C:\\Users\\bob"));
    EXPECT_FALSE(IsInsideFolder("C:\\Users\\bob", ""));
}

// osOther uses the AppData layout; osWinXP and osWin2000 use the Documents and Settings layout. A
// trailing backslash on the profile is not doubled.
TEST(ProfilePaths, DefaultsOfAProfileFollowTheWindowsFamily) {
    EXPECT_EQ(DefaultLocalAppDataOf("C:\\Users\\bob", osOther), "C:\\Users\\bob\\AppData\\Local");
    EXPECT_EQ(DefaultStartupFolderOf("C:\\Users\\bob\\", osOther),
              "C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
    EXPECT_EQ(DefaultLocalAppDataOf("C:\\Documents and Settings\\bob", osWinXP),
              "C:\\Documents and Settings\\bob\\Local Settings\\Application Data");
    EXPECT_EQ(DefaultStartupFolderOf("C:\\Documents and Settings\\bob", osWin2000),
              "C:\\Documents and Settings\\bob\\Start Menu\\Programs\\Startup");
}

TEST(ProfilePaths, TheUsersListStaysInsideTheProfileWhereTheUninstallFindsIt) {
    struct Case {
        const char* what;
        const char* localAppData;
        const char* profile;
        const char* folder;
    };
    const Case cases[] = {
        {"the usual place", "C:\\Users\\bob\\AppData\\Local", "C:\\Users\\bob",
         "C:\\Users\\bob\\AppData\\Local\\Velmora\\"},
        {"elsewhere inside the profile", "C:\\Users\\bob\\Local\\", "C:\\Users\\bob",
         "C:\\Users\\bob\\Local\\Velmora\\"},
        {"redirected to a share", "\\\\server\\profiles\\bob\\Local", "C:\\Users\\bob",
         "C:\\Users\\bob\\AppData\\Local\\Velmora\\"},
        {"outside the profile", "D:\\Data\\bob", "C:\\Users\\bob", "C:\\Users\\bob\\AppData\\Local\\Velmora\\"},
        {"not known", "", "C:\\Users\\bob", "C:\\Users\\bob\\AppData\\Local\\Velmora\\"},
        {"no profile", "C:\\Users\\bob\\AppData\\Local", "", ""},
        {"a profile on a share", "\\\\server\\bob\\AppData\\Local", "\\\\server\\bob", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserListFolderOf(c.localAppData, c.profile, osOther), c.folder) << c.what;
}

}  // namespace
