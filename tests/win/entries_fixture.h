// A fixture for tests that put startup entries into the prefix's real Run keys and Startup
// folders: everything it puts there is removed again (wineboot would start it), values it
// replaced get their old data back, and Velmora's storage folders live in a throw-away AppDir.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/commands.h"
#include "core/entries.h"
#include "core/locations.h"
#include "support/wintest.h"
#include "win/registry.h"
#include "win/startup_locations.h"

class StartupEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SavedAppDir = AppDir;
        SavedOSKind = OSKind;
        SavedFolders = StartupFolders;
        SetAppDir(App.Path());
        InitStartupFolders();
    }

    void TearDown() override {
        for (const std::string& Path : Files) {
            SetFileAttributesA(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(Path.c_str());
        }
        for (auto It = Folders.rbegin(); It != Folders.rend(); ++It)
            wintest::RemoveTree(*It);
        for (auto It = Values.rbegin(); It != Values.rend(); ++It) {
            if (It->Existed)
                wintest::WriteRunValue(It->Root, It->Name, It->OldData, It->OldType);
            else
                wintest::DeleteRunValue(It->Root, It->Name);
        }
        AppDir = SavedAppDir;
        OSKind = SavedOSKind;
        StartupFolders = SavedFolders;
    }

    // Writes a Run value, remembering what to put back at the end.
    void PutRunValue(HKEY Root, const std::string& Name, const std::string& Data, DWORD Type = REG_SZ) {
        Track(Root, Name);
        ASSERT_TRUE(wintest::WriteRunValue(Root, Name, Data, Type)) << Name;
    }
    // Only notes a value that the code under test may write, so that it is removed at the end.
    void Track(HKEY Root, const std::string& Name) {
        for (const SavedValue& V : Values)
            if (V.Root == Root && V.Name == Name)
                return;
        SavedValue V;
        V.Root = Root;
        V.Name = Name;
        V.Existed = wintest::ReadRunValue(Root, Name, V.OldData, &V.OldType);
        Values.push_back(V);
    }

    // A file in StartupFolders[Folder] (and every other place it may be moved to), removed at the end.
    std::string PutStartupFile(size_t Folder,
                               const std::string& Name,
                               const std::string& Data = "startup entry",
                               DWORD Attributes = 0) {
        std::string Path = StartupFolders.at(Folder) + Name;
        TrackFile(Path);
        TrackFile(StoredFilePath(Folder, Name));
        EXPECT_TRUE(wintest::WriteFileBytes(Path, Data)) << Path;
        if (Attributes)
            SetFileAttributesA(Path.c_str(), Attributes);
        return Path;
    }
    void TrackFile(const std::string& Path) { Files.push_back(Path); }
    void TrackFolder(const std::string& Path) { Folders.push_back(Path); }

    wintest::TempDir App{"velmapp"};
    TRegistry Registry;

private:
    struct SavedValue {
        HKEY Root;
        std::string Name;
        bool Existed = false;
        std::string OldData;
        DWORD OldType = REG_SZ;
    };
    std::vector<SavedValue> Values;
    std::vector<std::string> Files;
    std::vector<std::string> Folders;
    std::string SavedAppDir;
    uint8_t SavedOSKind = 0;
    std::vector<std::string> SavedFolders;
};

// Where an entry stands in a list, 1-based; 0 when it is not there.
inline int PositionOf(TRegList& L, const std::string& Name, uint32_t Root) {
    for (int P = 1; P <= L.Count(); ++P) {
        TRegStartItem* I = L.GoTo(P);
        if (I->Name == Name && I->Root == Root)
            return P;
    }
    return 0;
}

inline int PositionOf(TStartMenuList& L, const std::string& Name, int32_t Folder) {
    for (int P = 1; P <= L.Count(); ++P) {
        TStartMenuItem* I = L.GoTo(P);
        if (I->Name == Name && I->Folder == Folder)
            return P;
    }
    return 0;
}
