// A take-over or restore cut in two by a kill, settled at the next start: every state a kill can
// leave (and a few it cannot) against the prefix's real Run key, Startup folder and storage
// folder, each ending with the entry in exactly one place; and the journal that take-over and
// restore keep while their step is in flight.
#include "win/settle.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/fileio.h"
#include "core/windowsplaces.h"
#include "support/entriesfixture.h"
#include "support/commandfiles.h"
#include "support/permissions.h"
#include "win/commandstore.h"
#include "win/takeover.h"

using namespace wintest;

namespace {

const char kValueName[] = "VelmSettle";
const char kFileName[] = "VelmSettle.txt";

CommandRecord Delay(const std::string& Caption) {
    return {ckInternal, 0, "", "", 100, Caption, 1};
}
CommandRecord ValueCommand() {
    return {ckProgram, HKCU_ROOT, "C:\\VelmTest\\settle.exe", "-s", 32, kValueName, 1};
}
CommandRecord FileCommand() {
    return {ckStartMenu, 1, kFileName, "", 32, kFileName, 1};
}

std::string ReadFileText(const std::string& Path) {
    std::string data;
    return ReadFileBytes(Path, data) ? data : std::string("(missing)");
}

TJournal JournalFor(TJournalStep Step, const CommandRecord& R, int32_t Position, int32_t Count) {
    return JournalOf(Step, Position, Count, CommandOf(R));
}

class SettleTest : public StartupEntriesTest {
protected:
    void SetUp() override {
        StartupEntriesTest::SetUp();
        Track(HKEY_CURRENT_USER, kValueName);
        TrackFile(Places.StartupFolders.at(1) + kFileName);
        TrackFile(Places.StoredFilePath(1, kFileName));
    }

    // The command file as a kill left it: a take-over appends the command after "Before"; a
    // restore had it between "Before" and "After". InFile: the command is still in it.
    void WriteList(TJournalStep Step, const CommandRecord& Command, bool InFile) {
        std::vector<CommandRecord> list = {Delay("Before")};
        if (InFile)
            list.push_back(Command);
        if (Step == TJournalStep::Restore)
            list.push_back(Delay("After"));
        WriteCommandFile(App / "comms.dat", list);
        const int32_t count = Step == TJournalStep::TakeOver ? 2 : 3;
        ASSERT_TRUE(WriteFileBytes(App / "comms.dat.journal", FormatJournal(JournalFor(Step, Command, 2, count))));
    }

    // Settles through a store of the folder, as the main window does.
    TSettleOutcome Settle(const std::function<bool()>& MaySettle = {}) {
        TCommandStore store(App.Path());
        store.Open();
        return SettleStepInFlight(store.List(), store.JournalPath(), Registry, Places, MaySettle);
    }

