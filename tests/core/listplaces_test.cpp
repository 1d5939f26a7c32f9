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

}  // namespace
