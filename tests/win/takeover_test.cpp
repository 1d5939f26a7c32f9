// Managing and unmanaging startup entries against the prefix's Run keys and Startup folders:
// what ends up where, in which order the steps reach the disk, and every way it can fail.
#include "win/takeover.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/fileio.h"
#include "support/entriesfixture.h"
#include "support/permissions.h"
#include "win/entryscans.h"
#include "win/trust.h"

using namespace wintest;

namespace {

// Fixture over StartupEntriesTest that holds what each case passes to ManageRegItems,
// ManageStartMenuItems and UnmanageCommands: one command list, the scanned Run-value rows and the
// scanned Startup-file rows. It also counts how often the command list was saved. Registry,
// Places, PutRunValue, Track and PositionOf come from the base fixture.
class TakeOverTest : public StartupEntriesTest {
protected:
    // A scanned list holding just these values (written to the registry under HKEY_CURRENT_USER).
    void PutValues(TRegList& L, const std::vector<std::pair<std::string, std::string>>& Values) {
        // Each pair is written to the HKCU Run key first and then appended as a row with the HKCU
        // root. So 1-based row N, as ItemsAt and GoTo count, is the Nth pair in the vector.
        for (const auto& [Name, Data] : Values) {
            PutRunValue(HKEY_CURRENT_USER, Name, Data);
            L.AddItem(Name, Data, HKCU_ROOT);
        }
    }
    // Looks the name up under HKCU's Run key and returns whether it exists. It fills Data and Type
    // only when the caller passes them, so an existence check needs no arguments beyond the name.
    bool RunValue(const std::string& Name, std::string* Data = nullptr, DWORD* Type = nullptr) {
        std::string D;
        // Type is passed through as given, so a null Type leaves the type unread.
        bool Found = ReadRunValue(HKEY_CURRENT_USER, Name, D, Type);
        // The data is copied out whether or not the value was found; callers assert the return
        // before using it.
        if (Data)
            *Data = D;
        return Found;
    }
    // Counts the calls of the persistence hook and runs a check inside each.
    void Watch(std::function<void(TCommandList&)> Check = nullptr) {
        // Replaces the list's Persist hook, dropping any earlier hook and check. Persisted is
        // never reset here, so a case that watches twice must zero it itself. Check runs at the
        // moment of saving, which lets a case see the registry or files between the save and the
        // move.
        Commands.Persist = [this, Check](TCommandList& L) {
            ++Persisted;
            if (Check)
                Check(L);
        };
    }

    TCommandList Commands;
    TRegList RegList;
    TStartMenuList StartMenuList;
    // Number of saves since the last manual reset; cases compare it with one save per entry that
    // changed state.
    int Persisted = 0;
};

// Runs F and returns the message of any std::exception it throws, or "(no error)" when it returns.
// Cases compare the exact text, so any change in a message's wording breaks them.
std::string ErrorOf(const std::function<void()>& F) {
    try {
        F();
    } catch (const std::exception& E) {
        return E.what();
    }
    return "(no error)";
}

TEST_F(TakeOverTest, ManageAndUnmanageARunValue) {
    const std::string Data = "\"C:\\Tools\\upd.exe\" /quiet";
    PutValues(RegList, {{"Updater", Data}});
    // The internal command holds position 1, so the managed value must become command 2, and the
    // save inside Manage sees two commands.
    Commands.NewCommand(ckInternal);  // appended: the new command goes after it

    // The command is in the saved list while the value still exists.
    Watch([&](TCommandList& L) {
        // Inside the save the list already holds both commands while the Run value is still on
        // disk. This pins the order to storing first and deleting second.
        EXPECT_EQ(L.Count(), 2);
        // FileName is the program path without its quotes; "/quiet" goes to Params instead.
        EXPECT_EQ(L.Last()->FileName, "C:\\Tools\\upd.exe");
        EXPECT_TRUE(RunValue("Updater"));
    });
    // Row 1 is the only row, and after the pass it has left both RegList and the registry, with
    // exactly one save.
    ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {1}));
    EXPECT_EQ(Persisted, 1);
    EXPECT_FALSE(RunValue("Updater"));
    EXPECT_EQ(RegList.Count(), 0);
    ASSERT_EQ(Commands.Count(), 2);
    // GoTo is 1-based; position 2 is the command just appended after the internal one.
    TCommand* C = Commands.GoTo(2);
    EXPECT_EQ(C->Kind, ckProgram);
    EXPECT_EQ(C->Origin, HKCU_ROOT);
    EXPECT_EQ(C->Caption, "Updater");
    EXPECT_EQ(C->FileName, "C:\\Tools\\upd.exe");
    EXPECT_EQ(C->Params, "/quiet");
    EXPECT_EQ(C->Value, 32);
    EXPECT_NE(C->Enabled, 0);

    // Back: the value is written before the command leaves the saved list.
    Persisted = 0;
    // During Unmanage the saved list has only the internal command and the Run value already
    // exists again. The value is written before the command is removed from what is stored.
    Watch([&](TCommandList& L) {
        EXPECT_EQ(L.Count(), 1);
        EXPECT_TRUE(RunValue("Updater"));
    });
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {2}));
    EXPECT_EQ(Persisted, 1);
    std::string Back;
    DWORD Type = 0;
    // The restored data is the original string byte for byte, quotes included, and the type is
    // REG_SZ as PutValues wrote it.
    ASSERT_TRUE(RunValue("Updater", &Back, &Type));
    EXPECT_EQ(Back, Data);
    EXPECT_EQ(Type, static_cast<DWORD>(REG_SZ));
    // Unmanage puts a row back into RegList carrying the value's name, data and root. It adds
    // nothing to the Startup-file list.
    ASSERT_EQ(RegList.Count(), 1);
    EXPECT_EQ(RegList.GoTo(1)->Name, "Updater");
    EXPECT_EQ(RegList.GoTo(1)->Data, Data);
    EXPECT_EQ(RegList.GoTo(1)->Root, HKCU_ROOT);
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(Commands.GoTo(1)->Kind, ckInternal);
    EXPECT_EQ(StartMenuList.Count(), 0);
}

