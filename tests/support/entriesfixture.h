// A fixture for tests that put startup entries into the prefix's real Run keys and Startup
// folders: everything it puts there is removed again (wineboot would start it), values it
// replaced get their old data back, and Velmora's storage folders live in a throw-away folder,
// whose places the tests hand to the code under test. The user's own list lives in a throw-away
// local application data folder too (%LOCALAPPDATA% points there for the test).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/commands.h"
#include "core/listplaces.h"
#include "core/scannedentries.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "win/registry.h"
#include "win/startupfolders.h"

class StartupEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Places = ListPlacesOn(App.Path());
        CreateStorageFolders(Places);
    }

    void TearDown() override {
        for (const std::wstring& Path : WideFiles)
            DeleteFileW(Path.c_str());
        for (const WideValue& V : WideValues)
            DeleteRunValueW(V.Root, V.Name, V.View);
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

    // A file in Startup folder Folder (and every other place it may be moved to), removed at the end.
    std::string PutStartupFile(size_t Folder,
                               const std::string& Name,
                               const std::string& Data = "startup entry",
                               DWORD Attributes = 0) {
        std::string Path = Places.StartupFolders.at(Folder) + Name;
        TrackFile(Path);
        TrackFile(Places.StoredFilePath(Folder, Name));
        EXPECT_TRUE(wintest::WriteFileBytes(Path, Data)) << Path;
        if (Attributes)
            SetFileAttributesA(Path.c_str(), Attributes);
        return Path;
    }
    void TrackFile(const std::string& Path) { Files.push_back(Path); }

    // The same with names the ANSI code page may not hold, in the registry view View (0: the
    // process's own). The value must not exist before; it is removed at the end.
    void PutRunValueW(HKEY Root, const std::wstring& Name, const std::wstring& Data, REGSAM View = 0) {
        WideValues.push_back({Root, Name, View});
        HKEY Key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(Root, kRunKeyW, 0, nullptr, 0, KEY_ALL_ACCESS | View, nullptr, &Key, nullptr),
                  ERROR_SUCCESS);
        LONG R = RegSetValueExW(Key, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                                static_cast<DWORD>((Data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(Key);
        ASSERT_EQ(R, ERROR_SUCCESS);
    }
    static bool RunValueW(HKEY Root, const std::wstring& Name, std::wstring* Data = nullptr, REGSAM View = 0) {
        HKEY Key = nullptr;
        if (RegOpenKeyExW(Root, kRunKeyW, 0, KEY_READ | View, &Key) != ERROR_SUCCESS)
            return false;
        wchar_t Buffer[1024] = {};
        DWORD Size = sizeof Buffer - sizeof(wchar_t);
        const bool Found = RegQueryValueExW(Key, Name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(Buffer),
                                            &Size) == ERROR_SUCCESS;
        RegCloseKey(Key);
        if (Data)
            *Data = Buffer;
        return Found;
    }
    static void DeleteRunValueW(HKEY Root, const std::wstring& Name, REGSAM View = 0) {
        HKEY Key = nullptr;
        if (RegOpenKeyExW(Root, kRunKeyW, 0, KEY_ALL_ACCESS | View, &Key) != ERROR_SUCCESS)
            return;
        RegDeleteValueW(Key, Name.c_str());
        RegCloseKey(Key);
    }
    // A file in Startup folder Folder, removed at the end; its full path.
    std::wstring PutStartupFileW(size_t Folder, const std::wstring& Name) {
        std::wstring Path = WideOf(Places.StartupFolders.at(Folder)) + Name;
        WideFiles.push_back(Path);
        HANDLE File = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(File, INVALID_HANDLE_VALUE);
        DWORD Written = 0;
        WriteFile(File, "startup entry", 13, &Written, nullptr);
        CloseHandle(File);
        return Path;
    }
    static std::wstring WideOf(const std::string& Ansi) {
        std::wstring W(Ansi.size(), L'\0');
        W.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, Ansi.data(), static_cast<int>(Ansi.size()),
                                                         W.data(), static_cast<int>(W.size()))));
        return W;
    }
    static constexpr const wchar_t* kRunKeyW = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

    void TrackFolder(const std::string& Path) { Folders.push_back(Path); }

    wintest::TempDir App{"velmapp"};
    wintest::TempDir LocalAppData{"velmlocal"};
    wintest::ScopedEnv LocalAppDataEnv{"LOCALAPPDATA", LocalAppData.Path().substr(0, LocalAppData.Path().size() - 1)};
    // The places of a list in App, on this Windows.
    TListPlaces Places;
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
    struct WideValue {
        HKEY Root;
        std::wstring Name;
        REGSAM View;
    };
    std::vector<WideValue> WideValues;
    std::vector<std::wstring> WideFiles;
};

// Where an entry stands in a list, 1-based; 0 when it is not there.
inline int PositionOf(TRegList& L, const std::string& Name, uint32_t Root) {
    int P = 0;
    for (TRegStartItem* I : L) {
        ++P;
        if (I->Name == Name && I->Root == Root)
            return P;
    }
    return 0;
}

inline int PositionOf(TStartMenuList& L, const std::string& Name, int32_t Folder) {
    int P = 0;
    for (TStartMenuItem* I : L) {
        ++P;
        if (I->Name == Name && I->Folder == Folder)
            return P;
    }
    return 0;
}

// The entry of a list by its name and place; null when it is not there.
inline TRegStartItem* ItemOf(TRegList& L, const std::string& Name, uint32_t Root) {
    for (TRegStartItem* I : L)
        if (I->Name == Name && I->Root == Root)
            return I;
    return nullptr;
}

inline TStartMenuItem* ItemOf(TStartMenuList& L, const std::string& Name, int32_t Folder) {
    for (TStartMenuItem* I : L)
        if (I->Name == Name && I->Folder == Folder)
            return I;
    return nullptr;
}

// The items at 1-based Positions of a list, for a pass that names its entries by their items.
template <class T>
std::vector<T*> ItemsAt(TTypedList<T>& L, std::initializer_list<int> Positions) {
    std::vector<T*> Items;
    for (int P : Positions)
        Items.push_back(L.GoTo(P));
    return Items;
}