    bool CommandInFile(const CommandRecord& Command) {
        for (const CommandRecord& r : ReadCommandFile(App / "comms.dat"))
            if (r == Command)
                return true;
        return false;
    }
    bool ValueThere(std::string* Data = nullptr) {
        std::string d;
        const bool found = ReadRunValue(HKEY_CURRENT_USER, kValueName, d);
        if (Data)
            *Data = d;
        return found;
    }
    bool InStartup() { return FileExists(Places.StartupFolders.at(1) + kFileName); }
    bool Stored() { return FileExists(Places.StoredFilePath(1, kFileName)); }
};

TEST_F(SettleTest, ARunValueEndsInExactlyOnePlace) {
    const CommandRecord command = ValueCommand();
    const std::string same = QuotedCommandData(command.FileName, command.Params);
    const std::string newer = "\"C:\\VelmTest\\settle2.exe\" -new";
    const auto T = TJournalStep::TakeOver, R = TJournalStep::Restore;
    struct Case {
        const char* what;
        TJournalStep step;
        bool inFile;
        const char* value;  // nullptr: no value
        bool valueAfter, commandAfter;
        const char* dataAfter;
    };
    const Case cases[] = {
        {"take-over killed before the save", T, false, same.c_str(), true, false, same.c_str()},
        {"take-over killed after the save", T, true, same.c_str(), false, true, nullptr},
        {"take-over killed after the delete", T, true, nullptr, false, true, nullptr},
        {"take-over, the program wrote its value again", T, true, newer.c_str(), true, false, newer.c_str()},
        {"restore killed before the write", R, true, nullptr, false, true, nullptr},
        {"restore killed after the write", R, true, same.c_str(), true, false, same.c_str()},
        {"restore killed after the save", R, false, same.c_str(), true, false, same.c_str()},
        // Both stay, as an uninterrupted restore leaves them: the value is another program's.
        {"restore with another value in the way", R, true, newer.c_str(), true, true, newer.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wintest::DeleteRunValue(HKEY_CURRENT_USER, kValueName);
        if (c.value) {
            ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, kValueName, c.value));
        }
        ASSERT_NO_FATAL_FAILURE(WriteList(c.step, command, c.inFile));

        const TSettleOutcome outcome = Settle();
        EXPECT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
        std::string data;
        EXPECT_EQ(ValueThere(&data), c.valueAfter);
        if (c.dataAfter) {
            EXPECT_EQ(data, c.dataAfter);
        }
        EXPECT_EQ(CommandInFile(command), c.commandAfter);
        EXPECT_FALSE(FileExists(App / "comms.dat.journal"));
        // The other commands stay, in their order.
        std::vector<CommandRecord> rest;
        for (const CommandRecord& r : ReadCommandFile(App / "comms.dat"))
            if (!(r == command))
                rest.push_back(r);
        EXPECT_EQ(rest.front(), Delay("Before"));
        EXPECT_EQ(rest.size(), c.step == R ? 2u : 1u);

        // Settled once is settled: a second start finds nothing to do.
        EXPECT_EQ(Settle().Result, TSettleOutcome::NoJournal);
    }
}

// Unmanage writes a value back exactly as it was taken over. Data unquoted with spaces was cut at
// the first space while no file of that path existed; with the program installed since, the files
// of today would cut it elsewhere. Settling still knows it for the command's own value: it starts
// what the command starts.
TEST_F(SettleTest, ARunValueWrittenBackAsItWasIsTheCommandsOwnWhateverFilesExistNow) {
    const std::string folder = App / "VelmT Installed";
    const std::string data = folder + "\\tool.exe /bg";
    CommandRecord command = ValueCommand();
    SplitCommandLine(data, command.FileName, command.Params, nullptr);
    ASSERT_NE(command.Params, "/bg") << "cut at the first space";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    TrackFolder(folder);
    ASSERT_TRUE(WriteFileBytes(folder + "\\tool.exe", "MZ"));
    TrackFile(folder + "\\tool.exe");
    std::string fileName, params;
    SplitCommandLine(data, fileName, params);
    ASSERT_EQ(params, "/bg") << "the files of today cut it elsewhere";

    const auto T = TJournalStep::TakeOver, R = TJournalStep::Restore;
    struct Case {
        const char* what;
        TJournalStep step;
        bool inFile, valueAfter, commandAfter;
    };
    const Case cases[] = {
        {"restore killed after the write", R, true, true, false},
        {"restore killed after the save", R, false, true, false},
        {"take-over killed after the save", T, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, kValueName, data));
        ASSERT_NO_FATAL_FAILURE(WriteList(c.step, command, c.inFile));
        const TSettleOutcome outcome = Settle();
        EXPECT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
        std::string after;
        EXPECT_EQ(ValueThere(&after), c.valueAfter);
        if (c.valueAfter) {
            EXPECT_EQ(after, data);
        }
        EXPECT_EQ(CommandInFile(command), c.commandAfter);
    }
}

