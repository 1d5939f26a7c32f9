// The keeping of removed entries against the prefix's real Run key and Startup folder: a deleted
// command's entry is kept and its name is free to be managed again, a removed entry is kept and
// put back byte for byte, entries of the user's places are kept in the user's own folder, and
// every state a kill can leave in the middle of a step is settled into exactly one place.
#include "win/keeping.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/fileio.h"
#include "support/commandfiles.h"
#include "support/entriesfixture.h"
#include "win/commandstore.h"
#include "win/entryscans.h"
#include "win/settle.h"
#include "win/takeover.h"

using namespace wintest;

namespace {

const char kValueName[] = "VelmKept";
const char kFileName[] = "VelmKept.txt";

class KeepingTest : public StartupEntriesTest {
protected:
    void SetUp() override {
        StartupEntriesTest::SetUp();
        // The user's own keeping in the throw-away folder too.
        Places.UserFolder = App.Path() + "user\\";
        Track(HKEY_CURRENT_USER, kValueName);
        TrackFile(Places.StartupFolders.at(1) + kFileName);
        TrackFile(Places.StoredFilePath(1, kFileName));
        store_.Open();
    }
    TCommandList& List() { return store_.List(); }
    std::string UserKeeping() const { return Places.KeepingFolderFor(true, HKCU_ROOT); }
    bool JournalThere() { return FileExists(store_.JournalPath()); }
    TSettleOutcome Settle() {
        TCommandStore store(App.Path());
        store.Open();
        TSettleOutcome outcome = SettleStepInFlight(store.List(), store.JournalPath(), Registry, Places);
        return outcome;
    }

    TCommandStore store_{App.Path()};
};

TEST_F(KeepingTest, ADeletedStartMenuCommandsFileIsKeptAndTheNameCanBeManagedAgain) {
    const std::string inStartup = PutStartupFile(1, kFileName, "the first file");
    TStartMenuList files;
    files.AddItem(kFileName, 1);
    ManageStartMenuItems(List(), files, Places, {files.First()});
    ASSERT_EQ(List().Count(), 1);
    ASSERT_TRUE(FileExists(Places.StoredFilePath(1, kFileName)));

    RemoveCommand(List(), *List().First(), Places, kWhyCommandDeleted);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_TRUE(ReadCommandFile(App / "comms.dat").empty()) << "saved";
    EXPECT_FALSE(FileExists(Places.StoredFilePath(1, kFileName))) << "out of the storage folder";
    EXPECT_FALSE(JournalThere());
    const std::vector<TKeptEntry> kept = KeptEntries(Places);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Entry.Kind, TRemovedKind::StartupFile);
    EXPECT_EQ(kept[0].Entry.Name, kFileName);
    EXPECT_EQ(kept[0].Entry.Why, kWhyCommandDeleted);
    EXPECT_EQ(kept[0].Folder.rfind(UserKeeping(), 0), 0u) << "the user's Startup folder: the user's keeping";
    std::string data;
    ASSERT_TRUE(ReadFileBytes(kept[0].FilePath(), data));
    EXPECT_EQ(data, "the first file");

    // The same name again: managed, not refused as "already stored".
    PutStartupFile(1, kFileName, "the second file");
    files.AddItem(kFileName, 1);
    ManageStartMenuItems(List(), files, Places, {files.First()});
    EXPECT_EQ(List().Count(), 1);
    EXPECT_FALSE(FileExists(inStartup));
    // The kept one goes back into the Startup folder, which is free; the stored file stays the
    // new command's.
    PutBack(List(), kept[0], Registry, Places);
    ASSERT_TRUE(ReadFileBytes(inStartup, data));
    EXPECT_EQ(data, "the first file");
    EXPECT_TRUE(KeptEntries(Places).empty());
    ASSERT_TRUE(ReadFileBytes(Places.StoredFilePath(1, kFileName), data));
    EXPECT_EQ(data, "the second file");
}

