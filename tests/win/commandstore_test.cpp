// The command store without a window: which file it opens, where each save goes, the copies it
// keeps of lists it would otherwise write over, a command file that cannot be read, and
// options.ini written back whole.
#include "win/commandstore.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/fileio.h"
#include "core/stringutils.h"
#include "support/commandfiles.h"
#include "support/wintest.h"
#include "win/handles.h"

using namespace wintest;

namespace {

// Builds an internal-kind record in which only the caption and the millisecond value vary, so two
// calls with the same caption and the default 100 compare equal; the tests rely on that when they
// compare whole files read back against lists of Delay records.
CommandRecord Delay(const std::string& Caption, int32_t Ms = 100) {
    return {ckInternal, 0, "", "", Ms, Caption, 1};
}

// Walks the list from position 1 up to Count through GoTo, so positions are 1-based; an empty list
// yields an empty vector, which the tests compare against directly.
std::vector<std::string> CaptionsOf(TCommandList& List) {
    std::vector<std::string> captions;
    for (int32_t i = 1; i <= List.Count(); ++i)
        captions.push_back(List.GoTo(i)->Caption);
    return captions;
}

// One message handed to the store's Notify callback; Error separates notices that report a failure
// from notices that only inform.
struct Notice {
    std::string Text;
    bool Error;
};

// The store is built on the first Store() call, so the recording Notify is installed before any
// Open and no notice is lost; every later call returns the same store, so state carries from one
// step of a test to the next.
class CommandStoreTest : public ::testing::Test {
protected:
    // A store of the folder that records what it tells the user.
    TCommandStore& Store() {
        if (!store_) {
            store_ = std::make_unique<TCommandStore>(dir_.Path());
            // Captures this, so it writes into notices_ of the fixture that owns the store.
            store_->Notify = [this](const std::string& Text, bool Error) { notices_.push_back({Text, Error}); };
        }
        return *store_;
    }
    std::string File(const std::string& Name) const { return dir_ / Name; }