TEST_F(SettleTest, AStartupFileEndsInExactlyOnePlace) {
    const CommandRecord command = FileCommand();
    const auto T = TJournalStep::TakeOver, R = TJournalStep::Restore;
    struct Case {
        const char* what;
        TJournalStep step;
        bool inFile, inStartup, stored;
        bool commandAfter, inStartupAfter, storedAfter;
    };
    const Case cases[] = {
        {"take-over killed before the save", T, false, true, false, false, true, false},
        {"take-over killed after the save", T, true, true, false, true, false, true},
        {"take-over killed after the move", T, true, false, true, true, false, true},
        {"take-over with a stored file of that name in the way", T, true, true, true, false, true, true},
        {"take-over of a file that vanished", T, true, false, false, false, false, false},
        {"restore killed before the move", R, true, false, true, true, false, true},
        {"restore killed after the move", R, true, true, false, false, true, false},
        {"restore killed after the save", R, false, true, false, false, true, false},
        {"a stored file without its command goes back", R, false, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA((Places.StartupFolders.at(1) + kFileName).c_str());
        DeleteFileA(Places.StoredFilePath(1, kFileName).c_str());
        if (c.inStartup) {
            ASSERT_TRUE(WriteFileBytes(Places.StartupFolders.at(1) + kFileName, "in Startup"));
        }
        if (c.stored) {
            ASSERT_TRUE(WriteFileBytes(Places.StoredFilePath(1, kFileName), "stored"));
        }
        ASSERT_NO_FATAL_FAILURE(WriteList(c.step, command, c.inFile));

        const TSettleOutcome outcome = Settle();
        EXPECT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
        EXPECT_EQ(CommandInFile(command), c.commandAfter);
        EXPECT_EQ(InStartup(), c.inStartupAfter);
        EXPECT_EQ(Stored(), c.storedAfter);
        EXPECT_FALSE(FileExists(App / "comms.dat.journal"));
    }
}

TEST_F(SettleTest, AStartupFileSettledIntoAPlaceGetsWhatThatPlacePassesDown) {
    const CommandRecord command = FileCommand();
    struct Case {
        const char* what;
        TJournalStep step;
        bool inFile;
        bool inStartup;  // where the file is before: else stored
    };
    const Case cases[] = {
        {"take-over killed after the save", TJournalStep::TakeOver, true, true},
        {"a stored file without its command goes back", TJournalStep::Restore, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string from =
            c.inStartup ? Places.StartupFolders.at(1) + kFileName : Places.StoredFilePath(1, kFileName);
        const std::string to =
            c.inStartup ? Places.StoredFilePath(1, kFileName) : Places.StartupFolders.at(1) + kFileName;
        ASSERT_TRUE(WriteFileBytes(from, "entry"));
        ASSERT_TRUE(GrantEveryoneWrite(from));
        ASSERT_NO_FATAL_FAILURE(WriteList(c.step, command, c.inFile));

        const TSettleOutcome outcome = Settle();
        ASSERT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
        ASSERT_FALSE(FileExists(from));
        ASSERT_EQ(FileText(to), "entry");
        EXPECT_FALSE(EveryoneMayWrite(to));
        DeleteFileA(to.c_str());
    }
}

TEST_F(SettleTest, AStepThatMayNotOrCannotBeSettledNowStaysAsItIs) {
    const CommandRecord command = ValueCommand();
    const std::string same = QuotedCommandData(command.FileName, command.Params);
    ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, kValueName, same));
    ASSERT_NO_FATAL_FAILURE(WriteList(TJournalStep::TakeOver, command, true));
    const std::string journal = ReadFileText(App / "comms.dat.journal");

    // Another copy holds the list's lock: its step may still be in flight.
    int asked = 0;
    TSettleOutcome outcome = Settle([&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(outcome.Result, TSettleOutcome::Unsettled);
    ASSERT_TRUE(outcome.Journal);
    EXPECT_EQ(outcome.Journal->Caption, kValueName);
    EXPECT_NE(UnsettledText(outcome).find("managing \"VelmSettle\""), std::string::npos) << UnsettledText(outcome);
    EXPECT_TRUE(ValueThere());
    EXPECT_TRUE(CommandInFile(command));
    EXPECT_EQ(ReadFileText(App / "comms.dat.journal"), journal);

    // A start-menu step of a Startup folder this Windows lacks, or of a name that is no bare file
    // name: no path is made from it.
    for (const char* name : {"..\\..\\evil.txt", "a/b.txt", "C:x.txt", ".."}) {
        SCOPED_TRACE(name);
        CommandRecord bad = FileCommand();
        bad.FileName = bad.Caption = name;
        ASSERT_NO_FATAL_FAILURE(WriteList(TJournalStep::Restore, bad, true));
        outcome = Settle();
        EXPECT_EQ(outcome.Result, TSettleOutcome::Unsettled);
        EXPECT_TRUE(CommandInFile(bad));
        EXPECT_TRUE(FileExists(App / "comms.dat.journal"));
    }
    CommandRecord otherFolder = FileCommand();
    otherFolder.Origin = 7;
    ASSERT_NO_FATAL_FAILURE(WriteList(TJournalStep::Restore, otherFolder, true));
    EXPECT_EQ(Settle().Result, TSettleOutcome::Unsettled);

    // Damaged: nothing in it is trusted, nothing changes.
    ASSERT_TRUE(WriteFileBytes(App / "comms.dat.journal", journal.substr(0, journal.size() / 2)));
    EXPECT_EQ(Settle().Result, TSettleOutcome::Damaged);
    EXPECT_TRUE(ValueThere());
    EXPECT_TRUE(FileExists(App / "comms.dat.journal"));
}

// A "(32-bit)" value lives in the 32-bit view of the machine's Run key: its step is settled there,
// and a value of the same name in the 64-bit view is never looked at nor touched.
class Settle32Test : public SettleTest {
protected:
    static constexpr const char* kName32 = "VelmSettle32";

    void SetUp() override {
        SettleTest::SetUp();
        Clean();
    }
    void TearDown() override {
        Clean();
        SettleTest::TearDown();
    }
    static void Clean() {
        DeleteRunValue(HKEY_LOCAL_MACHINE, kName32, KEY_WOW64_32KEY);
        DeleteRunValue(HKEY_LOCAL_MACHINE, kName32, KEY_WOW64_64KEY);
    }
    static CommandRecord Command32() {
        return {ckProgram, HKLM32_ROOT, "C:\\VelmTest\\settle32.exe", "-s", 32, kName32, 1};
    }
    static bool Value32(std::string* Data = nullptr) {
        std::string d;
        const bool found = ReadRunValue(HKEY_LOCAL_MACHINE, kName32, d, nullptr, KEY_WOW64_32KEY);
        if (Data)
            *Data = d;
        return found;
    }
    static bool Value64(std::string* Data = nullptr) {
        std::string d;
        const bool found = ReadRunValue(HKEY_LOCAL_MACHINE, kName32, d, nullptr, KEY_WOW64_64KEY);
        if (Data)
            *Data = d;
        return found;
    }
};

TEST_F(Settle32Test, AStepOfA32BitRunValueIsSettledInItsOwnView) {
    const CommandRecord command = Command32();
    const std::string same = QuotedCommandData(command.FileName, command.Params);
    // The 64-bit view's value of the same name: another program's entry, never Velmora's.
    const std::string native = "\"C:\\VelmTest\\native64.exe\" -n";
    const auto T = TJournalStep::TakeOver, R = TJournalStep::Restore;
    struct Case {
        const char* what;
        TJournalStep step;
        bool inFile;
        bool value32;  // the 32-bit view holds the command's value before
        bool valueAfter, commandAfter;
    };
    const Case cases[] = {
        {"take-over killed after the save: the value goes", T, true, true, false, true},
        {"take-over killed before the save: the command never was", T, false, true, true, false},
        {"take-over killed after the delete", T, true, false, false, true},
        {"restore killed after the write: the command goes", R, true, true, true, false},
        {"restore killed before the write: the command stays", R, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clean();
        ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, kName32, native, REG_SZ, KEY_WOW64_64KEY));
        if (c.value32) {
            ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, kName32, same, REG_SZ, KEY_WOW64_32KEY));
        }
        ASSERT_NO_FATAL_FAILURE(WriteList(c.step, command, c.inFile));

        const TSettleOutcome outcome = Settle();
        EXPECT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
        std::string data;
        EXPECT_EQ(Value32(&data), c.valueAfter);
        if (c.valueAfter) {
            EXPECT_EQ(data, same);
        }
        EXPECT_EQ(CommandInFile(command), c.commandAfter);
        EXPECT_FALSE(FileExists(App / "comms.dat.journal"));
        ASSERT_TRUE(Value64(&data)) << "the 64-bit view's value stays";
        EXPECT_EQ(data, native);
        EXPECT_EQ(Settle().Result, TSettleOutcome::NoJournal);
    }
}

