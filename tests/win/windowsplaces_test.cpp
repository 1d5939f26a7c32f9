// Today's startup places against the prefix's real registry: the 32-bit view of the machine's Run
// key, Task Manager's StartupApproved state, and entries their programs put back after Velmora
// took them over.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/fileio.h"
#include "core/managedentries.h"
#include "core/windowsplaces.h"
#include "support/entriesfixture.h"
#include "win/entryscans.h"
#include "win/takeover.h"

using namespace wintest;

namespace {

// Path below a root key, opened under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; with
// KEY_WOW64_32KEY or KEY_WOW64_64KEY in the access mask it names the 32-bit or the native view of
// the machine's key.
const char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Ends in a backslash so that a subkey name such as "Run", "Run32" or "StartupFolder" can be
// appended directly to form the path of Task Manager's records.
const char kApproved[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";

// Snapshot of one registry value; when the key cannot be opened or the value is missing, Exists
// stays false, Type stays REG_NONE and Data stays empty.
struct RawValue {
    bool Exists = false;
    DWORD Type = REG_NONE;
    std::string Data;
};

// One value of Root\Path in a view, as stored.
RawValue ReadRaw(HKEY Root, const std::string& Path, REGSAM View, const std::string& Name) {
    // Reads in two steps: a query with no buffer to learn the size, then a query into a buffer of
    // that size; Exists is set only by the second query.
    RawValue V;
    HKEY Key;
    // A key that does not exist in this view yields the not-existing snapshot rather than an
    // error.
    if (RegOpenKeyExA(Root, Path.c_str(), 0, KEY_READ | View, &Key) != ERROR_SUCCESS)
        return V;
    DWORD Size = 0;
    if (RegQueryValueExA(Key, Name.c_str(), nullptr, &V.Type, nullptr, &Size) == ERROR_SUCCESS) {
        V.Data.resize(Size);
        V.Exists = RegQueryValueExA(Key, Name.c_str(), nullptr, &V.Type, reinterpret_cast<BYTE*>(V.Data.data()),
                                    &Size) == ERROR_SUCCESS;
        // The second query can report fewer bytes than the first, so Data is trimmed to the size
        // it actually returned.
        V.Data.resize(Size);
    }
    RegCloseKey(Key);
    return V;
}

// Creates the key in the given view when it is missing and stores Data byte for byte, so a REG_SZ
// caller must supply the terminating zero itself (see Sz). Returns false if either the create or
// the set fails.
bool WriteRaw(HKEY Root,
              const std::string& Path,
              REGSAM View,
              const std::string& Name,
              const std::string& Data,
              DWORD Type) {
    HKEY Key;
    if (RegCreateKeyExA(Root, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | View, nullptr, &Key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool Ok = RegSetValueExA(Key, Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.data()),
                             static_cast<DWORD>(Data.size())) == ERROR_SUCCESS;
    RegCloseKey(Key);
    return Ok;
}

// Used by TearDown for values that did not exist before the test; a missing key is ignored, and so
// is the result of the delete, so a value that is already gone is no error.
void DeleteRaw(HKEY Root, const std::string& Path, REGSAM View, const std::string& Name) {
    HKEY Key;
    if (RegOpenKeyExA(Root, Path.c_str(), 0, KEY_ALL_ACCESS | View, &Key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(Key, Name.c_str());
    RegCloseKey(Key);
}

// A REG_SZ value's bytes, terminating zero included.
std::string Sz(const std::string& Text) {
    // Sz("ab") gives three bytes: 'a', 'b', 0. That is the form ReadRaw returns for a REG_SZ
    // value, so restored values can be compared with it directly.
    return Text + std::string(1, '\0');
}

// Task Manager's record: a state byte, three zero bytes and the FILETIME of disabling.
std::string Approved(unsigned char State) {
    std::string D(12, '\0');
    D[0] = static_cast<char>(State);
    if (State & 1)
        for (int I = 4; I < 12; ++I)
            D[I] = static_cast<char>(0x10 * I + 1);
    return D;
}

// Adds raw registry bookkeeping to StartupEntriesTest: each value a test touches is snapshotted
// before the write and put back in TearDown, whatever view it lives in.
class StartPlacesTest : public StartupEntriesTest {
protected:
    void TearDown() override {
        // Restores newest first. When the same value was tracked more than once, as when a loop
        // writes it again each case, the oldest snapshot (the value as it was before the test) is
        // written last and wins.
        for (auto It = Raw.rbegin(); It != Raw.rend(); ++It) {
            if (It->Old.Exists)
                WriteRaw(It->Root, It->Path, It->View, It->Name, It->Old.Data, It->Old.Type);
            else
                DeleteRaw(It->Root, It->Path, It->View, It->Name);
        }
        // The raw values go back before the base fixture's own teardown runs.
        StartupEntriesTest::TearDown();
    }

    // Remembers a value anywhere (any view), to be put back as it was at the end.
    void TrackRaw(HKEY Root, const std::string& Path, REGSAM View, const std::string& Name) {
        // The snapshot is taken now, so it must come before any write to the value.
        Raw.push_back({Root, Path, View, Name, ReadRaw(Root, Path, View, Name)});
    }
    void PutRaw(HKEY Root,
                const std::string& Path,
                REGSAM View,
                const std::string& Name,
                const std::string& Data,
                DWORD Type) {
        // Tracking comes first so that even a write that fails, or one that partly lands, is
        // undone in TearDown.
        TrackRaw(Root, Path, View, Name);
        ASSERT_TRUE(WriteRaw(Root, Path, View, Name, Data, Type)) << Path << "\\" << Name;
    }
    // A Run value of the 32-bit view, written the way an installer of a 32-bit program does.
    void PutWow32Value(const std::string& Name, const std::string& Data) {
        // Both views are snapshotted so that TearDown puts back whichever view the reg.exe write
        // actually reached.
        TrackRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_32KEY, Name);
        TrackRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_64KEY, Name);
        // /reg:32 makes reg.exe write through the 32-bit view, and /f overwrites without asking.
        // The data is wrapped in quotes, so quotes inside it are escaped first.
        Process Reg = Process::Start("C:\\windows\\system32\\reg.exe", "add \"HKLM\\" + std::string(kRun) + "\" /v \"" +
                                                                           Name + "\" /t REG_SZ /d \"" +
                                                                           EscapedForReg(Data) + "\" /f /reg:32");
        // A process that does not finish in time, or that exits non-zero, fails the test instead
        // of leaving it with an unknown registry state.
        ASSERT_TRUE(Reg.Wait(30000));
        ASSERT_EQ(Reg.ExitCode(), 0u);
    }
    // Puts a backslash before each double quote and leaves everything else, backslashes included,
    // as it is. Example: "C:\x86\twin.exe" -32 becomes \"C:\x86\twin.exe\" -32.
    static std::string EscapedForReg(const std::string& Data) {
        std::string S;
        for (char C : Data) {
            if (C == '"')
                S += '\\';
            S += C;
        }
        return S;
    }

    // Positions are 1-based, from 1 to Count(). Names are compared exactly, with case, and every
    // matching entry adds one.
    int Count(TRegList& L, const std::string& Name) {
        int N = 0;
        for (int P = 1; P <= L.Count(); ++P)
            N += L.GoTo(P)->Name == Name;
        return N;
    }

    // Shared by each test body. Commands holds the managed commands, and the two lists hold the
    // entries scanned from the registry and from the startup folders.
    TCommandList Commands;
    TRegList RegList;
    TStartMenuList StartMenuList;

private:
    // Where a tracked value lives (root, path, view, name) and its state before the test.
    struct Saved {
        HKEY Root;
        std::string Path;
        REGSAM View;
        std::string Name;
        RawValue Old;
    };
    // Kept in tracking order; TearDown walks it backwards.
    std::vector<Saved> Raw;
};

// A value only in the 32-bit view is listed once and marked 32-bit. Managing it removes it from
// that view, its origin survives saving the command list, and unmanaging writes it back as REG_SZ
// into that view alone.
TEST_F(StartPlacesTest, Wow32ValueIsListedOnceMarkedAndGoesBackIntoItsOwnView) {
    const std::string Data = "\"C:\\Program Files (x86)\\Tray\\tray32.exe\" -min";
    PutWow32Value("Velm Tray32", Data);
    // Precondition: if the write had reached the native view, the checks below could not tell the
    // two views apart.
    ASSERT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_64KEY, "Velm Tray32").Exists);

    LoadRegList(RegList, Registry);
    // One entry, not one per view.
    ASSERT_EQ(Count(RegList, "Velm Tray32"), 1);
    int P = PositionOf(RegList, "Velm Tray32", HKLM32_ROOT);
    ASSERT_NE(P, 0);
    EXPECT_EQ(RegList.GoTo(P)->Data, Data);
    EXPECT_EQ(RegItemRow(*RegList.GoTo(P), nullptr), "Velm Tray32 (32-bit) (" + Data + ")");
    // Scanning the 32-bit view must not leave the shared Registry object rooted anywhere but the
    // native machine key.
    EXPECT_EQ(Registry.RootKey(), HKEY_LOCAL_MACHINE) << "the native machine key is left open";

    ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {P}));
    ASSERT_EQ(Commands.Count(), 1);
    TCommand* C = Commands.GoTo(1);
    EXPECT_EQ(C->Origin, HKLM32_ROOT);
    // The quoted program path is split off without its quotes, and the rest becomes Params.
    EXPECT_EQ(C->FileName, "C:\\Program Files (x86)\\Tray\\tray32.exe");
    EXPECT_EQ(C->Params, "-min");
    // Managing deletes the value from its own view and creates nothing in the other.
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_32KEY, "Velm Tray32").Exists);
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_64KEY, "Velm Tray32").Exists);

    // The command file keeps the view through a save and a load.
    TCommandList Reloaded;
    // Round trip through bytes; an Origin lost here would send the restore to the wrong key.
    Reloaded.LoadFromBytes(Commands.SaveToBytes());
    ASSERT_EQ(Reloaded.Count(), 1);
    EXPECT_EQ(Reloaded.GoTo(1)->Origin, HKLM32_ROOT);

    UnmanageCommands(Reloaded, RegList, StartMenuList, Registry, Places, ItemsAt(Reloaded, {1}));
    RawValue Back = ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_32KEY, "Velm Tray32");
    ASSERT_TRUE(Back.Exists);
    EXPECT_EQ(Back.Type, static_cast<DWORD>(REG_SZ));
    // Data read raw includes the terminating zero, hence Sz.
    EXPECT_EQ(Back.Data, Sz(Data));
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_64KEY, "Velm Tray32").Exists);
    // Unmanaging also lists the entry again under its 32-bit origin.
    EXPECT_NE(PositionOf(RegList, "Velm Tray32", HKLM32_ROOT), 0);
}

