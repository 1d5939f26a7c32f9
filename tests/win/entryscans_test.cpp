// The Run-key and Startup-folder scans against the prefix's registry and folders, and the
// folder search under them.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/entriesfixture.h"
#include "core/windowsplaces.h"
#include "support/permissions.h"
#include "win/findfiles.h"
#include "win/entryscans.h"

using namespace wintest;

namespace {

using ScanTest = StartupEntriesTest;

// Each root is filled with a mix of value kinds, and the test then checks the order: every HKCU
// entry before any HKLM one, with names in ordinal order within a root.
TEST_F(ScanTest, RunValuesInRootThenOrdinalOrder) {
    // "Zeta" is expected before "alpha" because ordinal order puts 'Z' (0x5A) ahead of 'a' (0x61);
    // an order that ignores case would swap them.
    PutRunValue(HKEY_CURRENT_USER, "Zeta", "\"C:\\z.exe\"");
    PutRunValue(HKEY_CURRENT_USER, "alpha", "C:\\a.exe -x");
    PutRunValue(HKEY_LOCAL_MACHINE, "Beta", "C:\\b.exe");
    // The same name under both roots gives two entries, and the user's comes first.
    PutRunValue(HKEY_CURRENT_USER, "Velm Twin", "user twin");
    PutRunValue(HKEY_LOCAL_MACHINE, "Velm Twin", "machine twin");
    // An empty name writes the key's default value, which the test expects at position 1 of HKCU.
    PutRunValue(HKEY_CURRENT_USER, "", "default value");
    // REG_EXPAND_SZ data must come back as stored, with %ProgramFiles% not expanded.
    PutRunValue(HKEY_CURRENT_USER, "Velm Expand", "%ProgramFiles%\\x.exe", REG_EXPAND_SZ);
    // Enumerated before the others (Wine lists names without case): the scan must go on past it.
    PutRunValue(HKEY_CURRENT_USER, "AAA Velm DWord", std::string("\x01\0\0\0", 4), REG_DWORD);
    // A REG_BINARY value with no bytes is still listed, with empty Data.
    PutRunValue(HKEY_CURRENT_USER, "Velm Empty", "", REG_BINARY);

    // The stale item proves that LoadRegList empties the list before it fills it.
    TRegList L;
    L.AddItem("stale", "from before", HKCU_ROOT);
    LoadRegList(L, Registry);

    EXPECT_EQ(PositionOf(L, "stale", HKCU_ROOT), 0) << "Load starts from an empty list";
    EXPECT_EQ(PositionOf(L, "AAA Velm DWord", HKCU_ROOT), 0) << "a DWORD cannot start a program";
    // The unnamed default value sorts first within its root.
    ASSERT_EQ(PositionOf(L, "", HKCU_ROOT), 1);
    EXPECT_EQ(L.GoTo(1)->Data, "default value");

    int Zeta = PositionOf(L, "Zeta", HKCU_ROOT), Alpha = PositionOf(L, "alpha", HKCU_ROOT),
        Beta = PositionOf(L, "Beta", HKLM_ROOT);
    ASSERT_TRUE(Zeta && Alpha && Beta);
    EXPECT_LT(Zeta, Alpha);
    EXPECT_LT(Alpha, Beta);
    EXPECT_EQ(L.GoTo(Alpha)->Data, "C:\\a.exe -x");

    int UserTwin = PositionOf(L, "Velm Twin", HKCU_ROOT), MachineTwin = PositionOf(L, "Velm Twin", HKLM_ROOT);
    ASSERT_TRUE(UserTwin && MachineTwin);
    EXPECT_LT(UserTwin, MachineTwin);
    EXPECT_EQ(L.GoTo(MachineTwin)->Data, "machine twin");

    ASSERT_TRUE(PositionOf(L, "Velm Expand", HKCU_ROOT));
    EXPECT_EQ(L.GoTo(PositionOf(L, "Velm Expand", HKCU_ROOT))->Data, "%ProgramFiles%\\x.exe");
    ASSERT_TRUE(PositionOf(L, "Velm Empty", HKCU_ROOT));
    EXPECT_EQ(L.GoTo(PositionOf(L, "Velm Empty", HKCU_ROOT))->Data, "");

    // The whole list, whatever else the prefix holds, is in order.
    for (int P = 2; P <= L.Count(); ++P) {
        TRegStartItem* Before = L.GoTo(P - 1);
        EXPECT_NE(CompareRegItems(Before, L.GoTo(P)), crGreater) << P;
    }
    // The registry object is left with the HKEY_LOCAL_MACHINE Run key open.
    EXPECT_EQ(Registry.RootKey(), HKEY_LOCAL_MACHINE);
    // The Registry object is still on the HKLM Run key, so ValueExists finds "Beta", which was
    // written there.
    EXPECT_TRUE(Registry.ValueExists("Beta"));
}

// A standard user may only read the machine's Run key: its values are listed all the same.
TEST_F(ScanTest, RunKeyThatMayOnlyBeReadIsListed) {
    PutRunValue(HKEY_LOCAL_MACHINE, "Velm Machine Only", "C:\\m.exe");
    PutRunValue(HKEY_CURRENT_USER, "Velm User", "C:\\u.exe");
    TRegList L;
    {
        // For this block the HKLM Run key may only be read; the probe open for KEY_SET_VALUE
        // confirms that before the scan runs.
        ReadOnlyKey locked(HKEY_LOCAL_MACHINE, kRunKey);
        ASSERT_TRUE(locked.Applied());
        HKEY probe = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &probe), ERROR_ACCESS_DENIED);
        LoadRegList(L, Registry);
    }
    const int P = PositionOf(L, "Velm Machine Only", HKLM_ROOT);
    ASSERT_NE(P, 0);
    EXPECT_EQ(L.GoTo(P)->Data, "C:\\m.exe");
    EXPECT_NE(PositionOf(L, "Velm User", HKCU_ROOT), 0);
    // Once locked goes out of scope, a write open succeeds again, so later tests get a writable
    // key.
    HKEY writable = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &writable), ERROR_SUCCESS)
        << "the key's access list is back";
    RegCloseKey(writable);
}