// The selection order 5, 2, 3, 6 is not list order, yet the commands come out as B, C, E. The
// own-name row 6 is passed over without an error.
TEST_F(TakeOverTest, RowsAreTakenFromShiftedPositionsAndOwnValueIsPassedOver) {
    PutValues(
        RegList,
        {{"Velm A", "a.exe"}, {"Velm B", "b.exe"}, {"Velm C", "c.exe"}, {"Velm D", "d.exe"}, {"Velm E", "e.exe"}});
    // Velmora's own name under any root stays (kept in memory here: the real value is not touched).
    RegList.AddItem(kOwnValueName, "\"C:\\V\\Velm.exe\" /S", HKCU_ROOT);
    // The own-name row is last, so rows 1 to 5 are the five written values in order.
    ASSERT_EQ(RegList.GoTo(6)->Name, kOwnValueName);
    Watch();

    // ItemsAt resolves the positions before ManageRegItems runs, so removing row 2 does not change
    // which entries positions 3 and 5 stand for. Afterwards RegList holds A, D and the own-name
    // row.
    ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {5, 2, 3, 6}));
    ASSERT_EQ(Commands.Count(), 3);
    EXPECT_EQ(Commands.GoTo(1)->Caption, "Velm B");
    EXPECT_EQ(Commands.GoTo(2)->Caption, "Velm C");
    EXPECT_EQ(Commands.GoTo(3)->Caption, "Velm E");
    // One save per managed entry makes three; the passed-over own value adds none.
    EXPECT_EQ(Persisted, 3);
    ASSERT_EQ(RegList.Count(), 3);
    EXPECT_EQ(RegList.GoTo(1)->Name, "Velm A");
    EXPECT_EQ(RegList.GoTo(2)->Name, "Velm D");
    EXPECT_EQ(RegList.GoTo(3)->Name, kOwnValueName);
    EXPECT_TRUE(RunValue("Velm A"));
    EXPECT_FALSE(RunValue("Velm B"));
    EXPECT_TRUE(RunValue("Velm D"));

    // Unmanage B, a Delay put between B and C (it just goes), and E.
    auto* Delay = new TCommand;
    Delay->Kind = ckInternal;
    Delay->Caption = "Delay";
    // GoTo(2) makes Velm C the current command, so the ipBefore insert puts Delay at position 2,
    // giving B, Delay, C, E.
    Commands.GoTo(2);
    Commands.Insert(Delay, ipBefore);
    ASSERT_EQ(Commands.GoTo(2), Delay);
    // The walk keeps list order and leaves out only Velm C, so Selected is B, Delay, E.
    std::vector<TCommand*> Selected;
    for (TCommand* C : Commands)
        if (C->Caption != "Velm C")
            Selected.push_back(C);
    ASSERT_EQ(Selected.size(), 3u);
    // B and E go back to the registry and to RegList, while the Delay is only dropped. RegList
    // grows from 3 rows to 5, with B back at row 2 between A and D.
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, Selected);
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(Commands.GoTo(1)->Caption, "Velm C");
    EXPECT_EQ(RegList.Count(), 5);
    EXPECT_EQ(RegList.GoTo(2)->Name, "Velm B");
    std::string Data;
    EXPECT_TRUE(RunValue("Velm E", &Data));
    // E's data comes back exactly as it was read, not rebuilt from FileName and Params.
    EXPECT_EQ(Data, "e.exe") << "as it was taken over";
}

TEST_F(TakeOverTest, RunDataIsSplitWhereWindowsWould) {
    // A real file whose unquoted path holds spaces.
    std::string Folder = App / "My App";
    ASSERT_TRUE(CreateDirectoryA(Folder.c_str(), nullptr));
    std::string Exe = Folder + "\\app run.exe";
    ASSERT_TRUE(WriteFileBytes(Exe, "MZ"));
    // The variable points at the real folder, so the last case finds the file only through the
    // reference; it is cleared at the end of the case.
    SetEnvironmentVariableA("VELM_TEST_APP", Folder.c_str());

    // Data is the Run data; FileName and Params are the expected split. Back is what
    // QuotedCommandData builds: the file name in quotes, a space, then the parameters. The space
    // is there even when Params is empty.
    struct Case {
        std::string Data, FileName, Params, Back;
    } Cases[] = {
        {Exe + " -min", Exe, "-min", "\"" + Exe + "\" -min"},
        {Exe, Exe, "", "\"" + Exe + "\" "},
        {"   \"C:\\x y\\x.exe\" -p", "C:\\x y\\x.exe", "-p", "\"C:\\x y\\x.exe\" -p"},
        {"  C:\\x.exe  -p", "C:\\x.exe", "-p", "\"C:\\x.exe\" -p"},
        {"C:\\Missing Folder\\x.exe -p", "C:\\Missing", "Folder\\x.exe -p", "\"C:\\Missing\" Folder\\x.exe -p"},
        {"%VELM_TEST_APP%\\app run.exe /x", "%VELM_TEST_APP%\\app run.exe", "/x",
         "\"%VELM_TEST_APP%\\app run.exe\" /x"},
    };
    // In the unquoted "…\My App\app run.exe -min" the split falls after ".exe" because that prefix
    // names an existing file. "C:\Missing Folder\x.exe -p" names none, so it splits at the first
    // space into "C:\Missing" and "Folder\x.exe -p". Leading blanks and the run of blanks before
    // "-p" are dropped. The %VELM_TEST_APP% case splits like the real path but keeps the reference
    // unexpanded in FileName.
    for (const Case& K : Cases) {
        std::string F, P;
        SplitCommandLine(K.Data, F, P);
        EXPECT_EQ(F, K.FileName) << K.Data;
        EXPECT_EQ(P, K.Params) << K.Data;
        EXPECT_EQ(QuotedCommandData(F, P), K.Back) << K.Data;
    }

    // Through a real manage and unmanage.
    PutValues(RegList, {{"Velm Spaces", Exe + " -min"}});
    // A real manage splits the same way as SplitCommandLine above.
    ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {1}));
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(Commands.GoTo(1)->FileName, Exe);
    EXPECT_EQ(Commands.GoTo(1)->Params, "-min");
    // Unmanage writes back the data that was taken, "…app run.exe -min" unquoted, not the quoted
    // rebuild the table shows for it.
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1}));
    std::string Data;
    ASSERT_TRUE(RunValue("Velm Spaces", &Data));
    EXPECT_EQ(Data, Exe + " -min") << "as it was taken over";
    SetEnvironmentVariableA("VELM_TEST_APP", nullptr);
}