// The same value name in both views is two separate entries; managing the 32-bit one leaves the
// native one untouched.
TEST_F(StartPlacesTest, TwinsInBothViewsAreTwoEntriesAndManagingOneLeavesTheOther) {
    PutWow32Value("Velm Twin View", "\"C:\\x86\\twin.exe\" -32");
    PutRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_64KEY, "Velm Twin View", Sz("\"C:\\x64\\twin.exe\" -64"), REG_SZ);
    // Snapshot of the native twin, compared after the 32-bit one is managed.
    const RawValue Native = ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_64KEY, "Velm Twin View");

    LoadRegList(RegList, Registry);
    int P64 = PositionOf(RegList, "Velm Twin View", HKLM_ROOT),
        P32 = PositionOf(RegList, "Velm Twin View", HKLM32_ROOT);
    ASSERT_TRUE(P64 && P32);
    EXPECT_LT(P64, P32) << "the 32-bit view is listed after the native one";
    EXPECT_EQ(RegList.GoTo(P64)->Data, "\"C:\\x64\\twin.exe\" -64");

    // Only the 32-bit entry is selected, so the command's Params must come from its data ("-32"),
    // not from the native twin's.
    ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {P32}));
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(Commands.GoTo(1)->Params, "-32");
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_32KEY, "Velm Twin View").Exists);
    RawValue After = ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_64KEY, "Velm Twin View");
    EXPECT_TRUE(After.Exists);
    EXPECT_EQ(After.Data, Native.Data);

    // The native twin is still listed, and it is no came-back entry of the 32-bit command.
    ASSERT_NE(PositionOf(RegList, "Velm Twin View", HKLM_ROOT), 0);
    // Same caption but a different origin: the native value must not be matched to the 32-bit
    // command.
    EXPECT_EQ(ManagedCommandOf(Commands, *RegList.GoTo(PositionOf(RegList, "Velm Twin View", HKLM_ROOT))), nullptr);
}