    // dir_ is the store's own folder; elsewhere_ is a second folder for files that lie outside it,
    // used to show what the store copies in and what it leaves alone.
    TempDir dir_{"velmstore"};
    TempDir elsewhere_{"velmelse"};
    std::vector<Notice> notices_;

private:
    // Declared after notices_, so it is destroyed before notices_, which its Notify lambda writes
    // into.
    std::unique_ptr<TCommandStore> store_;
};

// Each case gets a fresh folder so one case's options.ini cannot leak into the next; 150 is the
// width every column gets when options.ini says nothing usable about it.
TEST_F(CommandStoreTest, OpensTheCommandFileThatOptionsNamesWithItsColumnWidths) {
    struct Case {
        const char* what;
        const char* options;  // nullptr: no options.ini
        const char* list;     // the list opened
        std::vector<int> widths;
    };
    // Case two shows the rules per key: "1=wide" is not a number and keeps 150, "3=0x20" is read
    // as hex and gives 32. Case three shows that a Commands line before any section is not read as
    // the list's name.
    const Case cases[] = {
        {"no options.ini", nullptr, "comms.dat", {150, 150, 150, 150, 150, 150, 150, 150}},
        // The seventh column ("Impact") keeps its width under key 6.
        {"a named list and widths",
         "[]\r\nCommands=work.dat\r\n[columns]\r\n0=80\r\n1=wide\r\n3=0x20\r\n6=90\r\n",
         "work.dat",
         {80, 150, 150, 32, 150, 150, 90, 150}},
        {"a Commands line before the first section",
         "Commands=work.dat\r\n[Columns]\r\n2=60\r\n",
         "comms.dat",
         {150, 150, 60, 150, 150, 150, 150, 150}},
        {"a named list that does not exist",
         "[]\r\nCommands=none.dat\r\n",
         "none.dat",
         {150, 150, 150, 150, 150, 150, 150, 150}},
        // Key 5 is the publisher's column, key 6 the impact's, key 7 the owner's.
        {"the publisher's, the impact's and the owner's widths",
         "[Columns]\r\n5=90\r\n6=60\r\n7=70\r\n",
         "comms.dat",
         {150, 150, 150, 150, 150, 90, 60, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("velmopen");
        // comms.dat holds one record and work.dat two, so Count alone shows which file was opened.
        WriteCommandFile(dir / "comms.dat", {Delay("from comms")});
        WriteCommandFile(dir / "work.dat", {Delay("from work 1"), Delay("from work 2")});
        if (c.options) {
            ASSERT_TRUE(WriteFileBytes(dir / "options.ini", c.options));
        }
        // Reading only happens at Open; constructing the store does not read the list.
        TCommandStore store(dir.Path());
        store.Open();
        // ListFileName holds only the bare name, while ListPath joins it to the folder.
        EXPECT_EQ(store.List().ListFileName, c.list);
        EXPECT_EQ(store.ListPath(), dir / c.list);
        // For the missing none.dat this is whatever ReadCommandFile gives for a missing file, and
        // the store's count must agree with it.
        const std::vector<CommandRecord> expected = ReadCommandFile(dir / c.list);
        EXPECT_EQ(store.List().Count(), static_cast<int32_t>(expected.size()));
        // ColumnWidths is copied into a vector of int so it can be compared with the case's eight
        // widths in one check.
        EXPECT_EQ(std::vector<int>(store.ColumnWidths().begin(), store.ColumnWidths().end()), c.widths);
        // Every file here is readable, so no case may leave the list kept off.
        EXPECT_FALSE(store.KeptOff());
    }
}

// A name that reaches outside the folder is never used: the store falls back to comms.dat and
// sends one informing notice that quotes both the refused name and the one used.
TEST_F(CommandStoreTest, CommandsNamingAFileOutsideTheFolderIsToldAndReplacedByTheDefault) {
    // A relative path up into another folder, a subfolder with a forward slash, a drive-rooted
    // path and a name with a colon.
    for (const char* value : {"..\\velmelse\\evil.dat", "sub/evil.dat", "C:\\evil.dat", "evil.dat:s"}) {
        SCOPED_TRACE(value);
        TempDir dir("velmoutside");
        WriteCommandFile(dir / "comms.dat", {Delay("from comms")});
        // evil.dat holds two records against comms.dat's one, so reading it by mistake would show
        // up in the captions.
        WriteCommandFile(elsewhere_ / "evil.dat", {Delay("evil 1"), Delay("evil 2")});
        ASSERT_TRUE(WriteFileBytes(dir / "options.ini", std::string("[]\r\nCommands=") + value + "\r\n"));
        std::vector<Notice> told;
        {
            TCommandStore store(dir.Path());
            store.Notify = [&](const std::string& Text, bool Error) { told.push_back({Text, Error}); };
            store.Open();
            EXPECT_EQ(store.List().ListFileName, "comms.dat");
            EXPECT_EQ(CaptionsOf(store.List()), std::vector<std::string>{"from comms"});
            ASSERT_EQ(told.size(), 1u);
            EXPECT_FALSE(told[0].Error);
            EXPECT_NE(told[0].Text.find(std::string("\"") + value + "\""), std::string::npos) << told[0].Text;
            EXPECT_NE(told[0].Text.find("\"comms.dat\""), std::string::npos) << told[0].Text;
            // The first save puts the name that is used into options.ini.
            store.Save();
            // The first Save writes options.ini whole: the empty-named section with Commands, then
            // all eight column widths at their defaults, each section followed by a blank line.
            EXPECT_EQ(FileText(dir / "options.ini"),
                      "[]\r\nCommands=comms.dat\r\n\r\n[Columns]\r\n0=150\r\n1=150\r\n2=150\r\n"
                      "3=150\r\n4=150\r\n5=150\r\n6=150\r\n7=150\r\n\r\n");
        }
        // Told once: the next start finds nothing to tell.
        told.clear();
        // The second store finds comms.dat already named in options.ini, so there is nothing to
        // tell.
        TCommandStore again(dir.Path());
        again.Notify = [&](const std::string& Text, bool Error) { told.push_back({Text, Error}); };
        again.Open();
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(ReadCommandFile(elsewhere_ / "evil.dat").size(), 2u) << "the file named is never written";
    }
}

// A list whose name is not yet in options.ini gets it written on the first save; later saves of
// the same list write only the command file.
TEST_F(CommandStoreTest, EverySaveWritesTheListAndOptionsNamesItOnceItsNameIsNew) {
    WriteCommandFile(File("comms.dat"), {Delay("A")});
    Store().Open();
    Store().List().NewCommand(ckInternal)->Caption = "B";
    Store().Save();
    const std::vector<CommandRecord> saved = ReadCommandFile(File("comms.dat"));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0], Delay("A"));
    EXPECT_EQ(saved[1].Caption, "B");
    // No options.ini existed, so the save creates it with the list's name and the default widths.
    EXPECT_EQ(FileText(File("options.ini")),
              "[]\r\nCommands=comms.dat\r\n\r\n[Columns]\r\n0=150\r\n1=150\r\n2=150\r\n3=150\r\n4=150\r\n5=150\r\n6="
              "150\r\n7=150\r\n\r\n");

    // The name is in options.ini now: saves of the same list leave options.ini alone.
    ASSERT_TRUE(WriteFileBytes(File("options.ini"), "[]\r\nCommands=comms.dat\r\nMine=kept\r\n"));
    // options.ini was replaced by hand with an extra key; if the next save rewrote it, that key
    // would still be there but the exact text comparison would catch any other change.
    Store().List().GoTo(1)->Caption = "A2";
    Store().Save();
    EXPECT_EQ(FileText(File("options.ini")), "[]\r\nCommands=comms.dat\r\nMine=kept\r\n");
    // Take-over and restore save the same way through the list's own hook.
    Store().List().GoTo(2)->Caption = "B2";
    // PersistNow is the list's own save hook; it must write to the same file as Save does.
    Store().List().PersistNow();
    EXPECT_EQ(CaptionsOf(Store().List()), (std::vector<std::string>{"A2", "B2"}));
    EXPECT_EQ(ReadCommandFile(File("comms.dat")).back().Caption, "B2");
    EXPECT_TRUE(notices_.empty());
}

// options.ini with a comment, a foreign section, a line without "=", a lower-case "columns"
// section with a hex width and an unknown key, and a lower-case "commands" key.
TEST_F(CommandStoreTest, OptionsAreWrittenBackWhole) {
    ASSERT_TRUE(
        WriteFileBytes(File("options.ini"),
                       "; a comment\r\n[Other]\r\nKey=Value\r\nloose line\r\n[columns]\r\n1=0x64\r\nExtra=yes\r\n"
                       "[]\r\ncommands=work.dat\r\nMore=1\r\n"));
    WriteCommandFile(File("work.dat"), {Delay("W")});
    Store().Open();
    // "1=0x64" in the lower-case section is read as 100, so section names are matched without
    // regard to case.
    EXPECT_EQ(Store().ColumnWidths()[1], 100);
    // The expected text shows how the file is rewritten: the comment line is dropped, "commands"
    // comes back as "Commands", width 1 is replaced where it stood, and widths 0 and 2 to 7 are
    // appended after "Extra".
    Store().SaveOptions({10, 20, 30, 40, 50, 60, 70, 80});
    // Sections and keys in the order read, replaced keys where they stood, new ones at the end of
    // their section; the comment goes.
    EXPECT_EQ(FileText(File("options.ini")),
              "[Other]\r\nKey=Value\r\nloose line\r\n\r\n"
              "[columns]\r\n1=20\r\nExtra=yes\r\n0=10\r\n2=30\r\n3=40\r\n4=50\r\n5=60\r\n6=70\r\n7=80\r\n\r\n"
              "[]\r\nCommands=work.dat\r\nMore=1\r\n\r\n");
    // The widths handed in are the ones later saves keep.
    Store().SaveAs(File("renamed.dat"));
    // After SaveAs the column section still holds the widths given to SaveOptions, and only the
    // Commands value changes to the new name.
    EXPECT_NE(FileText(File("options.ini")).find("[columns]\r\n1=20\r\nExtra=yes\r\n0=10\r\n"), std::string::npos);
    EXPECT_NE(FileText(File("options.ini")).find("Commands=renamed.dat\r\n"), std::string::npos);
}

// Every way the store writes, each of which a read-only store must refuse.
void ExpectEveryWriteRefused(TCommandStore& Store, const std::string& Elsewhere, const std::string& Reason) {
    // Each entry is one way the store can write; every one must throw ECommandListReadOnly
    // carrying exactly the given reason, and a call that returns normally counts as a failure.
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"Save", [&] { Store.Save(); }},
        {"the list's own hook", [&] { Store.List().PersistNow(); }},
        {"SaveOptions",
         [&] {
             Store.SaveOptions({1, 2, 3, 4, 5});
         }},
        {"SaveAs", [&] { Store.SaveAs(Elsewhere + "saved.dat"); }},
        {"OpenFile", [&] { Store.OpenFile(Elsewhere + "other.dat"); }},
    };
    // The loop keeps going after a refusal, so every write path is tried even when an earlier one
    // fails the check.
    for (const auto& [what, write] : writes) {
        try {
            write();
            ADD_FAILURE() << what << " wrote";
        } catch (const ECommandListReadOnly& e) {
            EXPECT_EQ(e.what(), Reason) << what;
        }
    }
}