TEST_F(TakeOverTest, ExpandableValueKeepsItsReferencesAndType) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Expand", "%ProgramFiles%\\x.exe -q", REG_EXPAND_SZ);
    PutRunValue(HKEY_CURRENT_USER, "Velm Percent", "C:\\p.exe 50% to 60%", REG_EXPAND_SZ);
    // LoadRegList scans the real registry, so these rows carry what the scan read and not what
    // PutValues appended.
    LoadRegList(RegList, Registry);
    std::vector<TRegStartItem*> Items{ItemOf(RegList, "Velm Expand", HKCU_ROOT),
                                      ItemOf(RegList, "Velm Percent", HKCU_ROOT)};
    ASSERT_NE(Items[0], nullptr);
    ASSERT_NE(Items[1], nullptr);
    // Items are looked up by name and root, so their row numbers do not matter here.
    ManageRegItems(Commands, RegList, Registry, Items);
    ASSERT_EQ(Commands.Count(), 2);
    // FileName keeps %ProgramFiles% as written; managing expands no reference.
    EXPECT_EQ(Commands.GoTo(1)->FileName, "%ProgramFiles%\\x.exe");
    EXPECT_EQ(Commands.GoTo(1)->Params, "-q");

    // With the record of what was taken intact, both values come back with their data and their
    // REG_EXPAND_SZ type, including the one that holds no reference.
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1, 2}));
    std::string Data;
    DWORD Type = 0;
    ASSERT_TRUE(RunValue("Velm Expand", &Data, &Type));
    EXPECT_EQ(Data, "%ProgramFiles%\\x.exe -q");
    EXPECT_EQ(Type, static_cast<DWORD>(REG_EXPAND_SZ));
    // No reference in it, and still back as the expandable value it was.
    ASSERT_TRUE(RunValue("Velm Percent", &Data, &Type));
    EXPECT_EQ(Data, "C:\\p.exe 50% to 60%");
    EXPECT_EQ(Type, static_cast<DWORD>(REG_EXPAND_SZ));

    // Without what it was taken from (a list of an older Velmora), the plain join, expandable
    // where it holds a reference.
    PutRunValue(HKEY_CURRENT_USER, "Velm Expand", "%ProgramFiles%\\x.exe -q", REG_EXPAND_SZ);
    PutRunValue(HKEY_CURRENT_USER, "Velm Percent", "C:\\p.exe 50% to 60%", REG_EXPAND_SZ);
    // The values are written and scanned again, so the second pass manages fresh rows and not the
    // ones restored above.
    LoadRegList(RegList, Registry);
    ManageRegItems(Commands, RegList, Registry,
                   {ItemOf(RegList, "Velm Expand", HKCU_ROOT), ItemOf(RegList, "Velm Percent", HKCU_ROOT)});
    ASSERT_EQ(Commands.Count(), 2);
    // Clearing Taken leaves each command as a list without that record would load. Unmanage must
    // then build the data and choose the type itself.
    for (TCommand* C : Commands)
        C->Taken.reset();
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1, 2}));
    ASSERT_TRUE(RunValue("Velm Expand", &Data, &Type));
    EXPECT_EQ(Data, "%ProgramFiles%\\x.exe -q");
    EXPECT_EQ(Type, static_cast<DWORD>(REG_EXPAND_SZ));
    ASSERT_TRUE(RunValue("Velm Percent", &Data, &Type));
    EXPECT_EQ(Data, "C:\\p.exe 50% to 60%");
    // The built data is FileName and Params joined by one space, without QuotedCommandData's
    // quotes, which here equals the original text. The ProgramFiles value comes back as
    // REG_EXPAND_SZ, but "50% to 60%" comes back as REG_SZ, so its percent signs do not count as a
    // reference.
    EXPECT_EQ(Type, static_cast<DWORD>(REG_SZ));
}

TEST_F(TakeOverTest, ValueThatChangedTypeStopsThePassAndStays) {
    PutValues(RegList, {{"Velm 1", "one.exe"}, {"Velm 2", "two.exe"}, {"Velm 3", "three.exe"}});
    // Velm 2 is rewritten as a four-byte REG_DWORD after its row recorded it as a string.
    PutRunValue(HKEY_CURRENT_USER, "Velm 2", std::string("\x07\0\0\0", 4), REG_DWORD);
    Watch();

    EXPECT_EQ(ErrorOf([&] {
                  // Entries are handled in order and the first failure throws. Velm 1 is already
                  // managed and saved, Velm 2 keeps its DWORD type, and Velm 3 is never reached.
                  ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {1, 2, 3}));
              }),
              "Invalid data type for 'Velm 2'");
    // The first entry keeps its new state, the failing one and those after it are untouched.
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(Commands.GoTo(1)->Caption, "Velm 1");
    EXPECT_EQ(Persisted, 1);
    EXPECT_FALSE(RunValue("Velm 1"));
    DWORD Type = 0;
    EXPECT_TRUE(RunValue("Velm 2", nullptr, &Type));
    EXPECT_EQ(Type, static_cast<DWORD>(REG_DWORD));
    EXPECT_TRUE(RunValue("Velm 3"));
    ASSERT_EQ(RegList.Count(), 2);
    EXPECT_EQ(RegList.GoTo(1)->Name, "Velm 2");
    EXPECT_EQ(RegList.GoTo(2)->Name, "Velm 3");
}