TEST_F(ScanTest, OwnRunValueIsListedLikeAnyOther) {
    // The program's own value name, written to HKLM, must not be filtered out of the scan.
    PutRunValue(HKEY_LOCAL_MACHINE, kOwnValueName, "\"C:\\Velmora\\Velm.exe\" /S");
    TRegList L;
    LoadRegList(L, Registry);
    int P = PositionOf(L, kOwnValueName, HKLM_ROOT);
    ASSERT_NE(P, 0);
    EXPECT_EQ(L.GoTo(P)->Data, "\"C:\\Velmora\\Velm.exe\" /S");
}

// Beside ordinary links there are hidden and read-only-system files, a Desktop.INI, a subfolder
// holding a link, and a folder whose name ends in ".lnk"; only the plain files may be listed.
TEST_F(ScanTest, StartupFilesByFolderThenName) {
    ASSERT_GE(Places.StartupFolders.size(), 2u);
    PutStartupFile(1, "a.lnk");
    PutStartupFile(0, "b.lnk");
    PutStartupFile(1, "Velm Hidden.lnk", "x", FILE_ATTRIBUTE_HIDDEN);
    PutStartupFile(1, "Velm ReadOnly.lnk", "x", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    // A Desktop.INI is put only when none exists, since PutStartupFile tracks what it writes for
    // deletion and would remove one the prefix already had.
    std::string Ini = Places.StartupFolders[1] + "Desktop.INI";
    if (GetFileAttributesA(Ini.c_str()) == INVALID_FILE_ATTRIBUTES)
        PutStartupFile(1, "Desktop.INI", "[.ShellClassInfo]\r\n");
    std::string Sub = Places.StartupFolders[1] + "Velm Sub";
    ASSERT_TRUE(CreateDirectoryA(Sub.c_str(), nullptr));
    // Tracked so TearDown's RemoveTree takes the folder and inner.lnk with it.
    TrackFolder(Sub);
    ASSERT_TRUE(WriteFileBytes(Sub + "\\inner.lnk", "x"));
    // A folder whose name matches the pattern as well as any file.
    std::string Dotted = Places.StartupFolders[0] + "Velm Folder.lnk";
    ASSERT_TRUE(CreateDirectoryA(Dotted.c_str(), nullptr));
    TrackFolder(Dotted);

    TStartMenuList L;
    L.AddItem("stale.lnk", 0);
    LoadStartMenuList(L, Places);

    EXPECT_EQ(PositionOf(L, "stale.lnk", 0), 0);
    // b.lnk in folder 0 comes before a.lnk in folder 1 even though "a" < "b": the folder index
    // sorts first.
    int B = PositionOf(L, "b.lnk", 0), A = PositionOf(L, "a.lnk", 1);
    ASSERT_TRUE(A && B);
    EXPECT_LT(B, A);
    EXPECT_NE(PositionOf(L, "Velm Hidden.lnk", 1), 0);
    EXPECT_NE(PositionOf(L, "Velm ReadOnly.lnk", 1), 0);
    for (int P = 1; P <= L.Count(); ++P) {
        TStartMenuItem* I = L.GoTo(P);
        EXPECT_FALSE(IsDesktopIni(I->Name)) << I->Name;
        EXPECT_NE(I->Name, "Velm Sub");
        EXPECT_NE(I->Name, "inner.lnk");
        EXPECT_NE(I->Name, "Velm Folder.lnk");
        if (P > 1) {
            EXPECT_NE(CompareStartMenuItems(L.GoTo(P - 1), L.GoTo(P)), crGreater);
        }
    }
}

TEST_F(ScanTest, MissingStartupFolderGivesNothing) {
    // Folder 0 becomes a path that does not exist, and the real folder moves to index 1; every
    // item found must therefore carry Folder 1.
    Places.StartupFolders = {App / "no such folder\\", Places.StartupFolders[0]};
    PutStartupFile(1, "Velm Only.lnk");
    TStartMenuList L;
    LoadStartMenuList(L, Places);
    ASSERT_NE(PositionOf(L, "Velm Only.lnk", 1), 0);
    for (int P = 1; P <= L.Count(); ++P)
        EXPECT_EQ(L.GoTo(P)->Folder, 1);
}

// Wine's ANSI code page here is 1252: Cyrillic has no place in it, "é" has.
const std::wstring kCyrillic = L"Velm \x0414\x043c\x0438\x0442\x0440\x0438\x0439";  // "Velm Дмитрий"

TEST_F(ScanTest, EntriesTheAnsiCodePageCannotHoldAreShownAsTheyAreAndMarked) {
    // Required because one value below goes into the 32-bit view with KEY_WOW64_32KEY.
    ASSERT_TRUE(HasTwoRegistryViews());
    PutRunValueW(HKEY_CURRENT_USER, kCyrillic, L"\"C:\\Tools\\tray.exe\" -m");
    PutRunValueW(HKEY_CURRENT_USER, L"Velm Cyrillic Path", L"C:\\Users\\" + kCyrillic + L"\\app.exe");
    // "é" exists in code page 1252, so this entry is expected unmarked, with no wide copies.
    PutRunValueW(HKEY_CURRENT_USER, L"Velm Caf\x00e9", L"C:\\Caf\x00e9\\caf\x00e9.exe");
    // Best fit would make this "Lodz": the ANSI name would name another value.
    PutRunValueW(HKEY_CURRENT_USER, L"Velm \x0141odz", L"lodz.exe");
    // Suffixes keep the two HKLM names apart; they are expected under HKLM_ROOT and HKLM32_ROOT.
    PutRunValueW(HKEY_LOCAL_MACHINE, kCyrillic + L" 64", L"C:\\x64.exe");
    PutRunValueW(HKEY_LOCAL_MACHINE, kCyrillic + L" 32", L"C:\\x86.exe", KEY_WOW64_32KEY);
    PutStartupFileW(1, kCyrillic + L".lnk");
    PutStartupFileW(1, L"Velm Caf\x00e9.lnk");

    TRegList Values;
    LoadRegList(Values, Registry);
    struct Case {
        uint32_t Root;
        std::u16string Name, Data;
        bool Marked;
        std::string AnsiName, AnsiData;
    } Cases[] = {
        {HKCU_ROOT, u"Velm \x0414\x043c\x0438\x0442\x0440\x0438\x0439", u"\"C:\\Tools\\tray.exe\" -m", true,
         "Velm ???????", "\"C:\\Tools\\tray.exe\" -m"},
        {HKCU_ROOT, u"Velm Cyrillic Path", u"C:\\Users\\Velm \x0414\x043c\x0438\x0442\x0440\x0438\x0439\\app.exe", true,
         "Velm Cyrillic Path", "C:\\Users\\Velm ???????\\app.exe"},
        {HKCU_ROOT, u"Velm Caf\x00e9", u"C:\\Caf\x00e9\\caf\x00e9.exe", false, "Velm Caf\xe9",
         "C:\\Caf\xe9\\caf\xe9.exe"},
        {HKCU_ROOT, u"Velm \x0141odz", u"lodz.exe", true, "Velm ?odz", "lodz.exe"},
        {HKLM_ROOT, u"Velm \x0414\x043c\x0438\x0442\x0440\x0438\x0439 64", u"C:\\x64.exe", true, "Velm ??????? 64",
         "C:\\x64.exe"},
        {HKLM32_ROOT, u"Velm \x0414\x043c\x0438\x0442\x0440\x0438\x0439 32", u"C:\\x86.exe", true, "Velm ??????? 32",
         "C:\\x86.exe"},
    };
    for (const Case& K : Cases) {
        const int P = PositionOf(Values, K.AnsiName, K.Root);
        ASSERT_NE(P, 0) << K.AnsiName;
        TRegStartItem* Found = Values.GoTo(P);
        EXPECT_EQ(Found->Data, K.AnsiData) << K.AnsiName;
        // "Velm Cyrillic Path" is marked though its name is plain ASCII: Cyrillic in the data
        // alone is enough.
        EXPECT_EQ((Found->Marks & emNotAnsi) != 0, K.Marked) << K.AnsiName;
        EXPECT_EQ(Found->WideName, K.Marked ? K.Name : u"") << K.AnsiName;
        EXPECT_EQ(Found->WideData, K.Marked ? K.Data : u"") << K.AnsiName;
    }
    // Strictly crLess: the '?' forms of different names must never leave two entries comparing
    // equal.
    for (int P = 2; P <= Values.Count(); ++P)
        EXPECT_EQ(CompareRegItems(Values.GoTo(P - 1), Values.GoTo(P)), crLess) << P;

    TStartMenuList Files;
    LoadStartMenuList(Files, Places);
    // Startup files follow the same rule: the "é" file is unmarked, and the Cyrillic one is listed
    // under its '?' name with emNotAnsi and its wide name.
    const int Cafe = PositionOf(Files, "Velm Caf\xe9.lnk", 1);
    ASSERT_NE(Cafe, 0);
    EXPECT_EQ(Files.GoTo(Cafe)->Marks, 0u);
    const int Marked = PositionOf(Files, "Velm ???????.lnk", 1);
    ASSERT_NE(Marked, 0);
    EXPECT_EQ(Files.GoTo(Marked)->Marks, static_cast<uint32_t>(emNotAnsi));
    EXPECT_EQ(Files.GoTo(Marked)->WideName, u"Velm \x0414\x043c\x0438\x0442\x0440\x0438\x0439.lnk");
}

class FindFilesTest : public ::testing::Test {
protected:
    // A path ending in a backslash makes a folder; any other path makes a file holding "x".
    void Make(const std::string& Relative) {
        std::string Path = Dir / Relative;
        if (Path.back() == '\\')
            ASSERT_TRUE(CreateDirectoryA(Path.c_str(), nullptr)) << Path;
        else
            ASSERT_TRUE(WriteFileBytes(Path, "x")) << Path;
    }
    // Wraps FindFiles with a fresh result vector, so each call returns only what that search
    // found.
    std::vector<std::string> Find(const std::string& Folder,
                                  const std::vector<std::string>& Masks,
                                  bool Recurse,
                                  bool StopAtFirst,
                                  HWND Progress = nullptr) {
        std::vector<std::string> R;
        FindFiles(Folder, Masks, Recurse, StopAtFirst, Progress, R);
        return R;
    }
    TempDir Dir{"velmfind"};
};

// Subfolders are searched before the folder's own files, and within a folder all matches of one
// pattern come before the next pattern's.
TEST_F(FindFilesTest, FoldersBelowFirstThenPatternByPattern) {
    for (const char* R :
         {"top.txt", "top.log", "one\\", "one\\mid.txt", "one\\deep\\", "one\\deep\\low.txt", "x.dir\\"})
        Make(R);
    const std::string D = Dir.Path();
    // Recursive with {"*.txt","*.log"}: deep's low.txt, then one's mid.txt, then the top folder's
    // top.txt before top.log, following the order of the patterns.
    EXPECT_EQ(Find(D, {"*.txt", "*.log"}, true, false),
              (std::vector<std::string>{D + "one\\deep\\low.txt", D + "one\\mid.txt", D + "top.txt", D + "top.log"}));
    // Without recursion and with the patterns swapped, top.log comes before top.txt.
    EXPECT_EQ(Find(D, {"*.log", "*.txt"}, false, false), (std::vector<std::string>{D + "top.log", D + "top.txt"}));
    // A folder matching the pattern is no file.
    EXPECT_EQ(Find(D, {"*.dir"}, false, false), std::vector<std::string>{});
    // Without the trailing backslash: the same paths.
    std::string NoSlash = D.substr(0, D.size() - 1);
    // A folder given with or without a trailing backslash must yield identical paths.
    EXPECT_EQ(Find(NoSlash, {"*.txt", "*.log"}, true, false), Find(D, {"*.txt", "*.log"}, true, false));
    // At most one file from each folder searched; the remaining patterns are skipped.
    EXPECT_EQ(Find(D, {"*.log", "*.txt"}, true, true),
              (std::vector<std::string>{D + "one\\deep\\low.txt", D + "one\\mid.txt", D + "top.log"}));
    // Results are added to, never cleared; a missing folder or an empty one adds nothing.
    std::vector<std::string> R{"kept"};
    // A missing folder and an empty path each add nothing; the non-recursive search of "one" adds
    // mid.txt but not deep\low.txt, and "kept" stays first.
    FindFiles(D + "nothing here", "*.*", true, false, nullptr, R);
    FindFiles("", "*.*", true, false, nullptr, R);
    FindFiles(D + "one", "*.txt", false, false, nullptr, R);
    EXPECT_EQ(R, (std::vector<std::string>{"kept", D + "one\\mid.txt"}));
}

TEST_F(FindFilesTest, HiddenSystemAndReadOnlyFilesAreFound) {
    Make("hidden.lnk");
    Make("system.lnk");
    Make("readonly.lnk");
    SetFileAttributesA((Dir / "hidden.lnk").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA((Dir / "system.lnk").c_str(), FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesA((Dir / "readonly.lnk").c_str(), FILE_ATTRIBUTE_READONLY);
    // Sorted because the test does not rely on the order of files within one folder.
    auto R = Find(Dir.Path(), {"*.*"}, false, false);
    std::sort(R.begin(), R.end());
    EXPECT_EQ(R, (std::vector<std::string>{Dir / "hidden.lnk", Dir / "readonly.lnk", Dir / "system.lnk"}));
    // Attributes are reset to normal so the temporary folder's removal can delete the read-only
    // file.
    for (const char* N : {"hidden.lnk", "system.lnk", "readonly.lnk"})
        SetFileAttributesA((Dir / N).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FindFilesTest, ProgressAdvancesPerFolderAndWraps) {
    Make("a\\");
    Make("b\\");
    INITCOMMONCONTROLSEX Icc = {sizeof Icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&Icc);
    // A popup without WS_VISIBLE and without a parent: it only holds a position for FindFiles to
    // advance.
    HWND Bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_POPUP, 0, 0, 100, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Bar, nullptr);
    // Range 5 to 7 with position 6, so the third step shows the wrap.
    SendMessageA(Bar, PBM_SETRANGE32, 5, 7);
    SendMessageA(Bar, PBM_SETPOS, 6, 0);
    // Three folders searched: 6 -> 7, full -> back to 5, then 6.
    Find(Dir.Path(), {"*.*"}, true, false, Bar);
    EXPECT_EQ(SendMessageA(Bar, PBM_GETPOS, 0, 0), 6);
    // Without recursion only the top folder is searched: one step, from 6 to 7.
    Find(Dir.Path(), {"*.*"}, false, false, Bar);
    EXPECT_EQ(SendMessageA(Bar, PBM_GETPOS, 0, 0), 7);
    DestroyWindow(Bar);
}

}  // namespace