// A standard user's logon run may read the machine's Run key but not write it: a step that only
// has to look (or to change the list) is settled; one that must delete the value waits for a run
// that may, and changes nothing meanwhile.
TEST_F(Settle32Test, AStepThatMustDeleteFromARunKeyThatMayOnlyBeReadWaits) {
    const CommandRecord command = Command32();
    const std::string same = QuotedCommandData(command.FileName, command.Params);
    ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, kName32, same, REG_SZ, KEY_WOW64_32KEY));
    {
        ReadOnlyKey locked(HKEY_LOCAL_MACHINE, kRunKey, KEY_WOW64_32KEY);
        ASSERT_TRUE(locked.Applied());
        HKEY probe = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &probe),
                  ERROR_ACCESS_DENIED);

        // The take-over was cut after the save: the value must go, and cannot.
        ASSERT_NO_FATAL_FAILURE(WriteList(TJournalStep::TakeOver, command, true));
        const std::string journal = ReadFileText(App / "comms.dat.journal");
        TSettleOutcome outcome = Settle();
        EXPECT_EQ(outcome.Result, TSettleOutcome::Unsettled);
        EXPECT_NE(outcome.Why.find("cannot be opened for writing"), std::string::npos) << outcome.Why;
        EXPECT_TRUE(Value32());
        EXPECT_TRUE(CommandInFile(command));
        EXPECT_EQ(ReadFileText(App / "comms.dat.journal"), journal);

        // The restore was cut after the write: only the command goes, and the key is only read.
        ASSERT_NO_FATAL_FAILURE(WriteList(TJournalStep::Restore, command, true));
        outcome = Settle();
        EXPECT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
        EXPECT_TRUE(Value32());
        EXPECT_FALSE(CommandInFile(command));
        EXPECT_FALSE(FileExists(App / "comms.dat.journal"));

        ASSERT_NO_FATAL_FAILURE(WriteList(TJournalStep::TakeOver, command, true));
    }
    // A run that may write settles the step it left.
    const TSettleOutcome outcome = Settle();
    EXPECT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
    EXPECT_FALSE(Value32());
    EXPECT_TRUE(CommandInFile(command));
}