// A Run value removed from Windows' place, and a deleted registry command, come back with their
// name, type and data exactly: an expandable value with a trailing blank and no quotes.
TEST_F(KeepingTest, RunValuesArePutBackByteForByte) {
    const std::string data = "%SystemRoot%\\system32\\notepad.exe  x ";
    PutRunValue(HKEY_CURRENT_USER, kValueName, data, REG_EXPAND_SZ);
    DWORD type = 0;
    std::string before;
    ASSERT_TRUE(RawRunValue(kValueName, type, before));
    TRegStartItem item;
    item.Name = kValueName;
    item.Data = data;
    item.Root = HKCU_ROOT;
    RemoveRunValue(List(), item, Registry, Places);
    std::string after;
    EXPECT_FALSE(RawRunValue(kValueName, type, after)) << "gone from the Run key";
    EXPECT_FALSE(JournalThere());
    std::vector<TKeptEntry> kept = KeptEntries(Places);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Entry.Type, static_cast<uint32_t>(REG_EXPAND_SZ));
    EXPECT_EQ(kept[0].Entry.Data, before);

    // A value of that name came meanwhile: refused, the entry stays kept.
    PutRunValue(HKEY_CURRENT_USER, kValueName, "other");
    EXPECT_THROW(PutBack(List(), kept[0], Registry, Places), std::exception);
    EXPECT_EQ(KeptEntries(Places).size(), 1u);
    DeleteRunValue(HKEY_CURRENT_USER, kValueName);

    PutBack(List(), kept[0], Registry, Places);
    ASSERT_TRUE(RawRunValue(kValueName, type, after));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(KeptEntries(Places).empty());
    EXPECT_FALSE(JournalThere());

    // A deleted registry command keeps the value its restore would write.
    TCommand* command = List().NewCommand(ckProgram);
    command->Caption = kValueName;
    command->FileName = "C:\\Velm Test\\kept.exe";
    command->Params = "-k";
    command->Origin = HKCU_ROOT;
    RemoveCommand(List(), *command, Places, kWhyCommandDeleted);
    kept = KeptEntries(Places);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Entry.Type, static_cast<uint32_t>(REG_SZ));
    EXPECT_EQ(RunValueText(kept[0].Entry.Data), u"\"C:\\Velm Test\\kept.exe\" -k");
}