// A Velmora that does not know the 32-bit view meets a command of it: what it does (set the root
// from Origin, open the Run key, write the value) must fail and write nowhere.
TEST_F(StartPlacesTest, OlderVelmoraRefusesToRestoreAWow32Command) {
    // All three Run keys are tracked because the checks below read each of them and Restore may
    // write to one of them.
    TrackRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_32KEY, "Velm Old Reader");
    TrackRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_64KEY, "Velm Old Reader");
    TrackRaw(HKEY_CURRENT_USER, kRun, 0, "Velm Old Reader");
    TCommand C;
    C.Kind = ckProgram;
    C.Origin = HKLM32_ROOT;
    C.Caption = "Velm Old Reader";
    C.FileName = "C:\\x86\\old.exe";

    // The restore of the previous release: OpenRunKey(RootKeyOf(Origin)), then WriteString.
    EXPECT_EQ(RootKeyOf(C.Origin), nullptr);
    EXPECT_FALSE(OpenRunKey(Registry, RootKeyOf(C.Origin)));
    EXPECT_THROW(Registry.WriteString(C.Caption, "\"C:\\x86\\old.exe\" "), ERegistryException);
    // The oldest rule takes Origin as the root key's handle itself.
    HKEY Key = nullptr;
    // Converts Origin to a handle the same way windows.h builds its predefined root keys: through
    // LONG, so it is sign-extended to pointer width. Opening kRun under it must fail.
    HKEY AsHandle = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(C.Origin)));
    LONG R = RegCreateKeyExA(AsHandle, kRun, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, nullptr);
    EXPECT_NE(R, ERROR_SUCCESS);
    // Closed only in the unexpected success case, so the handle does not leak.
    if (R == ERROR_SUCCESS)
        RegCloseKey(Key);

    const std::pair<HKEY, REGSAM> RunKeys[] = {
        {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}, {HKEY_CURRENT_USER, 0}};
    // Neither refused path may have left the value in any of the three Run keys.
    for (auto [Root, View] : RunKeys)
        EXPECT_FALSE(ReadRaw(Root, kRun, View, "Velm Old Reader").Exists);

    // This release puts it into the 32-bit view only; an Origin it does not know is refused.
    Restore(C, Registry, Places);
    EXPECT_TRUE(ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_32KEY, "Velm Old Reader").Exists);
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_64KEY, "Velm Old Reader").Exists);
    TCommand Unknown = C;
    // kWow32Bit on the user root is an origin this release refuses: Restore throws and the user's
    // Run key stays untouched.
    Unknown.Origin = HKCU_ROOT | kWow32Bit;
    EXPECT_THROW(Restore(Unknown, Registry, Places), ERegistryException);
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kRun, 0, "Velm Old Reader").Exists);
}