// The journal while a step is in flight: written before the Windows side changes, naming the
// command, gone once the step is done.
TEST_F(SettleTest, TakeOverAndRestoreKeepTheJournalWhileTheirStepIsInFlight) {
    const CommandRecord command = ValueCommand();
    ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, kValueName, QuotedCommandData(command.FileName, command.Params)));
    WriteCommandFile(App / "comms.dat", {Delay("Before")});
    TCommandStore store(App.Path());
    store.Open();
    const std::string journalPath = store.JournalPath();
    EXPECT_EQ(journalPath, App / "comms.dat.journal");

    TRegList regs;
    regs.AddItem(kValueName, QuotedCommandData(command.FileName, command.Params), HKCU_ROOT);
    int saves = 0;
    auto persist = store.List().Persist;
    store.List().Persist = [&](TCommandList& L) {
        ++saves;
        // At the save of a take-over the value is still there, and the journal names it.
        std::string text;
        ASSERT_TRUE(ReadWholeFile(journalPath, text));
        const std::optional<TJournal> journal = ParseJournal(text);
        ASSERT_TRUE(journal);
        EXPECT_EQ(journal->Step, TJournalStep::TakeOver);
        EXPECT_EQ(journal->Caption, kValueName);
        EXPECT_EQ(journal->Position, 2);
        EXPECT_EQ(journal->Count, 2);
        EXPECT_TRUE(ValueThere());
        persist(L);
        EXPECT_TRUE(JournalCommandInList(*journal, L));
    };
    ManageRegItems(store.List(), regs, Registry, ItemsAt(regs, {1}));
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(ValueThere());
    EXPECT_FALSE(FileExists(journalPath)) << "gone once the step is done";

    store.List().Persist = persist;
    bool restored = false;
    UnmanageCommand(store.List(), *store.List().GoTo(2), Registry, Places, [&](const TCommand& C) {
        restored = true;
        // The value is back; the command is still in the saved list; the journal names it.
        EXPECT_EQ(C.Caption, kValueName);
        EXPECT_TRUE(ValueThere());
        EXPECT_TRUE(CommandInFile(command));
        std::string text;
        ASSERT_TRUE(ReadWholeFile(journalPath, text));
        const std::optional<TJournal> journal = ParseJournal(text);
        ASSERT_TRUE(journal);
        EXPECT_EQ(journal->Step, TJournalStep::Restore);
        EXPECT_EQ(journal->Position, 2);
        EXPECT_EQ(journal->Count, 2);
    });
    EXPECT_TRUE(restored);
    EXPECT_FALSE(CommandInFile(command));
    EXPECT_FALSE(FileExists(journalPath));

    // A step the store refuses (read-only) changes nothing and leaves no journal.
    store.SetReadOnly("Read-only for the test.");
    regs.Clear(false);
    regs.AddItem(kValueName, QuotedCommandData(command.FileName, command.Params), HKCU_ROOT);
    EXPECT_THROW(ManageRegItems(store.List(), regs, Registry, ItemsAt(regs, {1})), ECommandListReadOnly);
    EXPECT_TRUE(ValueThere());
    EXPECT_EQ(store.List().Count(), 1);
    EXPECT_FALSE(FileExists(journalPath));
}

}  // namespace