// A command file that another program holds open without sharing cannot be read; the store must
// then show an empty list, stay read-only and write nothing, not even a copy of unsaved changes.
TEST_F(CommandStoreTest, UnreadableCommandFileIsKeptOffAndNothingIsWrittenWhileItIs) {
    // One name with the usual extension and one without, to check how the unsaved-changes name is
    // formed from each.
    for (const char* name : {"comms.dat", "mylist"}) {
        SCOPED_TRACE(name);
        TempDir dir("velmkept"), other("velmkeptother");
        WriteCommandFile(dir / name, {Delay("Mine")});
        WriteCommandFile(other / "other.dat", {Delay("Other")});
        const std::string options = std::string("[]\r\nCommands=") + name + "\r\n";
        ASSERT_TRUE(WriteFileBytes(dir / "options.ini", options));
        std::vector<Notice> told;
        {
            // Another program holds the file open without sharing it.
            UniqueFileHandle lock(CreateFileA((dir / name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
            // Share mode 0 is what keeps the store from opening the file while this handle lives.
            ASSERT_TRUE(lock);
            TCommandStore store(dir.Path());
            store.Notify = [&](const std::string& Text, bool Error) { told.push_back({Text, Error}); };
            store.Open();
            // Exactly one error notice, which begins with the file's full path and says what
            // cannot be done while the file is unreadable.
            ASSERT_EQ(told.size(), 1u);
            EXPECT_TRUE(told[0].Error);
            EXPECT_EQ(told[0].Text.find("Velmora cannot read its command file \"" + (dir / name) + "\": "), 0u)
                << told[0].Text;
            EXPECT_NE(told[0].Text.find("nothing can be managed or unmanaged"), std::string::npos) << told[0].Text;
            EXPECT_TRUE(store.KeptOff());
            ASSERT_TRUE(store.ReadOnly());
            // The reason given for refusing writes is the same text as the notice.
            EXPECT_EQ(store.ReadOnlyReason(), told[0].Text);
            EXPECT_EQ(store.List().Count(), 0);
            // The list is empty, yet it still points at the unreadable file, so a later start can
            // read it again.
            EXPECT_EQ(store.ListPath(), dir / name);

            // A change is made so that every save below would have something to write.
            store.List().NewCommand(ckInternal)->Caption = "Changed";
            ExpectEveryWriteRefused(store, other.Path(), store.ReadOnlyReason());
        }
        // The user's file, options.ini and the folder are as they were.
        EXPECT_EQ(ReadCommandFile(dir / name), std::vector<CommandRecord>{Delay("Mine")});
        // The lock has been released, so these reads show the state left on disk. FileText gives
        // "(missing)" for a file that does not exist.
        EXPECT_EQ(FileText(dir / "options.ini"), options);
        // The unsaved-changes name is the list's name up to its extension plus " (unsaved
        // changes).dat", so "mylist" and "comms.dat" would give these two names.
        EXPECT_EQ(FileText(dir / "mylist (unsaved changes).dat"), "(missing)");
        EXPECT_EQ(FileText(dir / "comms (unsaved changes).dat"), "(missing)");
        EXPECT_EQ(FileText(other / "saved.dat"), "(missing)");
    }
}

// Read-only can be set from outside before Open; the list is still read and shown, but every write
// is refused.
TEST_F(CommandStoreTest, ReadOnlyForAnyReasonRefusesEveryWriteAndKeepsTheFirstReason) {
    WriteCommandFile(File("comms.dat"), {Delay("Mine")});
    WriteCommandFile(elsewhere_ / "other.dat", {Delay("Other")});
    Store().SetReadOnly("Another copy of Velmora is open.");
    Store().Open();
    EXPECT_FALSE(Store().KeptOff());
    EXPECT_EQ(CaptionsOf(Store().List()), std::vector<std::string>{"Mine"}) << "the list is still shown";
    // A later reason does not replace the first.
    Store().SetReadOnly("A later reason.");
    EXPECT_EQ(Store().ReadOnlyReason(), "Another copy of Velmora is open.");
    Store().List().GoTo(1)->Caption = "Changed";
    ExpectEveryWriteRefused(Store(), elsewhere_.Path(), "Another copy of Velmora is open.");
    EXPECT_EQ(ReadCommandFile(File("comms.dat")), std::vector<CommandRecord>{Delay("Mine")});
    // Not even options.ini is created, although a normal first save would write it.
    EXPECT_EQ(FileText(File("options.ini")), "(missing)");
    EXPECT_TRUE(notices_.empty());
}

// A leftover unsaved-changes file for the current list is reported on every start, not only the
// first, and it does not make the store read-only.
TEST_F(CommandStoreTest, ALeftOverFileOfUnsavedChangesIsNamedAtEveryStart) {
    WriteCommandFile(File("work.dat"), {Delay("Mine")});
    ASSERT_TRUE(WriteFileBytes(File("options.ini"), "[]\r\nCommands=work.dat\r\n"));
    // The leftover's name is built from work.dat, the list that options.ini names.
    WriteCommandFile(File("work (unsaved changes).dat"), {Delay("Managed while kept off")});
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        std::vector<Notice> told;
        TCommandStore store(dir_.Path());
        store.Notify = [&](const std::string& Text, bool Error) { told.push_back({Text, Error}); };
        store.Open();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_FALSE(told[0].Error);
        EXPECT_NE(told[0].Text.find("\"" + File("work (unsaved changes).dat") + "\""), std::string::npos)
            << told[0].Text;
        EXPECT_FALSE(store.ReadOnly());
    }
    // Another list's left-over is not this one's.
    ASSERT_TRUE(MoveFileA(File("work (unsaved changes).dat").c_str(), File("comms (unsaved changes).dat").c_str()));
    // The leftover now belongs by name to comms.dat, while the open list is work.dat, so nothing
    // is reported.
    Store().Open();
    EXPECT_TRUE(notices_.empty());
}

// Opening a file saves the current list first, then copies the opened file into the folder under
// its own name and works on that copy from then on.
TEST_F(CommandStoreTest, OpenFileSavesTheReplacedListAndKeepsTheOpenedOneInTheFolder) {
    WriteCommandFile(File("comms.dat"), {Delay("Current")});
    WriteCommandFile(elsewhere_ / "other.dat", {Delay("Other 1"), Delay("Other 2")});
    Store().Open();
    Store().List().GoTo(1)->Caption = "Current, changed";

    // The folder has no other.dat yet, so no backup is needed and no notice is sent.
    Store().OpenFile(elsewhere_ / "other.dat");
    EXPECT_EQ(CaptionsOf(Store().List()), (std::vector<std::string>{"Other 1", "Other 2"}));
    EXPECT_EQ(Store().ListPath(), File("other.dat"));
    // The edit made before OpenFile reached comms.dat, so changes are not lost when the list is
    // replaced.
    EXPECT_EQ(ReadCommandFile(File("comms.dat")).at(0).Caption, "Current, changed") << "saved before it was replaced";
    EXPECT_EQ(ReadCommandFile(File("other.dat")), ReadCommandFile(elsewhere_ / "other.dat"));
    EXPECT_NE(FileText(File("options.ini")).find("[]\r\nCommands=other.dat\r\n"), std::string::npos);
    EXPECT_TRUE(notices_.empty()) << "no file of that name was in the folder";

    // The opened list saves into the folder from now on, through its hook too.
    Store().List().GoTo(1)->Caption = "Other 1, changed";
    // The hook writes to the folder's copy; the opened original elsewhere keeps its first caption.
    Store().List().PersistNow();
    EXPECT_EQ(ReadCommandFile(File("other.dat")).at(0).Caption, "Other 1, changed");
    EXPECT_EQ(ReadCommandFile(elsewhere_ / "other.dat").at(0).Caption, "Other 1");

    // Opening the folder's own file again keeps no copy.
    Store().OpenFile(File("comms.dat"));
    // The file lies in the folder itself and already holds this list, so no copy or notice is
    // made.
    EXPECT_EQ(CaptionsOf(Store().List()), std::vector<std::string>{"Current, changed"});
    EXPECT_TRUE(notices_.empty());
}

// When the folder holds a different list under the opened file's name, that list is moved to the
// first free backup name: "(backup)", then "(backup 2)", "(backup 3)" and so on, skipping names
// used by files or folders.
TEST_F(CommandStoreTest, ADifferentFileOfTheSameNameIsKeptUnderAFreeBackupName) {
    struct Case {
        const char* what;
        const char* name;
        std::vector<const char*> taken;  // names already in the folder (a trailing backslash: a folder)
        const char* copy;
    };
    // The backup suffix goes before the last dot only, so "my.list.dat" becomes "my.list
    // (backup).dat".
    const Case cases[] = {
        {"the first copy", "comms.dat", {}, "comms (backup).dat"},
        {"an older copy and a folder in the way",
         "comms.dat",
         {"comms (backup).dat", "comms (backup 2).dat\\"},
         "comms (backup 3).dat"},
        {"a name with more than one dot", "my.list.dat", {}, "my.list (backup).dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("velmcopy"), other("velmother");
        WriteCommandFile(dir / "comms.dat", {Delay("Current")});
        // comms.dat is always written because options.ini must name a readable list; for the third
        // case the named file is written too.
        if (std::string(c.name) != "comms.dat")
            WriteCommandFile(dir / c.name, {Delay("Current")});
        for (const char* taken : c.taken) {
            const std::string path = dir / taken;
            // A trailing backslash in the case means the name is taken by a folder, so the second
            // case has to skip both "(backup)" and "(backup 2)" and ends at "(backup 3)".
            if (path.back() == '\\')
                ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
            else
                WriteCommandFile(path, {Delay("An older copy")});
        }
        ASSERT_TRUE(WriteFileBytes(dir / "options.ini", std::string("[]\r\nCommands=") + c.name + "\r\n"));
        WriteCommandFile(other / c.name, {Delay("Opened")});
        std::vector<Notice> told;
        TCommandStore store(dir.Path());
        store.Notify = [&](const std::string& Text, bool Error) { told.push_back({Text, Error}); };
        store.Open();

        // The opened file differs from the folder's file of the same name, so one informing notice
        // names the bare file name and its backup name.
        store.OpenFile(other / c.name);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_FALSE(told[0].Error);
        EXPECT_EQ(told[0].Text, std::string("The command list that was in \"") + c.name + "\" is kept in \"" + c.copy +
                                    "\": open it from the File menu to use it again.");
        // The backup holds the folder's former list, and the name itself now holds the opened one.
        EXPECT_EQ(ReadCommandFile(dir / c.copy), std::vector<CommandRecord>{Delay("Current")});
        EXPECT_EQ(ReadCommandFile(dir / c.name), std::vector<CommandRecord>{Delay("Opened")});
        for (const char* taken : c.taken)
            if (std::string(taken).back() != '\\') {
                EXPECT_EQ(ReadCommandFile(dir / taken), std::vector<CommandRecord>{Delay("An older copy")});
            }

        // The same list once more: the file already holds it, nothing more is kept.
        store.OpenFile(other / c.name);
        // The folder's file already has the same contents as the opened one, so nothing more is
        // kept or told.
        EXPECT_EQ(told.size(), 1u);
    }
}

// SaveAs writes the chosen file and also keeps the list in the folder under the chosen name,
// moving a different list already there to a backup name; the old folder file stays as it was.
TEST_F(CommandStoreTest, SaveAsWritesTheChosenFileAndKeepsTheListInTheFolderUnderItsName) {
    WriteCommandFile(File("comms.dat"), {Delay("Mine")});
    WriteCommandFile(File("new.dat"), {Delay("Older new")});
    Store().Open();

    Store().SaveAs(elsewhere_ / "new.dat");
    EXPECT_EQ(ReadCommandFile(elsewhere_ / "new.dat"), std::vector<CommandRecord>{Delay("Mine")});
    EXPECT_EQ(ReadCommandFile(File("new.dat")), std::vector<CommandRecord>{Delay("Mine")});
    // The folder's earlier new.dat differed, so it was kept as "new (backup).dat" and reported in
    // one notice.
    EXPECT_EQ(ReadCommandFile(File("new (backup).dat")), std::vector<CommandRecord>{Delay("Older new")});
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].Text.find("\"new (backup).dat\""), std::string::npos) << notices_[0].Text;
    EXPECT_EQ(Store().List().ListFileName, "new.dat");
    EXPECT_NE(FileText(File("options.ini")).find("Commands=new.dat\r\n"), std::string::npos);
    EXPECT_EQ(ReadCommandFile(File("comms.dat")), std::vector<CommandRecord>{Delay("Mine")}) << "left as it was";

    // Saved as a file of the folder itself: that is the list's file, no copy.
    Store().SaveAs(File("third.dat"));
    // third.dat did not exist in the folder, so it becomes the list's file with no backup and no
    // further notice.
    EXPECT_EQ(ReadCommandFile(File("third.dat")), std::vector<CommandRecord>{Delay("Mine")});
    EXPECT_EQ(notices_.size(), 1u);
    EXPECT_EQ(Store().ListPath(), File("third.dat"));
}

// Save Commands As onto a file that holds another list: that list, and the entries it manages,
// is kept beside it under the first free backup name before the file is written over.
TEST_F(CommandStoreTest, SaveAsOntoAnotherListKeepsThatListBesideIt) {
    WriteCommandFile(File("comms.dat"), {Delay("Mine")});
    WriteCommandFile(elsewhere_ / "other.dat", {Delay("Other")});
    // "other (backup).dat" is taken, so the list moved aside from other.dat has to get "(backup
    // 2)".
    WriteCommandFile(elsewhere_ / "other (backup).dat", {Delay("Older copy")});
    WriteCommandFile(File("second.dat"), {Delay("Second")});
    Store().Open();

    Store().SaveAs(elsewhere_ / "other.dat");
    EXPECT_EQ(ReadCommandFile(elsewhere_ / "other.dat"), std::vector<CommandRecord>{Delay("Mine")});
    // Outside the folder the former list is kept beside the chosen file, in that other folder.
    EXPECT_EQ(ReadCommandFile(elsewhere_ / "other (backup 2).dat"), std::vector<CommandRecord>{Delay("Other")});
    EXPECT_EQ(ReadCommandFile(elsewhere_ / "other (backup).dat"), std::vector<CommandRecord>{Delay("Older copy")});
    EXPECT_EQ(ReadCommandFile(File("other.dat")), std::vector<CommandRecord>{Delay("Mine")});
    ASSERT_EQ(notices_.size(), 1u);
    // For a file outside the folder the notice quotes full paths, while a backup inside the folder
    // is quoted by bare name.
    EXPECT_EQ(notices_[0].Text, "The command list that was in \"" + (elsewhere_ / "other.dat") + "\" is kept in \"" +
                                    (elsewhere_ / "other (backup 2).dat") +
                                    "\": open it from the File menu to use it again.");

    // A file of Velmora's own folder.
    Store().SaveAs(File("second.dat"));
    EXPECT_EQ(ReadCommandFile(File("second.dat")), std::vector<CommandRecord>{Delay("Mine")});
    EXPECT_EQ(ReadCommandFile(File("second (backup).dat")), std::vector<CommandRecord>{Delay("Second")});
    ASSERT_EQ(notices_.size(), 2u);
    EXPECT_NE(notices_[1].Text.find("\"second (backup).dat\""), std::string::npos) << notices_[1].Text;

    // Onto the file that already holds this very list: nothing to keep.
    Store().SaveAs(elsewhere_ / "other.dat");
    // Both files already hold this list, so neither save makes a backup, as the notice count and
    // the missing backup names show.
    Store().SaveAs(File("second.dat"));
    EXPECT_EQ(notices_.size(), 2u);
    EXPECT_FALSE(FileExists(elsewhere_ / "other (backup 3).dat"));
    EXPECT_FALSE(FileExists(File("second (backup 2).dat")));
}

// A file that cannot be read when opened throws EFileError; the current list, its path and the
// folder stay unchanged.
TEST_F(CommandStoreTest, AFileThatCannotBeOpenedLeavesTheListInPlace) {
    WriteCommandFile(File("comms.dat"), {Delay("Current")});
    WriteCommandFile(elsewhere_ / "locked.dat", {Delay("Locked")});
    Store().Open();
    // Share mode 0 again keeps the store from reading the file.
    UniqueFileHandle lock(CreateFileA((elsewhere_ / "locked.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_THROW(Store().OpenFile(elsewhere_ / "locked.dat"), EFileError);
    EXPECT_EQ(CaptionsOf(Store().List()), std::vector<std::string>{"Current"});
    EXPECT_EQ(Store().ListPath(), File("comms.dat"));
    EXPECT_FALSE(FileExists(File("locked.dat")));
}

}  // namespace

namespace {

// What a folder holds, name by name, with each file's bytes.
std::vector<std::pair<std::string, std::string>> FolderContents(const TempDir& Dir) {
    // Lists the folder's entries with each file's text, sorted by name so that comparisons do not
    // depend on the order the entries are found in.
    std::vector<std::pair<std::string, std::string>> found;
    WIN32_FIND_DATAA data;
    UniqueFindHandle find(FindFirstFileA((Dir / "*").c_str(), &data));
    // If the search finds nothing, an empty list is returned.
    if (!find)
        return found;
    do {
        const std::string name = data.cFileName;
        // "." and ".." are what the search returns for the folder itself and its parent, so they
        // are left out.
        if (name != "." && name != "..")
            found.push_back({name, FileText(Dir / name)});
    } while (FindNextFileA(find.Get(), &data));
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// InstallPreparedList copies a prepared list in as comms.dat only when the folder has no command
// file; it returns whether it copied.
TEST_F(CommandStoreTest, APreparedListBecomesTheFirstCommandFileAndNeverReplacesOne) {
    WriteCommandFile(elsewhere_ / "office.dat", {Delay("Office 1"), Delay("Office 2")});
    // The prepared file's bytes, to check that the copy is byte for byte the same.
    const std::string prepared = FileText(elsewhere_ / "office.dat");

    // A first install: the folder has no command file.
    EXPECT_TRUE(TCommandStore::InstallPreparedList(dir_.Path(), elsewhere_ / "office.dat"));
    // After the first install the folder holds only comms.dat; no options.ini is written.
    EXPECT_EQ((FolderContents(dir_)), (std::vector<std::pair<std::string, std::string>>{{"comms.dat", prepared}}));
    ASSERT_EQ(ReadCommandFile(File("comms.dat")).size(), 2u);

    // Later the user's own list is there: it stays as it is.
    WriteCommandFile(File("comms.dat"), {Delay("Mine")});
    const std::string mine = FileText(File("comms.dat"));
    // With the user's own comms.dat present, the call returns false and the folder is unchanged.
    EXPECT_FALSE(TCommandStore::InstallPreparedList(dir_.Path(), elsewhere_ / "office.dat"));
    EXPECT_EQ((FolderContents(dir_)), (std::vector<std::pair<std::string, std::string>>{{"comms.dat", mine}}));

    // A prepared list that is not there is an error, and no file is made.
    TempDir fresh("velmfresh");
    // A missing prepared file throws EFileError and leaves the fresh folder empty.
    EXPECT_THROW(TCommandStore::InstallPreparedList(fresh.Path(), elsewhere_ / "missing.dat"), EFileError);
    EXPECT_TRUE(FolderContents(fresh).empty());
}

// RemoveEmptyList removes the command file and options.ini only when the list was read and has no
// commands; a list with a command or an unreadable list leaves the folder untouched.
TEST_F(CommandStoreTest, OnlyAnEmptyListThatWasReadIsRemovedWithOptions) {
    struct Case {
        const char* what;
        std::vector<CommandRecord> list;
        bool lock;  // another program holds the command file: it is kept off
        bool removed;
    };
    const Case cases[] = {
        {"an empty list", {}, false, true},
        {"a list with a command", {Delay("Left")}, false, false},
        {"an empty list that cannot be read", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("velmempty");
        WriteCommandFile(dir / "work.dat", c.list);
        ASSERT_TRUE(WriteFileBytes(dir / "options.ini", "[]\r\nCommands=work.dat\r\n"));
        ASSERT_TRUE(WriteFileBytes(dir / "other.dat", "kept"));
        const auto before = FolderContents(dir);
        bool removed = false;
        {
            // Only the third case takes the lock; the others pass INVALID_HANDLE_VALUE, so nothing
            // is held.
            UniqueFileHandle lock(c.lock ? CreateFileA((dir / "work.dat").c_str(), GENERIC_READ, 0, nullptr,
                                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                         : INVALID_HANDLE_VALUE);
            TCommandStore store(dir.Path());
            // The locked case sends a notice; this callback ignores it so that the check stays on
            // the removal.
            store.Notify = [](const std::string&, bool) {};
            store.Open();
            // The call runs inside the lock's scope, so in the locked case the store is still kept
            // off when it decides.
            removed = store.RemoveEmptyList();
        }
        EXPECT_EQ(removed, c.removed);
        // Only other.dat survives a removal, which shows that both work.dat and options.ini went.
        if (c.removed)
            EXPECT_EQ((FolderContents(dir)), (std::vector<std::pair<std::string, std::string>>{{"other.dat", "kept"}}));
        else
            EXPECT_EQ(FolderContents(dir), before);
    }
}

namespace {

// Open Commands and Save Commands As keep the list in the folder under the chosen file's name:
// options.ini, a journal, the program, a device, a name Windows would shorten or options.ini would
// not read back are refused before anything is read or written, wherever the chosen file lies.
TEST_F(CommandStoreTest, OpenAndSaveAsRefuseEveryFileButACommandFile) {
    // Sets the scene: options.ini, a journal, a program file and a non-.dat file are present, and
    // a readable list named options.ini lies elsewhere, so any refusal below cannot come from a
    // file that is missing or unreadable.
    WriteCommandFile(File("comms.dat"), {Delay("Mine")});
    WriteCommandFile(elsewhere_ / "options.ini", {Delay("A list named like the settings")});
    Store().Open();
    // The save puts Commands=comms.dat into options.ini, which the check two steps below confirms
    // before the cases run.
    Store().Save();
    ASSERT_TRUE(WriteFileBytes(File("comms.dat.journal"), "journal"));
    ASSERT_TRUE(WriteFileBytes(File("Velm.exe"), "MZ program"));
    ASSERT_TRUE(WriteFileBytes(elsewhere_ / "office.lst", "not a list"));
    // Both folders are recorded so that every refused call can be shown to have changed nothing.
    const auto folderBefore = FolderContents(dir_);
    const auto elsewhereBefore = FolderContents(elsewhere_);
    ASSERT_NE(FileText(File("options.ini")).find("Commands=comms.dat"), std::string::npos);

    struct Case {
        std::string path;
        const char* why;  // a part of the reason
    };
    // Each path with a piece of the reason its message must contain: a wrong extension, a trailing
    // dot or blank, a device name even with an extension, "..", a leading blank, or a folder with
    // no file name.
    const Case cases[] = {
        {File("options.ini"), "ends in \".dat\""},
        {File("options.ini."), "dot or blank at the end"},
        {File("comms.dat."), "dot or blank at the end"},
        {File("comms.dat "), "dot or blank at the end"},
        {File("comms.dat.journal"), "ends in \".dat\""},
        {File("Velm.exe"), "ends in \".dat\""},
        {File("CON"), "device"},
        {File("NUL"), "device"},
        {File("COM1.txt"), "device"},
        {File("CON.dat"), "device"},
        {File("list..dat"), "\"..\""},
        {File(" comms.dat"), "begins with a blank"},
        // Elsewhere too: the list would be kept in the folder under that name.
        {elsewhere_ / "options.ini", "ends in \".dat\""},
        {elsewhere_ / "office.lst", "ends in \".dat\""},
        {elsewhere_ / "mylist", "ends in \".dat\""},
        {elsewhere_.Path(), "no file is named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each path is tried with OpenFile and with SaveAs, since both must refuse it.
        for (const bool open : {true, false}) {
            try {
                if (open)
                    Store().OpenFile(c.path);
                else
                    Store().SaveAs(c.path);
                ADD_FAILURE() << (open ? "opened" : "saved");
            } catch (const ENotACommandFile& e) {
                // The message begins with a phrase for Open or for SaveAs, then quotes the path
                // and gives the reason.
                const std::string text = e.what();
                EXPECT_EQ(text.find(open ? "Velmora cannot open " : "Velmora cannot save the command list as "), 0u)
                    << text;
                EXPECT_NE(text.find(Quoted(c.path)), std::string::npos) << text;
                EXPECT_NE(text.find(c.why), std::string::npos) << text;
            }
            // Checked after every attempt: neither folder, the list nor its path has changed.
            EXPECT_EQ(FolderContents(dir_), folderBefore);
            EXPECT_EQ(FolderContents(elsewhere_), elsewhereBefore);
            EXPECT_EQ(CaptionsOf(Store().List()), std::vector<std::string>{"Mine"});
            EXPECT_EQ(Store().ListPath(), File("comms.dat"));
        }
    }
    EXPECT_TRUE(notices_.empty());

    // A command file's name is taken, in the folder and elsewhere, in any case of its extension.
    Store().SaveAs(File("second.DAT"));
    // An upper-case ".DAT" is accepted, and the path keeps the case it was given.
    EXPECT_EQ(Store().ListPath(), File("second.DAT"));
    Store().SaveAs(elsewhere_ / "third.dat");
    // Saving to a file elsewhere also keeps the list in the folder under that name.
    EXPECT_EQ(ReadCommandFile(File("third.dat")), std::vector<CommandRecord>{Delay("Mine")});
    Store().OpenFile(File("comms.dat"));
    EXPECT_EQ(CaptionsOf(Store().List()), std::vector<std::string>{"Mine"});
}

}  // namespace