// For each case, a Run value and a StartupApproved record are written. Then the entry's disabled
// mark, its row text and the managed command's Enabled must follow the record's state, and the
// record must keep its exact bytes through both managing and unmanaging.
TEST_F(StartPlacesTest, TaskManagersStateGivesEnabledAndIsLeftByteForByte) {
    struct Case {
        HKEY Root;
        uint32_t Origin;
        const char* ApprovedKey;
        unsigned char State;
        bool Disabled;
    } Cases[] = {
        {HKEY_CURRENT_USER, HKCU_ROOT, "Run", 3, true},      {HKEY_CURRENT_USER, HKCU_ROOT, "Run", 2, false},
        {HKEY_LOCAL_MACHINE, HKLM_ROOT, "Run", 7, true},     {HKEY_LOCAL_MACHINE, HKLM_ROOT, "Run", 6, false},
        {HKEY_LOCAL_MACHINE, HKLM32_ROOT, "Run32", 3, true},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(std::string(K.ApprovedKey) + " state " + std::to_string(K.State) + " origin " +
                     std::to_string(K.Origin));
        const std::string Name = "Velm Approved";
        const std::string Data = "\"C:\\Tools\\approved.exe\" -x";
        // The same Name is reused in each case; each write is tracked again, and TearDown's
        // reverse order still restores the original.
        if (K.Origin == HKLM32_ROOT)
            PutWow32Value(Name, Data);
        else
            PutRaw(K.Root, kRun, KEY_WOW64_64KEY, Name, Sz(Data), REG_SZ);
        const std::string ApprovedPath = std::string(kApproved) + K.ApprovedKey;
        PutRaw(K.Root, ApprovedPath, KEY_WOW64_64KEY, Name, Approved(K.State), REG_BINARY);

        LoadRegList(RegList, Registry);
        int P = PositionOf(RegList, Name, K.Origin);
        ASSERT_NE(P, 0);
        EXPECT_EQ((RegList.GoTo(P)->Marks & emDisabledInWindows) != 0, K.Disabled);
        EXPECT_EQ(RegItemRow(*RegList.GoTo(P), nullptr).find("[disabled in Windows]") != std::string::npos, K.Disabled);

        // Commands would otherwise carry the previous case's command, and ItemsAt(Commands, {1})
        // below would pick the wrong one.
        Commands.Clear();
        ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {P}));
        ASSERT_EQ(Commands.Count(), 1);
        // A disabled record gives Enabled 0; an enabled one gives 1.
        EXPECT_EQ(Commands.GoTo(1)->Enabled, K.Disabled ? 0 : 1);
        RawValue Kept = ReadRaw(K.Root, ApprovedPath, KEY_WOW64_64KEY, Name);
        EXPECT_EQ(Kept.Data, Approved(K.State)) << "managing leaves Task Manager's value";

        UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1}));
        EXPECT_EQ(Commands.Count(), 0);
        Kept = ReadRaw(K.Root, ApprovedPath, KEY_WOW64_64KEY, Name);
        EXPECT_EQ(Kept.Type, static_cast<DWORD>(REG_BINARY));
        EXPECT_EQ(Kept.Data, Approved(K.State)) << "unmanaging leaves Task Manager's value";
    }
}

