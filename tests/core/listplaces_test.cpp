// The places of a command list: its folder and the storage folders in it.
#include "core/listplaces.h"

#include <gtest/gtest.h>

namespace {

TEST(Locations, StorageFolders) {
    TListPlaces places;
    places.Folder = WithTrailingBackslash("C:\\Tools\\Velmora");
    EXPECT_EQ(places.Folder, "C:\\Tools\\Velmora\\");
    EXPECT_EQ(WithTrailingBackslash("C:\\Tools\\Velmora\\"), "C:\\Tools\\Velmora\\");
    EXPECT_EQ(WithTrailingBackslash(""), "");
    EXPECT_EQ(places.StorageRoot(), "C:\\Tools\\Velmora\\startmenu");
    EXPECT_EQ(places.StorageFolder(0), "C:\\Tools\\Velmora\\startmenu\\0\\");
    EXPECT_EQ(places.StorageFolder(12), "C:\\Tools\\Velmora\\startmenu\\12\\");
    EXPECT_EQ(places.StoredFilePath(1, "Mail.lnk"), "C:\\Tools\\Velmora\\startmenu\\1\\Mail.lnk");
    EXPECT_EQ(places.StoredFilePath(4294967295u, "a"), "C:\\Tools\\Velmora\\startmenu\\4294967295\\a");
    places.StartupFolders = {"C:\\All\\", "C:\\User\\"};
    EXPECT_TRUE(places.HasStartupFolder(1));
    EXPECT_FALSE(places.HasStartupFolder(2));
}

// What is the user's own and what is the machine's: HKEY_CURRENT_USER and the user's own Startup
// folder are the user's, HKEY_LOCAL_MACHINE in both views and the other folders the machine's; on
// 95, 98 and Me the one Startup folder serves everybody.
TEST(Locations, UserPlacesAndTheStorageFoldersEachListKeeps) {
    TListPlaces places;
    places.OsKind = osOther;
    places.StartupFolders = {"C:\\All\\", "C:\\User\\", "C:\\Windows\\"};
    EXPECT_TRUE(places.InUserPlace(ckProgram, HKCU_ROOT));
    EXPECT_FALSE(places.InUserPlace(ckProgram, HKLM_ROOT));
    EXPECT_FALSE(places.InUserPlace(ckProgram, 0x80000202u));
    EXPECT_TRUE(places.InUserPlace(ckStartMenu, 1));
    EXPECT_FALSE(places.InUserPlace(ckStartMenu, 0));
    EXPECT_FALSE(places.InUserPlace(ckStartMenu, 2));
    EXPECT_FALSE(places.InUserPlace(ckInternal, 1));
    EXPECT_FALSE(places.InUserPlace(ckInternal, HKCU_ROOT));
    EXPECT_FALSE(IsUserPlace(osWin98, ckStartMenu, 1));
    EXPECT_TRUE(IsUserPlace(osWinXP, ckStartMenu, 1));
    EXPECT_TRUE(IsUserPlace(osWin98, ckProgram, HKCU_ROOT));

    EXPECT_FALSE(places.ForUser());
    EXPECT_EQ(places.StoredStartupFolders(), (std::vector<size_t>{0, 1, 2}));
    places.Owner = TListOwner::User;
    EXPECT_TRUE(places.ForUser());
    EXPECT_EQ(places.StoredStartupFolders(), std::vector<size_t>{1});
    places.OsKind = osWinMe;
    places.StartupFolders = {"C:\\Windows\\"};
    EXPECT_TRUE(places.StoredStartupFolders().empty());
}

}  // namespace