TEST_F(TakeOverTest, ValueGoneSinceTheScanMakesNoCommand) {
    PutValues(RegList, {{"Velm Stays", "stays.exe"}});
    // Velm Gone exists only as a row; no value of that name is written.
    RegList.AddItem("Velm Gone", "\"C:\\gone.exe\"", HKCU_ROOT);
    Track(HKEY_CURRENT_USER, "Velm Gone");
    Watch();
    // Although Velm Stays is row 1, the missing value stops the whole call before anything is
    // managed or saved. This differs from the changed type above, where the entry before the
    // failure was kept.
    EXPECT_EQ(ErrorOf([&] {
                  ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {1, 2}));
              }),
              "Cannot manage 'Velm Gone': the Run value is no longer there");
    EXPECT_EQ(Commands.Count(), 0) << "never an empty command";
    EXPECT_EQ(Persisted, 0);
    EXPECT_FALSE(RunValue("Velm Gone"));
    EXPECT_TRUE(RunValue("Velm Stays")) << "the pass stops at the missing value";
    EXPECT_EQ(RegList.Count(), 2);
}

TEST_F(TakeOverTest, AValueThatNamesNoProgramMakesNoCommand) {
    struct Case {
        const char* Data;
        DWORD Type;
    };
    // Four entries that name no program: empty data, blanks only, empty expandable data and empty
    // binary data.
    for (const Case& c : {Case{"", REG_SZ}, Case{"   ", REG_SZ}, Case{"", REG_EXPAND_SZ}, Case{"", REG_BINARY}}) {
        SCOPED_TRACE("data '" + std::string(c.Data) + "', type " + std::to_string(c.Type));
        // The list is fresh for each entry. Commands is shared across them but never gains a
        // command, so the zero count holds every time.
        TRegList List;
        PutRunValue(HKEY_CURRENT_USER, "Velm Nothing", c.Data, c.Type);
        List.AddItem("Velm Nothing", c.Data, HKCU_ROOT);
        // Each entry throws the same message and leaves the value's data, its type and its row as
        // they were.
        EXPECT_EQ(ErrorOf([&] { ManageRegItems(Commands, List, Registry, ItemsAt(List, {1})); }),
                  "Cannot manage 'Velm Nothing': the Run value names no program");
        EXPECT_EQ(Commands.Count(), 0) << "never an empty command";
        std::string Data;
        DWORD Type = 0;
        EXPECT_TRUE(RunValue("Velm Nothing", &Data, &Type)) << "the value stays as it was";
        EXPECT_EQ(Data, c.Data);
        EXPECT_EQ(Type, c.Type);
        EXPECT_EQ(List.Count(), 1);
    }
}

TEST_F(TakeOverTest, FailedSaveLeavesTheValueAndNoCommand) {
    PutValues(RegList, {{"Velm Kept", "kept.exe"}});
    // The save hook throws, so the pass fails at its first save.
    Commands.Persist = [](TCommandList&) { throw EFileError("Cannot write comms.dat: disk full"); };
    // The save error comes through unchanged. The command added for the save is gone again, and
    // the value is not deleted because the deletion only follows a save.
    EXPECT_EQ(ErrorOf([&] { ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {1})); }),
              "Cannot write comms.dat: disk full");
    EXPECT_EQ(Commands.Count(), 0);
    EXPECT_TRUE(RunValue("Velm Kept"));
    EXPECT_EQ(RegList.Count(), 1);
}

TEST_F(TakeOverTest, RestoreThatCannotWriteKeepsTheCommand) {
    // The list starts empty, so Fine is command 1 and Stray command 2.
    TCommand* Fine = Commands.NewCommand(ckProgram);  // appended
    // Fine has a real root and is restored first. Stray's origin maps to no root key, so writing
    // its value fails.
    Fine->Origin = HKCU_ROOT;
    Fine->Caption = "Velm Fine";
    Fine->FileName = "C:\\fine.exe";
    Track(HKEY_CURRENT_USER, "Velm Fine");
    TCommand* Stray = Commands.NewCommand(ckProgram);
    Stray->Origin = 5;  // no root key: from a damaged or foreign list
    Stray->Caption = "Velm Stray";
    Stray->FileName = "C:\\stray.exe";
    Watch();

    EXPECT_EQ(ErrorOf([&] {
                  UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1, 2}));
              }),
              "Failed to set data for 'Velm Stray'");
    // Fine's value exists again and its removal was saved once. Stray is left as the only command,
    // and RegList gained one row for Fine alone.
    EXPECT_TRUE(RunValue("Velm Fine"));
    EXPECT_EQ(Persisted, 1);
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(Commands.GoTo(1), Stray);
    ASSERT_EQ(RegList.Count(), 1);
    EXPECT_EQ(RegList.GoTo(1)->Name, "Velm Fine");
}

TEST_F(TakeOverTest, RestoreNeverWritesOverAValueOfTheSameName) {
    struct Case {
        const char* What;
        const char* Present;
        bool Stays;  // the command stays and the error names the value
    };
    const Case Cases[] = {
        {"the program wrote other data", "\"C:\\new\\upd.exe\" /silent", true},
        {"the same data is back already", "\"C:\\upd.exe\" /quiet", false},
    };
    // Some value already sits under the command's name. Other data leaves both the value and the
    // command in place and reports an error naming the value and "other data". Data that is
    // exactly the command's quoted file name followed by its parameters counts as the entry
    // already back: the command is dropped and nothing is written.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        // Fresh lists per entry, so no command or row carries over between them.
        TCommandList List;
        TRegList Rows;
        TCommand* Managed = List.NewCommand(ckProgram);
        Managed->Origin = HKCU_ROOT;
        Managed->Caption = "Velm Back";
        Managed->FileName = "C:\\upd.exe";
        Managed->Params = "/quiet";
        PutRunValue(HKEY_CURRENT_USER, "Velm Back", C.Present);
        const std::string Error =
            ErrorOf([&] { UnmanageCommands(List, Rows, StartMenuList, Registry, Places, ItemsAt(List, {1})); });
        std::string Data;
        ASSERT_TRUE(RunValue("Velm Back", &Data));
        EXPECT_EQ(Data, C.Present);
        if (C.Stays) {
            EXPECT_NE(Error.find("Velm Back"), std::string::npos) << Error;
            EXPECT_NE(Error.find("other data"), std::string::npos) << Error;
            EXPECT_EQ(List.Count(), 1);
        } else {
            EXPECT_EQ(Error, "(no error)");
            EXPECT_EQ(List.Count(), 0);
        }
    }
}