// A StartupFolder record under the user's key marks only the file in startup folder 1. The
// same-named file in folder 0 stays unmarked, and the disabled state becomes Enabled 0 when the
// entry is managed.
TEST_F(StartPlacesTest, TaskManagersStateOfAStartupFile) {
    // Folders 0 and 1 are both used below.
    ASSERT_GE(Places.StartupFolders.size(), 2u);
    const std::string ApprovedPath = std::string(kApproved) + "StartupFolder";
    PutStartupFile(1, "Velm Off.lnk");
    PutStartupFile(1, "Velm On.lnk");
    PutStartupFile(0, "Velm Off.lnk");  // the same name in the all-users folder: another record
    PutRaw(HKEY_CURRENT_USER, ApprovedPath, KEY_WOW64_64KEY, "Velm Off.lnk", Approved(3), REG_BINARY);
    PutRaw(HKEY_CURRENT_USER, ApprovedPath, KEY_WOW64_64KEY, "Velm On.lnk", Approved(2), REG_BINARY);

    LoadStartMenuList(StartMenuList, Places);
    int Off = PositionOf(StartMenuList, "Velm Off.lnk", 1), On = PositionOf(StartMenuList, "Velm On.lnk", 1),
        OffCommon = PositionOf(StartMenuList, "Velm Off.lnk", 0);
    ASSERT_TRUE(Off && On && OffCommon);
    // Exactly the disabled mark and no other.
    EXPECT_EQ(StartMenuList.GoTo(Off)->Marks, emDisabledInWindows);
    EXPECT_EQ(StartMenuList.GoTo(On)->Marks, 0u);
    EXPECT_EQ(StartMenuList.GoTo(OffCommon)->Marks, 0u);
    EXPECT_EQ(StartMenuItemRow(*StartMenuList.GoTo(Off), nullptr), "Velm Off.lnk [disabled in Windows]");

    ManageStartMenuItems(Commands, StartMenuList, Places, ItemsAt(StartMenuList, {Off}));
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(Commands.GoTo(1)->Enabled, 0);
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1}));
    // Unmanaging the file leaves Task Manager's record byte for byte.
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, ApprovedPath, KEY_WOW64_64KEY, "Velm Off.lnk").Data, Approved(3));
}