// A step on one user's own Run value, cut short, names that user in its journal: settled by
// anybody else it would delete or drop the entry of the same name in that other user's places.
// Only a run whose places are the owner's settles it; an older journal without an owner is
// settled as before.
TEST_F(SettleTest, AStepOfAnotherUsersEntryIsSettledOnlyByThatUser) {
    const std::string owner = "S-1-5-21-1111-2222-3333-1001";
    ASSERT_NE(Places.UserSid, owner);
    // A take-over of the owner's value, saved but not yet deleted; this user has a value of that
    // name in its own HKEY_CURRENT_USER.
    PutRunValue(HKEY_CURRENT_USER, kValueName, "\"C:\\VelmTest\\settle.exe\" -s");
    WriteCommandFile(App / "comms.dat", {Delay("Before"), ValueCommand()});
    TJournal journal = JournalFor(TJournalStep::TakeOver, ValueCommand(), 2, 2);
    journal.Owner = owner;
    const std::string text = FormatJournal(journal);
    ASSERT_TRUE(WriteFileBytes(App / "comms.dat.journal", text));

    const TSettleOutcome refused = Settle();
    EXPECT_EQ(refused.Result, TSettleOutcome::Unsettled);
    EXPECT_NE(refused.Why.find(owner), std::string::npos) << refused.Why;
    EXPECT_NE(UnsettledText(refused).find("cannot finish that step now"), std::string::npos);
    EXPECT_EQ(ReadFileText(App / "comms.dat.journal"), text) << "the journal stays for its owner";
    std::string data;
    EXPECT_TRUE(ReadRunValue(HKEY_CURRENT_USER, kValueName, data)) << "this user's value is not touched";
    EXPECT_TRUE(CommandInFile(ValueCommand()));

    // The owner's own run (its places name it) finishes the take-over.
    Places.UserSid = owner;
    const TSettleOutcome settled = Settle();
    EXPECT_EQ(settled.Result, TSettleOutcome::Settled);
    EXPECT_EQ(settled.Action, TSettleAction::RemoveFromWindows);
    EXPECT_FALSE(ReadRunValue(HKEY_CURRENT_USER, kValueName, data));
    EXPECT_FALSE(FileExists(App / "comms.dat.journal"));
}
