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

// What Velmora removes from the user's own places is kept in the user's own folder; what it
// removes from the machine's places stays in Velmora's folder, which only administrators change.
TEST(Locations, KeepingOfRemovedEntriesByPlace) {
    TListPlaces places;
    places.Folder = "C:\\Program Files\\Velmora\\";
    places.OsKind = osOther;
    places.StartupFolders = {"C:\\All\\", "C:\\User\\", "C:\\Windows\\"};
    const std::string machine = "C:\\Program Files\\Velmora\\startmenu\\removed\\";
    EXPECT_EQ(places.RemovedFolder(), machine);
    // Without a folder of the user's own, Velmora's folder keeps everything.
    EXPECT_EQ(places.KeepingFolderFor(true, HKCU_ROOT), machine);
    places.UserFolder = "C:\\Users\\ann\\AppData\\Local\\Velmora\\";
    const std::string user = places.UserFolder + "startmenu\\removed\\";
    struct Case {
        bool runValue;
        uint32_t origin;
        bool userPlace;
    };
    const Case cases[] = {
        {true, HKCU_ROOT, true}, {true, HKLM_ROOT, false}, {true, HKLM_ROOT | 0x200u, false},
        {false, 0, false},       {false, 1, true},         {false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.runValue) + " " + std::to_string(c.origin));
        EXPECT_EQ(places.IsUserPlace(c.runValue, c.origin), c.userPlace);
        EXPECT_EQ(places.KeepingFolderFor(c.runValue, c.origin), c.userPlace ? user : machine);
    }
    // Windows 95 to Me: one Startup folder, the machine's.
    places.OsKind = osWin98;
    places.StartupFolders = {"C:\\Windows\\Start Menu\\Programs\\StartUp\\"};
    EXPECT_FALSE(places.IsUserPlace(false, 0));
    // A list in the user's own folder keeps everything there.
    places.Folder = places.UserFolder;
    EXPECT_EQ(places.RemovedFolder(), user);
}

}  // namespace