// When a managed Run value is written again, the next manage folds it into the existing command.
// The new path and parameters replace the old ones, while its caption, Value, Enabled and Origin
// stay.
TEST_F(StartPlacesTest, ARunValueWrittenAgainIsFoldedIntoItsCommand) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Back", "\"C:\\Tools\\back.exe\" -v1");
    LoadRegList(RegList, Registry);
    int P = PositionOf(RegList, "Velm Back", HKCU_ROOT);
    ASSERT_NE(P, 0);
    // Internal commands on both sides put the managed command at position 2, so the fold must find
    // it by match, not as the last or only command.
    Commands.NewCommand(ckInternal);
    ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {P}));
    Commands.NewCommand(ckInternal);
    ASSERT_EQ(Commands.Count(), 3);
    TCommand* Managed = Commands.GoTo(2);
    // Settings that the fold must keep.
    Managed->Value = 128;  // High
    Managed->Enabled = 0;

    // The program writes its value again at its next start, with a new path and parameters (and
    // its name in other letters: Windows compares value names without case).
    ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, "velm back", "\"C:\\Tools\\v2\\back.exe\" -v2", REG_SZ));
    LoadRegList(RegList, Registry);
    P = PositionOf(RegList, "velm back", HKCU_ROOT);
    ASSERT_NE(P, 0);
    // The case-different name still resolves to the same command object.
    EXPECT_EQ(ManagedCommandOf(Commands, *RegList.GoTo(P)), Managed);
    EXPECT_NE(RegItemRow(*RegList.GoTo(P), Managed).find("[back in Windows: managed as Velm Back]"), std::string::npos);

    // The new program is in the saved list before the value goes.
    int Persisted = 0;
    // Called when the list is saved. It checks that the updated program is already in the list
    // while the Run value still exists, so the value is deleted only after a successful save.
    Commands.Persist = [&](TCommandList& L) {
        ++Persisted;
        EXPECT_EQ(L.Count(), 3);
        EXPECT_EQ(L.GoTo(2)->FileName, "C:\\Tools\\v2\\back.exe");
        std::string D;
        EXPECT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Back", D));
    };
    ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {P}));
    EXPECT_EQ(Persisted, 1);
    // Folding adds no command: the count stays 3 and position 2 is the same object.
    ASSERT_EQ(Commands.Count(), 3) << "no second command";
    TCommand* C = Commands.GoTo(2);
    EXPECT_EQ(C, Managed);
    // The caption keeps the original spelling, not the new lower-case value name.
    EXPECT_EQ(C->Caption, "Velm Back");
    EXPECT_EQ(C->FileName, "C:\\Tools\\v2\\back.exe");
    EXPECT_EQ(C->Params, "-v2");
    EXPECT_EQ(C->Value, 128);
    EXPECT_EQ(C->Enabled, 0);
    EXPECT_EQ(C->Origin, HKCU_ROOT);
    std::string D;
    EXPECT_FALSE(ReadRunValue(HKEY_CURRENT_USER, "Velm Back", D));
    EXPECT_EQ(PositionOf(RegList, "velm back", HKCU_ROOT), 0);
}