// A value back with the very data the command holds is the entry itself: Unmanage writes nothing,
// drops the command, and the list keeps showing that value once.
TEST_F(TakeOverTest, UnmanagingAnEntryThatIsBackAsItWasListsItOnce) {
    const std::string Data = "\"C:\\upd.exe\" /quiet";
    PutRunValue(HKEY_CURRENT_USER, "Velm Once", Data);
    LoadRegList(RegList, Registry);
    const int Before = RegList.Count();
    ASSERT_NE(PositionOf(RegList, "Velm Once", HKCU_ROOT), 0);
    TCommand* Managed = Commands.NewCommand(ckProgram);
    Managed->Origin = HKCU_ROOT;
    Managed->Caption = "velm once";  // Windows' names know no case
    Managed->FileName = "C:\\upd.exe";
    Managed->Params = "/quiet";
    // The caption differs from the value's name only in case, and the match ignores case. The
    // scanned row is recognised as this entry rather than listed a second time, so RegList.Count()
    // stays at Before.
    Track(HKEY_CURRENT_USER, "velm once");
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1}));
    EXPECT_EQ(Commands.Count(), 0);
    EXPECT_EQ(RegList.Count(), Before);
    std::string Present;
    ASSERT_TRUE(RunValue("Velm Once", &Present));
    EXPECT_EQ(Present, Data);
}

// "Add program" makes a registry command for the machine's Run key whose caption the user types:
// it may name a value another program has there. Unmanaging it never writes over that value.
TEST_F(TakeOverTest, AnAddedProgramNeverWritesOverTheMachinesValueItsCaptionNames) {
    struct Case {
        const char* What;
        const char* Present;
        bool Stays;
    };
    const Case Cases[] = {
        {"another program's value", "\"C:\\Vendor\\agent.exe\" -tray", true},
        {"the very value the command writes", "\"C:\\Added\\mine.exe\" -quiet", false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        PutRunValue(HKEY_LOCAL_MACHINE, "Velm Added", C.Present);
        TCommandList List;
        TRegList Rows;
        TCommand* Added = List.NewCommand(ckProgram);
        // A new command on an empty list defaults to the HKLM origin; the assert pins this because
        // the case depends on it.
        ASSERT_EQ(Added->Origin, HKLM_ROOT);
        Added->Caption = "Velm Added";
        Added->FileName = "C:\\Added\\mine.exe";
        Added->Params = "-quiet";
        // Unmanage compares the value under HKLM with what the command would write, just as for
        // HKCU above.
        const std::string Error =
            ErrorOf([&] { UnmanageCommands(List, Rows, StartMenuList, Registry, Places, ItemsAt(List, {1})); });
        std::string Data;
        ASSERT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, "Velm Added", Data));
        EXPECT_EQ(Data, C.Present);
        // HKCU gains no value of that name in either entry.
        EXPECT_FALSE(RunValue("Velm Added")) << "nothing written under the other root";
        if (C.Stays) {
            EXPECT_NE(Error.find("'Velm Added'"), std::string::npos) << Error;
            ASSERT_EQ(List.Count(), 1);
            EXPECT_EQ(List.GoTo(1), Added);
            EXPECT_EQ(Added->FileName, "C:\\Added\\mine.exe");
        } else {
            EXPECT_EQ(Error, "(no error)");
            EXPECT_EQ(List.Count(), 0);
        }
    }
}

// Cyrillic has no place in Wine's ANSI code page here (1252).
const std::wstring kDmitry = L"\x0414\x043c\x0438\x0442\x0440\x0438\x0439";  // "Дмитрий"