// What a user could write into their own keeping never goes into a place of the machine.
TEST_F(KeepingTest, AnEntryOfTheMachineInTheUsersKeepingIsNeverListed) {
    TRemovedEntry planted;
    planted.Kind = TRemovedKind::RunValue;
    planted.Origin = HKLM_ROOT;
    planted.Name = "VelmPlanted";
    planted.Type = REG_SZ;
    planted.Data = RunValueBytes(u"C:\\evil.exe");
    planted.When = "2024-01-01 00:00:00";
    ASSERT_TRUE(CreateDirectoryA((App.Path() + "user").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((App.Path() + "user\\startmenu").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((App.Path() + "user\\startmenu\\removed").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((UserKeeping() + "planted").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(UserKeeping() + "planted\\entry.txt", FormatRemovedEntry(planted)));
    EXPECT_TRUE(KeptEntries(Places).empty());
    TKeptEntry entry{UserKeeping() + "planted\\", planted};
    EXPECT_THROW(PutBack(List(), entry, Registry, Places), std::exception);
    std::string data;
    EXPECT_FALSE(ReadRunValue(HKEY_LOCAL_MACHINE, "VelmPlanted", data));
}

// A kill between the steps of deleting a start-menu command: the journal names it, and the next
// start finishes what the user asked for, whatever half was done.
TEST_F(KeepingTest, ADeleteCutInTwoIsFinishedAtTheNextStart) {
    struct Case {
        const char* what;
        bool fileInIncoming;  // the stored file had moved
        bool recordWritten;
        bool commandInFile;
    };
    const Case cases[] = {
        {"journal only", false, false, true},
        {"file moved", true, false, true},
        {"file moved and recorded", true, true, true},
        {"command gone, not yet renamed", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandRecord command = {ckStartMenu, 1, kFileName, "", 32, kFileName, 1};
        WriteCommandFile(App / "comms.dat",
                         c.commandInFile ? std::vector<CommandRecord>{command} : std::vector<CommandRecord>{});
        ASSERT_TRUE(WriteFileBytes(App / "comms.dat.journal",
                                   FormatJournal(JournalOf(TJournalStep::Remove, 1, 1, CommandOf(command)))));
        const std::string keeping = UserKeeping();
        const std::string incoming = keeping + "incoming\\";
        ASSERT_TRUE(WriteFileBytes(Places.StoredFilePath(1, kFileName), c.what));
        if (c.fileInIncoming) {
            CreateDirectoryA((App.Path() + "user").c_str(), nullptr);
            CreateDirectoryA((App.Path() + "user\\startmenu").c_str(), nullptr);
            CreateDirectoryA(keeping.substr(0, keeping.size() - 1).c_str(), nullptr);
            ASSERT_TRUE(CreateDirectoryA(incoming.substr(0, incoming.size() - 1).c_str(), nullptr));
            ASSERT_TRUE(MoveFileA(Places.StoredFilePath(1, kFileName).c_str(), (incoming + kFileName).c_str()));
            if (c.recordWritten) {
                TRemovedEntry e;
                e.Kind = TRemovedKind::StartupFile;
                e.Origin = 1;
                e.Name = kFileName;
                e.When = "2024-01-01 00:00:00";
                ASSERT_TRUE(WriteFileBytes(incoming + "entry.txt", FormatRemovedEntry(e)));
            }
        }
        const TSettleOutcome outcome = Settle();
        EXPECT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
        EXPECT_FALSE(JournalThere());
        EXPECT_TRUE(ReadCommandFile(App / "comms.dat").empty());
        EXPECT_FALSE(FileExists(Places.StoredFilePath(1, kFileName)));
        EXPECT_FALSE(DirectoryExists(incoming));
        const std::vector<TKeptEntry> kept = KeptEntries(Places);
        ASSERT_EQ(kept.size(), 1u) << "kept once";
        std::string data;
        ASSERT_TRUE(ReadFileBytes(kept[0].FilePath(), data));
        EXPECT_EQ(data, c.what);
        RemoveTree(kept[0].Folder);
    }
}

// A kill just after a registry command's delete began: settling keeps the value the command was
// taken from, as Unmanage would have written it, not the join of its program and parameters.
TEST_F(KeepingTest, ADeletedRegistryCommandCutInTwoKeepsTheValueAsItWasTaken) {
    const std::string data = "\"C:\\VelmTest\\kept.exe\" -k %VelmNoSuch% ";
    PutRunValue(HKEY_CURRENT_USER, kValueName, data, REG_SZ);
    DWORD type = 0;
    std::string before, after;
    ASSERT_TRUE(RawRunValue(kValueName, type, before));
    TRegList values;
    LoadRegList(values, Registry);
    TRegStartItem* item = nullptr;
    for (TRegStartItem* v : values)
        if (v->Name == kValueName && v->Root == HKCU_ROOT && v->Key == rkRun)
            item = v;
    ASSERT_NE(item, nullptr);
    ManageRegItems(List(), values, Registry, {item});
    ASSERT_FALSE(RawRunValue(kValueName, type, after));
    ASSERT_EQ(List().Count(), 1);
    // The delete's journal is written, nothing else is done.
    ASSERT_TRUE(
        WriteFileBytes(store_.JournalPath(), FormatJournal(JournalOf(TJournalStep::Remove, 1, 1, *List().GoTo(1)))));
    const TSettleOutcome outcome = Settle();
    EXPECT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
    EXPECT_FALSE(JournalThere());
    const std::vector<TKeptEntry> kept = KeptEntries(Places);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Entry.Name, kValueName);
    EXPECT_EQ(kept[0].Entry.Type, static_cast<uint32_t>(REG_SZ));
    EXPECT_EQ(kept[0].Entry.Data, before);
}

// A kill between the steps of removing a Run value or putting one back: the value ends either in
// the Run key or in the keeping, never in both or neither.
TEST_F(KeepingTest, RemovingAndPuttingBackCutInTwoEndInOnePlace) {
    const std::string data = "\"C:\\VelmTest\\kept.exe\" -k";
    TRemovedEntry record;
    record.Kind = TRemovedKind::RunValue;
    record.Origin = HKCU_ROOT;
    record.Name = kValueName;
    record.Type = REG_SZ;
    record.Data = RunValueBytes(u"\"C:\\VelmTest\\kept.exe\" -k");
    record.When = "2024-01-01 00:00:00";
    struct Case {
        const char* what;
        TJournalStep step;
        bool valueThere, recordInIncoming;
        bool expectValue;  // where the entry ends
    };
    const Case cases[] = {
        {"remove: recorded, value not yet deleted", TJournalStep::RemoveEntry, true, true, false},
        {"remove: recorded, value deleted", TJournalStep::RemoveEntry, false, true, false},
        {"remove: not recorded yet", TJournalStep::RemoveEntry, true, false, true},
        {"put back: taken out, not yet written", TJournalStep::PutBack, false, true, true},
        {"put back: written, record not yet gone", TJournalStep::PutBack, true, true, true},
    };
    const std::string incoming = UserKeeping() + "incoming\\";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.valueThere)
            PutRunValue(HKEY_CURRENT_USER, kValueName, data);
        else
            DeleteRunValue(HKEY_CURRENT_USER, kValueName);
        CreateDirectoryA((App.Path() + "user").c_str(), nullptr);
        CreateDirectoryA((App.Path() + "user\\startmenu").c_str(), nullptr);
        CreateDirectoryA(UserKeeping().substr(0, UserKeeping().size() - 1).c_str(), nullptr);
        ASSERT_TRUE(CreateDirectoryA(incoming.substr(0, incoming.size() - 1).c_str(), nullptr));
        if (c.recordInIncoming) {
            ASSERT_TRUE(WriteFileBytes(incoming + "entry.txt", FormatRemovedEntry(record)));
        }
        WriteCommandFile(App / "comms.dat", {});
        TJournal journal;
        journal.Step = c.step;
        journal.Kind = ckProgram;
        journal.Origin = HKCU_ROOT;
        journal.Caption = kValueName;
        ASSERT_TRUE(WriteFileBytes(App / "comms.dat.journal", FormatJournal(journal)));
        const TSettleOutcome outcome = Settle();
        EXPECT_EQ(outcome.Result, TSettleOutcome::Settled) << outcome.Why;
        EXPECT_FALSE(DirectoryExists(incoming));
        std::string now;
        const bool inRunKey = ReadRunValue(HKEY_CURRENT_USER, kValueName, now);
        const std::vector<TKeptEntry> kept = KeptEntries(Places);
        EXPECT_EQ(inRunKey, c.expectValue);
        EXPECT_EQ(kept.size(), c.expectValue ? 0u : 1u);
        if (inRunKey) {
            EXPECT_EQ(now, data);
        }
        for (const TKeptEntry& k : kept)
            RemoveTree(k.Folder);
    }
}

}  // namespace