// If saving throws during a fold, the exception reaches the caller, the command gets its old
// FileName and Params back, and both the Run value and its list entry stay.
TEST_F(StartPlacesTest, AFailedFoldGivesTheCommandItsOldProgramBack) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Back Fail", "\"C:\\Tools\\v2\\back.exe\" -v2");
    TCommand* Managed = Commands.NewCommand(ckProgram);
    Managed->Origin = HKCU_ROOT;
    Managed->Caption = "Velm Back Fail";
    Managed->FileName = "C:\\Tools\\back.exe";
    Managed->Params = "-v1";
    // The list entry is added by hand rather than scanned, so position 1 is this entry.
    RegList.AddItem("Velm Back Fail", "\"C:\\Tools\\v2\\back.exe\" -v2", HKCU_ROOT);
    Commands.Persist = [](TCommandList&) { throw std::runtime_error("disk full"); };
    EXPECT_THROW(ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {1})), std::runtime_error);
    EXPECT_EQ(Managed->FileName, "C:\\Tools\\back.exe");
    EXPECT_EQ(Managed->Params, "-v1");
    std::string D;
    EXPECT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Back Fail", D)) << "the value stays where Windows finds it";
    EXPECT_EQ(RegList.Count(), 1);
}

// A managed startup file that is written again at its place is matched to its command. Managing it
// once more moves the new copy into storage, replacing the stored one, and keeps the command and
// its Value.
TEST_F(StartPlacesTest, AStartupFileWrittenAgainReplacesTheStoredOne) {
    ASSERT_GE(Places.StartupFolders.size(), 2u);
    const std::string Path = PutStartupFile(1, "Velm Back.lnk", "first copy");
    LoadStartMenuList(StartMenuList, Places);
    int P = PositionOf(StartMenuList, "Velm Back.lnk", 1);
    ASSERT_NE(P, 0);
    ManageStartMenuItems(Commands, StartMenuList, Places, ItemsAt(StartMenuList, {P}));
    Commands.GoTo(1)->Value = 16384;
    // Overwrites the file at its startup-folder path, as its program would.
    ASSERT_TRUE(WriteFileBytes(Path, "second copy"));

    LoadStartMenuList(StartMenuList, Places);
    P = PositionOf(StartMenuList, "Velm Back.lnk", 1);
    ASSERT_NE(P, 0);
    EXPECT_EQ(ManagedCommandOf(Commands, *StartMenuList.GoTo(P)), Commands.GoTo(1));
    ManageStartMenuItems(Commands, StartMenuList, Places, ItemsAt(StartMenuList, {P}));
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(Commands.GoTo(1)->Value, 16384);
    // After the second manage the file is gone from the folder and its new bytes are in storage.
    EXPECT_FALSE(FileExists(Path));
    std::string Stored;
    ASSERT_TRUE(ReadFileBytes(Places.StoredFilePath(1, "Velm Back.lnk"), Stored));
    EXPECT_EQ(Stored, "second copy");
}