// What the ANSI code page cannot hold is never managed: nothing of it is moved, deleted or stored,
// it stays listed, and the pass names it as it is; the plain entries selected with it are managed.
TEST_F(TakeOverTest, ManageNeverTakesWhatTheAnsiCodePageCannotHold) {
    const std::wstring Name = L"Velm " + kDmitry, Data = L"\"C:\\Users\\" + kDmitry + L"\\tray.exe\" -m";
    PutRunValueW(HKEY_CURRENT_USER, Name, Data);
    PutRunValueW(HKEY_CURRENT_USER, L"Velm Path Only", L"C:\\" + kDmitry + L"\\a.exe");
    PutRunValue(HKEY_CURRENT_USER, "Velm Plain", "\"C:\\plain.exe\"");
    LoadRegList(RegList, Registry);
    // Names are scanned through the ANSI code page, so the listed name holds "?" where the
    // Cyrillic letters were.
    const int Marked = PositionOf(RegList, "Velm ???????", HKCU_ROOT);
    const int PathOnly = PositionOf(RegList, "Velm Path Only", HKCU_ROOT);
    const int Plain = PositionOf(RegList, "Velm Plain", HKCU_ROOT);
    ASSERT_TRUE(Marked && PathOnly && Plain);
    const int Before = RegList.Count();
    Watch();
    std::vector<std::wstring> Refused;
    // Refused receives one wide string per entry passed over, its real name followed by its real
    // data in parentheses. Velm Path Only is refused too, though its name is plain, because its
    // data holds Cyrillic. Refusing throws nothing, and only Velm Plain becomes a command, saved
    // once.
    ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {Marked, PathOnly, Plain}), &Refused);
    EXPECT_EQ(Refused,
              (std::vector<std::wstring>{Name + L" (" + Data + L")", L"Velm Path Only (C:\\" + kDmitry + L"\\a.exe)"}));
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(Commands.GoTo(1)->Caption, "Velm Plain");
    EXPECT_EQ(Persisted, 1) << "only the plain entry was stored";
    std::wstring Left;
    ASSERT_TRUE(RunValueW(HKEY_CURRENT_USER, Name, &Left));
    EXPECT_EQ(Left, Data);
    ASSERT_TRUE(RunValueW(HKEY_CURRENT_USER, L"Velm Path Only", &Left));
    EXPECT_EQ(Left, L"C:\\" + kDmitry + L"\\a.exe");
    // Nothing was written under the "?" name either.
    EXPECT_FALSE(RunValue("Velm ???????")) << "no value of the mangled name was made";
    // Only Velm Plain's row leaves RegList; the "?" row stays listed.
    EXPECT_EQ(RegList.Count(), Before - 1);
    EXPECT_NE(PositionOf(RegList, "Velm ???????", HKCU_ROOT), 0);

    // Startup files follow the same rule. The Cyrillic shortcut is refused under its wide file
    // name and stays in the Startup folder and in StartMenuList. No copy of it exists in storage
    // under its real name or its "?" name. Velm Plain.lnk becomes command 2, after the registry
    // one.
    const std::wstring File = L"Velm " + kDmitry + L".lnk";
    const std::wstring Path = PutStartupFileW(1, File);
    PutStartupFile(1, "Velm Plain.lnk");
    LoadStartMenuList(StartMenuList, Places);
    const int MarkedFile = PositionOf(StartMenuList, "Velm ???????.lnk", 1);
    const int PlainFile = PositionOf(StartMenuList, "Velm Plain.lnk", 1);
    ASSERT_TRUE(MarkedFile && PlainFile);
    Refused.clear();
    ManageStartMenuItems(Commands, StartMenuList, Places, ItemsAt(StartMenuList, {MarkedFile, PlainFile}), &Refused);
    EXPECT_EQ(Refused, std::vector<std::wstring>{File});
    ASSERT_EQ(Commands.Count(), 2);
    EXPECT_EQ(Commands.GoTo(2)->Caption, "Velm Plain.lnk");
    EXPECT_NE(GetFileAttributesW(Path.c_str()), INVALID_FILE_ATTRIBUTES) << "left in the Startup folder";
    EXPECT_EQ(GetFileAttributesW((WideOf(Places.StorageFolder(1)) + File).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(FileExists(Places.StoredFilePath(1, "Velm ???????.lnk")));
    EXPECT_NE(PositionOf(StartMenuList, "Velm ???????.lnk", 1), 0);
}

// A value whose data changed since the scan into something the ANSI code page cannot hold makes
// no command and stays: an ANSI read would have stored "?" for it and deleted the value.
TEST_F(TakeOverTest, AValueThatNoLongerFitsTheAnsiCodePageMakesNoCommand) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Changed", "\"C:\\plain.exe\"");
    LoadRegList(RegList, Registry);
    const int P = PositionOf(RegList, "Velm Changed", HKCU_ROOT);
    ASSERT_NE(P, 0);
    const std::wstring Now = L"\"C:\\Users\\" + kDmitry + L"\\plain.exe\"";
    // The data is rewritten as wide Cyrillic text after the scan, while the row still holds the
    // plain text.
    PutRunValueW(HKEY_CURRENT_USER, L"Velm Changed", Now);
    Watch();
    // This call throws, and its message names both the value and the ANSI code page. No command is
    // made, nothing is saved, and the value and its row stay.
    const std::string Error = ErrorOf([&] { ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {P})); });
    EXPECT_NE(Error.find("'Velm Changed'"), std::string::npos) << Error;
    EXPECT_NE(Error.find("ANSI code page"), std::string::npos) << Error;
    EXPECT_EQ(Commands.Count(), 0);
    EXPECT_EQ(Persisted, 0);
    std::wstring Left;
    ASSERT_TRUE(RunValueW(HKEY_CURRENT_USER, L"Velm Changed", &Left));
    EXPECT_EQ(Left, Now);
    EXPECT_NE(PositionOf(RegList, "Velm Changed", HKCU_ROOT), 0);
}

TEST_F(TakeOverTest, ManageAndUnmanageAStartupFile) {
    // At least two Startup folders are needed, because index 1 is the folder used throughout.
    ASSERT_GE(Places.StartupFolders.size(), 2u);
    std::string InStartup = PutStartupFile(1, "Notes.lnk", "shortcut bytes");
    std::string Stored = Places.StoredFilePath(1, "Notes.lnk");
    LoadStartMenuList(StartMenuList, Places);
    TStartMenuItem* Item = ItemOf(StartMenuList, "Notes.lnk", 1);
    ASSERT_NE(Item, nullptr);
    // Row is 0-based, so Row + 1 is the file's 1-based position in the list, checked again after
    // the file returns.
    const int Row = PositionOf(StartMenuList, "Notes.lnk", 1) - 1;
    int Before = StartMenuList.Count();

    // The save during Manage happens while the file is still in the Startup folder.
    Watch([&](TCommandList& L) {
        EXPECT_EQ(L.Count(), 1);
        EXPECT_TRUE(FileExists(InStartup)) << "saved before the file moves";
    });
    // The file moves into storage with its bytes unchanged and its row leaves StartMenuList. The
    // command holds the folder index as Origin and the bare file name as both Caption and
    // FileName.
    ManageStartMenuItems(Commands, StartMenuList, Places, {Item});
    EXPECT_EQ(Persisted, 1);
    EXPECT_FALSE(FileExists(InStartup));
    std::string Bytes;
    ASSERT_TRUE(ReadFileBytes(Stored, Bytes));
    EXPECT_EQ(Bytes, "shortcut bytes");
    EXPECT_EQ(StartMenuList.Count(), Before - 1);
    ASSERT_EQ(Commands.Count(), 1);
    TCommand* C = Commands.GoTo(1);
    EXPECT_EQ(C->Kind, ckStartMenu);
    EXPECT_EQ(C->Origin, 1u);
    EXPECT_EQ(C->Caption, "Notes.lnk");
    EXPECT_EQ(C->FileName, "Notes.lnk");
    EXPECT_EQ(C->Params, "");
    EXPECT_EQ(C->Value, 32);
    EXPECT_NE(C->Enabled, 0);

    Persisted = 0;
    // By the save during Unmanage the file is already back, and the saved list is empty.
    Watch([&](TCommandList& L) {
        EXPECT_EQ(L.Count(), 0);
        EXPECT_TRUE(FileExists(InStartup)) << "the file is back before the command leaves the saved list";
    });
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1}));
    EXPECT_EQ(Persisted, 1);
    EXPECT_TRUE(FileExists(InStartup));
    EXPECT_FALSE(FileExists(Stored));
    EXPECT_EQ(Commands.Count(), 0);
    EXPECT_EQ(StartMenuList.Count(), Before);
    // The row returns at the position it held when scanned.
    EXPECT_EQ(StartMenuList.GoTo(Row + 1)->Name, "Notes.lnk");
    EXPECT_EQ(RegList.Count(), 0);
}

// A move keeps a file's access list: a shortcut its Startup folder let others change would keep
// that in storage, where the logon run refuses it, and a stored file would keep the storage
// folder's access in the Startup folder, where its user could not delete it.
TEST_F(TakeOverTest, AStartupFileGetsTheAccessOfEachFolderItLandsIn) {
    const std::string Name = "Velm Shared.lnk";
    const std::string InStartup = PutStartupFile(1, Name, "first copy");
    const std::string Stored = Places.StoredFilePath(1, Name);
    // The shortcut's own access lets Everyone write. After the move the stored copy does not, and
    // CheckLogonTrust on the storage folder returns no value.
    ASSERT_TRUE(GrantEveryoneWrite(InStartup));
    LoadStartMenuList(StartMenuList, Places);
    ManageStartMenuItems(Commands, StartMenuList, Places, {ItemOf(StartMenuList, Name, 1)});
    ASSERT_TRUE(FileExists(Stored));
    EXPECT_FALSE(EveryoneMayWrite(Stored));
    EXPECT_FALSE(CheckLogonTrust(Places.Folder, "comms.dat", "").has_value());

    // The program's own newer copy, written into the Startup folder again, replaces the stored one.
    ASSERT_TRUE(WriteFileBytes(InStartup, "second copy"));
    ASSERT_TRUE(GrantEveryoneWrite(InStartup));
    LoadStartMenuList(StartMenuList, Places);
    // Managing the same name again succeeds here: the stored text becomes "second copy", Everyone
    // still may not write it, and the list keeps one command.
    ManageStartMenuItems(Commands, StartMenuList, Places, {ItemOf(StartMenuList, Name, 1)});
    ASSERT_EQ(Commands.Count(), 1);
    EXPECT_EQ(FileText(Stored), "second copy");
    EXPECT_FALSE(EveryoneMayWrite(Stored));

    // The other direction: Everyone may write the stored file, but the copy back in the Startup
    // folder does not keep that.
    ASSERT_TRUE(GrantEveryoneWrite(Stored));
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1}));
    ASSERT_TRUE(FileExists(InStartup));
    EXPECT_FALSE(EveryoneMayWrite(InStartup));
}

TEST_F(TakeOverTest, StartupFileThatCannotBeStoredStaysListedWithoutACommand) {
    std::string InStartup = PutStartupFile(1, "Velm Clash.lnk", "new");
    std::string Stored = Places.StoredFilePath(1, "Velm Clash.lnk");
    ASSERT_TRUE(WriteFileBytes(Stored, "stored earlier"));
    // Rows end up as Clash at 1 and Gone at 2, the reverse of the AddItem calls, as the two
    // ItemsAt selections below show.
    StartMenuList.AddItem("Velm Gone.lnk", 1);
    StartMenuList.AddItem("Velm Clash.lnk", 1);
    std::vector<int> Counts;
    // Records the list size at every save: 1 then 0. The command is stored before the move is
    // tried and stored away again when the move fails. Both files keep their bytes.
    Commands.Persist = [&](TCommandList& L) { Counts.push_back(L.Count()); };

    std::string Error =
        ErrorOf([&] { ManageStartMenuItems(Commands, StartMenuList, Places, ItemsAt(StartMenuList, {1})); });
    EXPECT_EQ(Error, "Cannot manage 'Velm Clash.lnk': a file of that name is already stored in '" +
                         Places.StorageFolder(1) + "'");
    // Saved with the command, then saved again without it.
    EXPECT_EQ(Counts, (std::vector<int>{1, 0}));
    EXPECT_EQ(Commands.Count(), 0);
    EXPECT_EQ(StartMenuList.Count(), 2);
    std::string Bytes;
    ASSERT_TRUE(ReadFileBytes(Stored, Bytes));
    EXPECT_EQ(Bytes, "stored earlier");
    ASSERT_TRUE(ReadFileBytes(InStartup, Bytes));
    EXPECT_EQ(Bytes, "new");

    // A row whose file has left the Startup folder fails with the folder named, and nothing
    // changes.
    Error = ErrorOf([&] { ManageStartMenuItems(Commands, StartMenuList, Places, ItemsAt(StartMenuList, {2})); });
    EXPECT_EQ(Error, "Cannot manage 'Velm Gone.lnk': it is no longer in '" + Places.StartupFolders[1] + "'");
    EXPECT_EQ(Commands.Count(), 0);
    EXPECT_EQ(StartMenuList.Count(), 2);
}