// Unmanaging a command whose Run value is back asks the callback once, for that command only.
// Either answer removes the internal command. True drops the program command as well, false keeps
// it. The value in the registry keeps its new data in both cases.
TEST_F(StartPlacesTest, UnmanagingACameBackEntryNeverWritesOverIt) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Back Un", "\"C:\\Tools\\v2\\back.exe\" -v2");
    // Run twice, with the same registry value present both times, since neither answer writes over
    // it.
    for (bool Drop : {false, true}) {
        SCOPED_TRACE(Drop ? "dropped" : "kept");
        Commands.Clear();
        Commands.NewCommand(ckInternal);
        TCommand* Managed = Commands.NewCommand(ckProgram);
        Managed->Origin = HKCU_ROOT;
        Managed->Caption = "Velm Back Un";
        Managed->FileName = "C:\\Tools\\back.exe";
        Managed->Params = "-v1";
        std::vector<std::string> Asked;
        // Both commands are selected, but only the program command whose value is back reaches the
        // callback.
        UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1, 2}),
                         [&](const TCommand& C) {
                             Asked.push_back(C.Caption);
                             return Drop;
                         });
        EXPECT_EQ(Asked, std::vector<std::string>{"Velm Back Un"});
        ASSERT_EQ(Commands.Count(), Drop ? 0 : 1);
        if (!Drop) {
            EXPECT_EQ(Commands.GoTo(1), Managed);
        }
        std::string D;
        ASSERT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Back Un", D));
        EXPECT_EQ(D, "\"C:\\Tools\\v2\\back.exe\" -v2");
        // RegList is never scanned here, so any entry would have been added by the unmanage
        // itself.
        EXPECT_EQ(PositionOf(RegList, "Velm Back Un", HKCU_ROOT), 0) << "nothing listed twice";
    }
}

// StartedByWindows holds only when a Run value exists under the command's own root and view, its
// program matches the command's FileName ignoring case (parameters may differ), the command is
// enabled, and no Task Manager record marks it disabled.
TEST_F(StartPlacesTest, LogonRunLeavesToWindowsOnlyTheSameProgramBackAndNotDisabled) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Same", "\"C:\\Tools\\same.exe\" --other-params");
    PutRunValue(HKEY_CURRENT_USER, "Velm Other", "\"C:\\Tools\\v2\\other.exe\"");
    PutRunValue(HKEY_CURRENT_USER, "Velm Off", "\"C:\\Tools\\off.exe\"");
    // State 3 makes this entry disabled in Task Manager.
    PutRaw(HKEY_CURRENT_USER, std::string(kApproved) + "Run", KEY_WOW64_64KEY, "Velm Off", Approved(3), REG_BINARY);
    PutWow32Value("Velm Same32", "\"C:\\x86\\same32.exe\"");

    struct Case {
        const char* Caption;
        uint32_t Origin;
        const char* FileName;
        uint8_t Enabled;
        bool ByWindows;
    } Cases[] = {
        {"Velm Same", HKCU_ROOT, "c:\\tools\\SAME.exe", 1, true},
        {"Velm Same", HKCU_ROOT, "C:\\Tools\\same.exe", 0, false},  // disabled: not run anyway
        {"Velm Same", HKLM_ROOT, "C:\\Tools\\same.exe", 1, false},  // another root
        {"Velm Other", HKCU_ROOT, "C:\\Tools\\other.exe", 1, false},
        {"Velm Off", HKCU_ROOT, "C:\\Tools\\off.exe", 1, false},  // Task Manager keeps it from starting
        {"Velm Missing", HKCU_ROOT, "C:\\Tools\\missing.exe", 1, false},
        {"Velm Same32", HKLM32_ROOT, "C:\\x86\\same32.exe", 1, true},
        {"Velm Same32", HKLM_ROOT, "C:\\x86\\same32.exe", 1, false},
    };
    for (const Case& K : Cases) {
        TCommand C;
        C.Kind = ckProgram;
        C.Caption = K.Caption;
        C.Origin = K.Origin;
        C.FileName = K.FileName;
        C.Enabled = K.Enabled;
        // Origin is printed in hex to tell the root cases apart in a failure.
        EXPECT_EQ(StartedByWindows(C, Registry), K.ByWindows) << K.Caption << " " << std::hex << K.Origin;
    }
}

}  // namespace