TEST_F(TakeOverTest, StartupFileThatCannotGoBackKeepsItsCommand) {
    std::string InStartup = PutStartupFile(1, "Velm Back.lnk", "stored");
    LoadStartMenuList(StartMenuList, Places);
    ManageStartMenuItems(Commands, StartMenuList, Places, {ItemOf(StartMenuList, "Velm Back.lnk", 1)});
    ASSERT_EQ(Commands.Count(), 1);
    int Listed = StartMenuList.Count();

    // A file of that name is in the Startup folder again.
    ASSERT_TRUE(WriteFileBytes(InStartup, "made anew"));
    Watch();
    EXPECT_EQ(
        ErrorOf([&] { UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1})); }),
        "Cannot unmanage 'Velm Back.lnk': a file of that name is already in '" + Places.StartupFolders[1] + "'");
    // No save happens at all: the command and the list stay as they were, and the stored file
    // keeps its bytes.
    EXPECT_EQ(Persisted, 0);
    EXPECT_EQ(Commands.Count(), 1);
    EXPECT_EQ(StartMenuList.Count(), Listed);
    std::string Bytes;
    ASSERT_TRUE(ReadFileBytes(Places.StoredFilePath(1, "Velm Back.lnk"), Bytes));
    EXPECT_EQ(Bytes, "stored");

    // The stored file is gone.
    DeleteFileA(InStartup.c_str());
    DeleteFileA(Places.StoredFilePath(1, "Velm Back.lnk").c_str());
    EXPECT_EQ(
        ErrorOf([&] { UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1})); }),
        "Cannot unmanage 'Velm Back.lnk': its stored file '" + Places.StoredFilePath(1, "Velm Back.lnk") +
            "' is missing");
    EXPECT_EQ(Commands.Count(), 1);

    // A folder index this Windows lacks: no made-up path.
    Commands.GoTo(1)->Origin = static_cast<uint32_t>(Places.StartupFolders.size());
    EXPECT_EQ(
        ErrorOf([&] { UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1})); }),
        "Cannot unmanage 'Velm Back.lnk': this Windows has no Startup folder " +
            std::to_string(Places.StartupFolders.size()));
    EXPECT_EQ(Commands.Count(), 1);
    EXPECT_EQ(StartMenuList.Count(), Listed);
}

// Open Commands brings in command files from anywhere: a start-menu command whose FileName is no
// bare file name is never moved back, and no path outside the storage folder is ever formed.
TEST_F(TakeOverTest, StartMenuCommandNamingNoStoredFileIsNeverMovedAndStays) {
    // What such names would reach: a file beside the storage folders, and one below the folder.
    const std::string Outside = Places.Folder + "evil.lnk";
    ASSERT_TRUE(WriteFileBytes(Outside, "outside"));
    // The sub folder sits inside the storage folder.
    const std::string Sub = Places.StorageFolder(1) + "sub";
    ASSERT_TRUE(CreateDirectoryA(Sub.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(Sub + "\\x.lnk", "below"));
    // The Startup folder's x.lnk is tracked because the end of the case checks that none appeared
    // there.
    TrackFile(Places.StartupFolders[1] + "x.lnk");
    // Names with separators of either kind, a drive prefix, a stream suffix, dot names, an empty
    // name, reserved device names with or without an extension, and names ending in a dot or a
    // space. Every one is refused with the same message.
    const char* const Names[] = {
        "..\\..\\evil.lnk", "sub\\x.lnk", "sub/x.lnk", "C:evil.lnk", "x.lnk:s", ".", "..", "", "CON",
        "nul.lnk",          "COM3.lnk",   "LPT1",      "x.lnk.",     "x.lnk "};
    for (const char* Name : Names) {
        SCOPED_TRACE(Name);
        // Cleared each time, so every name is the only command, at position 1. Watch is set again
        // each time but Persisted keeps counting and must still be 0 afterwards.
        Commands.Clear();
        TCommand* C = Commands.NewCommand(ckStartMenu);
        C->Origin = 1;
        C->FileName = Name;
        C->Caption = Name;
        Watch();
        EXPECT_EQ(
            ErrorOf(
                [&] { UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1})); }),
            "Cannot unmanage '" + std::string(Name) + "': its file name is not the name of a file in a Startup folder");
        EXPECT_EQ(Commands.Count(), 1) << "the command stays";
        EXPECT_EQ(StartMenuList.Count(), 0);
    }
    EXPECT_EQ(Persisted, 0);
    std::string Bytes;
    // Neither file outside the Startup folder was moved or removed.
    EXPECT_TRUE(ReadFileBytes(Outside, Bytes));
    EXPECT_TRUE(ReadFileBytes(Sub + "\\x.lnk", Bytes));
    EXPECT_EQ(GetFileAttributesA((Places.StartupFolders[1] + "x.lnk").c_str()), INVALID_FILE_ATTRIBUTES);

    // Managing a scanned entry by such a name (only a damaged folder could list one) moves nothing.
    Commands.Clear();
    // A scanned row with such a name fails on Manage with the "Cannot manage" form of the same
    // message, and the outside file is untouched.
    StartMenuList.AddItem("..\\..\\evil.lnk", 1);
    EXPECT_EQ(ErrorOf([&] { ManageStartMenuItems(Commands, StartMenuList, Places, ItemsAt(StartMenuList, {1})); }),
              "Cannot manage '..\\..\\evil.lnk': its file name is not the name of a file in a Startup folder");
    EXPECT_EQ(Commands.Count(), 0);
    EXPECT_TRUE(ReadFileBytes(Outside, Bytes));
}

TEST_F(TakeOverTest, UnmanagingADelayJustRemovesIt) {
    // An internal command has nothing to restore; Unmanage only removes it, with one save.
    Commands.NewCommand(ckInternal);
    Watch();
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {1}));
    EXPECT_EQ(Commands.Count(), 0);
    EXPECT_EQ(Persisted, 1);
    EXPECT_EQ(RegList.Count(), 0);
    EXPECT_EQ(StartMenuList.Count(), 0);
}

TEST_F(TakeOverTest, NothingSelectedDoesNothing) {
    PutValues(RegList, {{"Velm Idle", "idle.exe"}});
    Watch();
    // Empty selections save nothing, change no list and leave the Run value where it is.
    ManageRegItems(Commands, RegList, Registry, ItemsAt(RegList, {}));
    ManageStartMenuItems(Commands, StartMenuList, Places, ItemsAt(StartMenuList, {}));
    UnmanageCommands(Commands, RegList, StartMenuList, Registry, Places, ItemsAt(Commands, {}));
    EXPECT_EQ(Persisted, 0);
    EXPECT_EQ(Commands.Count(), 0);
    EXPECT_TRUE(RunValue("Velm Idle"));
}

}  // namespace
