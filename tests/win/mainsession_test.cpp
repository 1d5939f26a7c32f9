// The main window's session without a window: its start (store, read-only reasons, lock, a step
// left in flight, the scans), and every change, named by the items the window's rows carry, with
// a user that answers the session's questions as the test tells it to.
#include "win/mainsession.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "core/fileio.h"
#include "core/journal.h"
#include "win/entryscans.h"
#include "support/commandfiles.h"
#include "support/entriesfixture.h"
#include "win/commandstore.h"
#include "win/listlock.h"
#include "win/takeover.h"
#include "win/userplaces.h"

using namespace wintest;

namespace {

// Answers the session as the test says, and notes what it was told and asked.
class TTestUser : public TMainSession::TUser {
public:
    struct TTold {
        std::string Text;
        TTone Tone;
    };
    void Tell(const std::string& Text, TTone Tone) override { Told.push_back({Text, Tone}); }
    bool DropInsteadOfRestoring(const TCommand& Command, const std::string& OtherProgram) override {
        DropAsked.push_back(Command.Caption + "|" + OtherProgram);
        return Drop;
    }
    bool StartThisCopyInstead(const std::string&, const std::string&) override {
        ++RepointAsked;
        return false;
    }

    std::vector<TTold> Told;
    std::vector<std::string> DropAsked;
    int RepointAsked = 0;
    bool Drop = false;
};

CommandRecord Delay(const std::string& Caption) {
    return {ckInternal, 0, "", "", 100, Caption, 1};
}

std::vector<std::string> CaptionsOf(const TCommandList& List) {
    std::vector<std::string> captions;
    for (const TCommand* command : List)
        captions.push_back(command->Caption);
    return captions;
}

TCommand* CommandNamed(const TCommandList& List, const std::string& Caption) {
    for (TCommand* command : List)
        if (command->Caption == Caption)
            return command;
    return nullptr;
}

class MainSessionTest : public StartupEntriesTest {
protected:
    std::string File(const std::string& Name) const { return App / Name; }
    // The user's own list, where this user keeps it for the test.
    std::string OwnFile(const std::string& Name) const { return LocalAppData / ("Velmora\\" + Name); }
    std::vector<std::string> CaptionsInFile(const std::string& Path) {
        std::vector<std::string> captions;
        for (const CommandRecord& record : ReadCommandFile(Path))
            captions.push_back(record.Caption);
        return captions;
    }
    std::vector<std::string> CaptionsInFile() { return CaptionsInFile(File("comms.dat")); }
    std::vector<std::string> CaptionsInOwnFile() { return CaptionsInFile(OwnFile("comms.dat")); }

    OwnValueGuard ownValue_;
    TTestUser user_;
};

TEST_F(MainSessionTest, OpensManagesAndUnmanagesEntriesNamedByTheirItems) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Session", "\"C:\\Tools\\tray.exe\" -min");
    PutRunValue(HKEY_CURRENT_USER, "Velm Session Other", "C:\\Tools\\other.exe");
    ASSERT_GE(Places.StartupFolders.size(), 2u);
    const std::string inStartup = PutStartupFile(1, "Velm Session.lnk", "shortcut bytes");
    {
        TMainSession session(Places, user_);
        session.Open();
        TRegStartItem* value = ItemOf(session.RunValues(), "Velm Session", HKCU_ROOT);
        TStartMenuItem* file = ItemOf(session.StartupFiles(), "Velm Session.lnk", 1);
        ASSERT_NE(value, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(session.ReadOnly());

        std::vector<std::wstring> refused;
        session.ManageRunValues({value}, refused);
        session.ManageStartupFiles({file}, refused);
        EXPECT_TRUE(refused.empty());
        // The user's own entries go into the user's own list, not the list for everyone.
        EXPECT_EQ(CaptionsOf(session.OwnCommands()), (std::vector<std::string>{"Velm Session", "Velm Session.lnk"}));
        EXPECT_EQ(session.Commands().Count(), 0);
        EXPECT_EQ(CaptionsInOwnFile(), CaptionsOf(session.OwnCommands())) << "saved at once";
        EXPECT_TRUE(FileExists(session.OwnPlaces().StoredFilePath(1, "Velm Session.lnk")));
        std::string data;
        EXPECT_FALSE(ReadRunValue(HKEY_CURRENT_USER, "Velm Session", data));
        EXPECT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Session Other", data)) << "only the named entry";
        EXPECT_FALSE(FileExists(inStartup));
        EXPECT_EQ(ItemOf(session.RunValues(), "Velm Session", HKCU_ROOT), nullptr);

        session.Unmanage({CommandNamed(session.OwnCommands(), "Velm Session")});
        ASSERT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Session", data));
        EXPECT_EQ(data, "\"C:\\Tools\\tray.exe\" -min");
        EXPECT_NE(ItemOf(session.RunValues(), "Velm Session", HKCU_ROOT), nullptr) << "listed again";
        EXPECT_EQ(CaptionsInOwnFile(), (std::vector<std::string>{"Velm Session.lnk"}));
        EXPECT_TRUE(user_.DropAsked.empty());

        TCommandStore::TColumnWidths widths = {10, 20, 30, 40, 50};
        session.Close(widths);
    }
    // The window's widths went into options.ini at the close, the user's own and the machine's;
    // the stored file stays managed in the user's own list.
    for (const std::string& folder : {Places.Folder, LocalAppData / "Velmora\\"}) {
        TCommandStore store(folder);
        store.Open();
        EXPECT_EQ(store.ColumnWidths(), (TCommandStore::TColumnWidths{10, 20, 30, 40, 50, 150, 150, 150})) << folder;
    }
    TCommandStore own(LocalAppData / "Velmora\\");
    own.Open();
    EXPECT_EQ(CaptionsOf(own.List()), (std::vector<std::string>{"Velm Session.lnk"}));
    EXPECT_TRUE(FileExists(LocalAppData / "Velmora\\startmenu\\1\\Velm Session.lnk"));
}

TEST_F(MainSessionTest, ACommandWhoseEntryCameBackGoesOnlyWhenTheUserSaysSo) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Came Back", "C:\\Tools\\back.exe -v1");
    TMainSession session(Places, user_);
    session.Open();
    std::vector<std::wstring> refused;
    session.ManageRunValues({ItemOf(session.RunValues(), "Velm Came Back", HKCU_ROOT)}, refused);
    TCommand* command = CommandNamed(session.OwnCommands(), "Velm Came Back");
    ASSERT_NE(command, nullptr);

    // The program writes its value again, with the same program: asked with no other program.
    PutRunValue(HKEY_CURRENT_USER, "Velm Came Back", "C:\\Tools\\back.exe -v2");
    user_.Drop = false;
    session.Unmanage({command});
    EXPECT_EQ(user_.DropAsked, (std::vector<std::string>{"Velm Came Back|"}));
    EXPECT_EQ(session.OwnCommands().Count(), 1) << "No keeps the command";

    // A value of that name that starts another program is named in the question.
    PutRunValue(HKEY_CURRENT_USER, "Velm Came Back", "C:\\Other\\thing.exe");
    user_.Drop = true;
    session.Unmanage({command});
    EXPECT_EQ(user_.DropAsked.back(), "Velm Came Back|C:\\Other\\thing.exe");
    EXPECT_EQ(session.OwnCommands().Count(), 0);
    EXPECT_TRUE(CaptionsInOwnFile().empty());
    std::string data;
    ASSERT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Came Back", data));
    EXPECT_EQ(data, "C:\\Other\\thing.exe") << "nothing written over the value";
}

TEST_F(MainSessionTest, MovesDeletesAddsAndTicksAreSavedAtOnce) {
    WriteCommandFile(File("comms.dat"), {Delay("A"), Delay("B"), Delay("C"), Delay("D"), Delay("E")});
    TMainSession session(Places, user_);
    session.Open();
    TCommandList& list = session.Commands();
    TCommand* a = CommandNamed(list, "A");
    TCommand* b = CommandNamed(list, "B");
    TCommand* d = CommandNamed(list, "D");
    TCommand* e = CommandNamed(list, "E");

    EXPECT_TRUE(session.MoveUp({d, b}));
    EXPECT_EQ(CaptionsInFile(), (std::vector<std::string>{"B", "A", "D", "C", "E"}));
    EXPECT_FALSE(session.MoveUp({b, d})) << "the first is at the top";
    EXPECT_TRUE(session.MoveDown({b, d}));
    EXPECT_EQ(CaptionsInFile(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_FALSE(session.MoveDown({e}));

    session.Delete({a, CommandNamed(list, "C")});
    EXPECT_EQ(CaptionsInFile(), (std::vector<std::string>{"B", "D", "E"}));

    TCommand* added = session.AddCommand(ckInternal);
    added->Caption = "F";
    session.AddedCommandKept();
    EXPECT_EQ(CaptionsInFile(), (std::vector<std::string>{"B", "D", "E", "F"}));
    TCommand* dropped = session.AddCommand(ckInternal);
    session.AddedCommandDropped(dropped);
    EXPECT_EQ(CaptionsOf(list), (std::vector<std::string>{"B", "D", "E", "F"}));

    EXPECT_FALSE(session.SetEnabled(*d, true)) << "already enabled: nothing written";
    EXPECT_TRUE(session.SetEnabled(*d, false));
    EXPECT_EQ(ReadCommandFile(File("comms.dat"))[1].Enabled, 0);
}

TEST_F(MainSessionTest, AnotherCopyHoldingTheListMakesEveryChangeRefusedAndNothingWritten) {
    // The machine's entry: the list for everyone is the one another copy holds.
    PutRunValue(HKEY_LOCAL_MACHINE, "Velm Locked", "C:\\Tools\\locked.exe");
    WriteCommandFile(File("comms.dat"), {Delay("A")});
    TListLock other;
    ASSERT_EQ(other.Take(Places.Folder), TListLock::Held);
    // The other copy's lock is held on this thread; the session asks from a thread of its own,
    // as another process would.
    TMainSession* opened = nullptr;
    TMainSession session(Places, user_);
    std::thread([&] {
        session.Open();
        opened = &session;
    }).join();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(session.ReadOnly());
    ASSERT_FALSE(user_.Told.empty());
    EXPECT_EQ(user_.Told.back().Tone, TTestUser::Information);
    EXPECT_NE(user_.Told.back().Text.find("Another copy of Velmora is open on this computer"), std::string::npos);

    std::vector<std::wstring> refused;
    EXPECT_THROW(session.ManageRunValues({ItemOf(session.RunValues(), "Velm Locked", HKLM_ROOT)}, refused),
                 ECommandListReadOnly);
    std::string data;
    EXPECT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, "Velm Locked", data));
    EXPECT_THROW(session.Delete({session.Commands().First()}), ECommandListReadOnly);
    session.Close({1, 1, 1, 1, 1});
    EXPECT_FALSE(FileExists(File("options.ini"))) << "a read-only session writes nothing";
    EXPECT_EQ(CaptionsInFile(), (std::vector<std::string>{"A"}));
}

TEST_F(MainSessionTest, WithoutRightsItOpensReadOnlyWithTheReasonAndRegistersNothing) {
    DeleteRunValue(HKEY_LOCAL_MACHINE, kOwnValueName);
    for (auto rights : {TMainSession::NeedsRights, TMainSession::CannotWrite}) {
        TTestUser user;
        TMainSession session(Places, user);
        session.Open(rights);
        EXPECT_TRUE(session.ReadOnly());
        EXPECT_NE(session.ReadOnlyReason().find(rights == TMainSession::NeedsRights ? "needs administrator rights"
                                                                                    : "cannot write to its folder"),
                  std::string::npos)
            << session.ReadOnlyReason();
        std::string data;
        EXPECT_FALSE(ReadRunValue(HKEY_LOCAL_MACHINE, kOwnValueName, data));
        EXPECT_EQ(user.RepointAsked, 0);
    }
}

TEST_F(MainSessionTest, ADamagedNoteOfAStepInFlightIsKeptAsideAndTold) {
    WriteCommandFile(File("comms.dat"), {Delay("A")});
    ASSERT_TRUE(WriteFileBytes(File("comms.dat.journal"), "not a journal at all"));
    TMainSession session(Places, user_);
    session.Open();
    EXPECT_FALSE(FileExists(File("comms.dat.journal")));
    EXPECT_TRUE(FileExists(File("comms.dat.journal (damaged)")));
    ASSERT_FALSE(user_.Told.empty());
    EXPECT_EQ(user_.Told.back().Tone, TTestUser::Warning);
    EXPECT_NE(user_.Told.back().Text.find("kept it as"), std::string::npos);
    EXPECT_FALSE(session.ReadOnly());
}

// One manage pass over entries of both kinds: the machine's go into the list for everyone, the
// user's own into the user's list, each list saved at once; the user's list has its own storage
// folder and its own journal, and both lists are what the session shows.
TEST_F(MainSessionTest, TheMachinesEntriesGoIntoTheListForEveryoneAndTheUsersIntoTheirOwn) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Both User", "\"C:\\Tools\\user.exe\" -u");
    PutRunValue(HKEY_LOCAL_MACHINE, "Velm Both Machine", "\"C:\\Tools\\machine.exe\" -m");
    const std::string common = PutStartupFile(0, "Velm Both Common.txt", "for everyone");
    const std::string own = PutStartupFile(1, "Velm Both Own.txt", "mine");
    TMainSession session(Places, user_);
    session.Open();
    EXPECT_FALSE(session.ReadOnly());
    EXPECT_FALSE(session.OwnReadOnly());
    EXPECT_EQ(session.OwnPlaces().Folder, LocalAppData / "Velmora\\");
    EXPECT_EQ(session.OwnPlaces().UserSid, ProcessUserSid());
    EXPECT_EQ(session.OwnName(), AccountNameOf(ProcessUserSid()));

    TRegStartItem* userValue = ItemOf(session.RunValues(), "Velm Both User", HKCU_ROOT);
    TRegStartItem* machineValue = ItemOf(session.RunValues(), "Velm Both Machine", HKLM_ROOT);
    ASSERT_TRUE(userValue && machineValue);
    EXPECT_EQ(session.TargetOf(*userValue), TListOwner::User);
    EXPECT_EQ(session.TargetOf(*machineValue), TListOwner::Machine);
    std::vector<std::wstring> refused;
    session.ManageRunValues({userValue, machineValue}, refused);
    session.ManageStartupFiles({ItemOf(session.StartupFiles(), "Velm Both Common.txt", 0),
                                ItemOf(session.StartupFiles(), "Velm Both Own.txt", 1)},
                               refused);
    EXPECT_EQ(CaptionsInFile(), (std::vector<std::string>{"Velm Both Machine", "Velm Both Common.txt"}));
    EXPECT_EQ(CaptionsInOwnFile(), (std::vector<std::string>{"Velm Both User", "Velm Both Own.txt"}));
    EXPECT_EQ(FileText(Places.StoredFilePath(0, "Velm Both Common.txt")), "for everyone");
    EXPECT_EQ(FileText(session.OwnPlaces().StoredFilePath(1, "Velm Both Own.txt")), "mine");
    EXPECT_FALSE(FileExists(common));
    EXPECT_FALSE(FileExists(own));
    TCommand* userCommand = CommandNamed(session.OwnCommands(), "Velm Both User");
    ASSERT_NE(userCommand, nullptr);
    EXPECT_EQ(session.OwnerOf(userCommand), TListOwner::User);
    EXPECT_EQ(session.OwnerOf(CommandNamed(session.Commands(), "Velm Both Machine")), TListOwner::Machine);
    // The entry's row finds the command it was managed as, in either list.
    PutRunValue(HKEY_CURRENT_USER, "Velm Both User", "\"C:\\Tools\\user.exe\" -again");
    LoadRegList(session.RunValues(), Registry);
    EXPECT_EQ(session.ManagedCommandOf(*ItemOf(session.RunValues(), "Velm Both User", HKCU_ROOT)), userCommand);

    session.Unmanage({userCommand, CommandNamed(session.Commands(), "Velm Both Common.txt")});
    EXPECT_EQ(user_.DropAsked, std::vector<std::string>{"Velm Both User|"}) << "came back: asked, kept";
    EXPECT_EQ(CaptionsInFile(), std::vector<std::string>{"Velm Both Machine"});
    EXPECT_EQ(FileText(common), "for everyone");
    session.Close({});
}

// Without administrator rights the list for everyone only shows, and its lock stays free for a
// window that can change it; the user's own entries are managed as always.
TEST_F(MainSessionTest, WithoutRightsTheUsersOwnEntriesChangeAndTheMachinesAreRefused) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Standard User", "C:\\Tools\\mine.exe");
    PutRunValue(HKEY_LOCAL_MACHINE, "Velm Standard Machine", "C:\\Tools\\theirs.exe");
    WriteCommandFile(File("comms.dat"), {Delay("Everyone's")});
    TMainSession session(Places, user_);
    session.Open(TMainSession::NeedsRights);
    EXPECT_TRUE(session.ReadOnly());
    EXPECT_FALSE(session.OwnReadOnly());
    std::thread([&] {
        TListLock machine;
        EXPECT_EQ(machine.Take(Places), TListLock::Held) << "a read-only list leaves its lock free";
        TListLock own;
        EXPECT_EQ(own.Take(session.OwnPlaces()), TListLock::Elsewhere) << "the own list is this window's";
    }).join();

    std::vector<std::wstring> refused;
    TRegStartItem* machineValue = ItemOf(session.RunValues(), "Velm Standard Machine", HKLM_ROOT);
    TRegStartItem* userValue = ItemOf(session.RunValues(), "Velm Standard User", HKCU_ROOT);
    EXPECT_EQ(session.WhyNot(std::vector<TRegStartItem*>{machineValue}), session.ReadOnlyReason());
    EXPECT_EQ(session.WhyNot(std::vector<TRegStartItem*>{userValue}), "");
    // A pass that needs the list for everyone moves nothing at all.
    EXPECT_THROW(session.ManageRunValues({userValue, machineValue}, refused), ECommandListReadOnly);
    std::string data;
    EXPECT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Standard User", data));
    session.ManageRunValues({userValue}, refused);
    EXPECT_FALSE(ReadRunValue(HKEY_CURRENT_USER, "Velm Standard User", data));
    EXPECT_EQ(CaptionsInOwnFile(), std::vector<std::string>{"Velm Standard User"});
    EXPECT_THROW(session.Delete({session.Commands().First()}), ECommandListReadOnly);
    EXPECT_THROW(session.SetEnabled(*session.Commands().First(), false), ECommandListReadOnly);
    EXPECT_TRUE(session.SetEnabled(*session.OwnCommands().First(), false));

    // Added while the list for everyone is read-only: the user's own, starting from the user's place.
    TCommand* added = session.AddCommand(ckProgram);
    EXPECT_EQ(session.OwnerOf(added), TListOwner::User);
    EXPECT_EQ(added->Origin, HKCU_ROOT);
    session.AddedCommandKept(added, TListOwner::User);
    EXPECT_EQ(CaptionsInOwnFile(), (std::vector<std::string>{"Velm Standard User", "New command"}));
    EXPECT_EQ(CaptionsInFile(), std::vector<std::string>{"Everyone's"});
    session.Close({});
    EXPECT_FALSE(FileExists(File("options.ini"))) << "the read-only list wrote nothing";
    EXPECT_TRUE(FileExists(OwnFile("options.ini")));
}

// Two windows of the same user (two sessions of one account, or an elevated copy): only one of
// them changes the user's own list.
TEST_F(MainSessionTest, TwoWindowsOfTheSameUserCannotBothChangeTheOwnList) {
    TMainSession first(Places, user_);
    first.Open();
    ASSERT_FALSE(first.OwnReadOnly());
    TTestUser secondUser;
    TMainSession second(Places, secondUser);
    std::thread([&] { second.Open(); }).join();
    EXPECT_TRUE(second.ReadOnly());
    EXPECT_TRUE(second.OwnReadOnly());
    ASSERT_EQ(secondUser.Told.size(), 1u) << "told once for both lists";
    EXPECT_NE(secondUser.Told[0].Text.find("nothing can be managed, unmanaged or changed"), std::string::npos)
        << secondUser.Told[0].Text;
    EXPECT_THROW(second.AddedCommandKept(second.AddCommand(ckInternal), TListOwner::User), ECommandListReadOnly);
    first.Close({});
}

// Move Up and Move Down move each selected command within its own list: the machine's commands
// stay before the user's, and a list whose first selected command is at its top moves none.
TEST_F(MainSessionTest, MovingStaysWithinEachList) {
    WriteCommandFile(File("comms.dat"), {Delay("M1"), Delay("M2")});
    ASSERT_TRUE(CreateDirectoryA((LocalAppData / "Velmora").c_str(), nullptr));
    WriteCommandFile(OwnFile("comms.dat"), {Delay("U1"), Delay("U2"), Delay("U3")});
    TMainSession session(Places, user_);
    session.Open();
    TCommand* m2 = CommandNamed(session.Commands(), "M2");
    TCommand* u1 = CommandNamed(session.OwnCommands(), "U1");
    TCommand* u3 = CommandNamed(session.OwnCommands(), "U3");
    EXPECT_TRUE(session.MoveUp({m2, u3}));
    EXPECT_EQ(CaptionsInFile(), (std::vector<std::string>{"M2", "M1"}));
    EXPECT_EQ(CaptionsInOwnFile(), (std::vector<std::string>{"U1", "U3", "U2"}));
    // M2 is at the top of its list: only the user's commands move.
    EXPECT_TRUE(session.MoveUp({m2, u3}));
    EXPECT_EQ(CaptionsInFile(), (std::vector<std::string>{"M2", "M1"}));
    EXPECT_EQ(CaptionsInOwnFile(), (std::vector<std::string>{"U3", "U1", "U2"}));
    EXPECT_FALSE(session.MoveUp({u3})) << "the top of the user's list is no place below the machine's";
    EXPECT_TRUE(session.MoveDown({u1}));
    EXPECT_EQ(CaptionsInOwnFile(), (std::vector<std::string>{"U3", "U2", "U1"}));
    EXPECT_FALSE(session.MoveDown({u1}));
    session.Close({});
}

// A list made before lists per user keeps a user's Run value and Startup file for everyone: they
// stay there, and the user may take one into the own list with its stored file, keeping its
// name, priority and check box.
TEST_F(MainSessionTest, AnOlderListsCommandOfAUsersPlaceMovesIntoTheOwnList) {
    Track(HKEY_CURRENT_USER, "Velm Older");
    TrackFile(Places.StartupFolders.at(1) + "Velm Older.lnk");
    const CommandRecord value = {ckProgram, HKCU_ROOT, "C:\\Tools\\older.exe", "-o", 128, "Velm Older", 0};
    const CommandRecord file = {ckStartMenu, 1, "Velm Older.lnk", "", 16384, "Older shortcut", 1};
    WriteCommandFile(File("comms.dat"), {Delay("A"), value, file});
    ASSERT_TRUE(WriteFileBytes(Places.StoredFilePath(1, "Velm Older.lnk"), "shortcut"));
    TMainSession session(Places, user_);
    session.Open();
    TCommand* valueCommand = CommandNamed(session.Commands(), "Velm Older");
    TCommand* fileCommand = CommandNamed(session.Commands(), "Older shortcut");
    ASSERT_TRUE(valueCommand && fileCommand);
    EXPECT_EQ(session.OwnerOf(valueCommand), TListOwner::Machine) << "kept for everyone, as before";
    EXPECT_TRUE(session.CanMoveToOwnList(valueCommand));
    EXPECT_TRUE(session.CanMoveToOwnList(fileCommand));
    EXPECT_FALSE(session.CanMoveToOwnList(session.Commands().First())) << "a Delay has no user place";

    session.MoveToOwnList(valueCommand);
    session.MoveToOwnList(fileCommand);
    EXPECT_EQ(ReadCommandFile(File("comms.dat")), std::vector<CommandRecord>{Delay("A")});
    EXPECT_EQ(ReadCommandFile(OwnFile("comms.dat")), (std::vector<CommandRecord>{value, file}));
    EXPECT_FALSE(FileExists(Places.StoredFilePath(1, "Velm Older.lnk")));
    EXPECT_EQ(FileText(session.OwnPlaces().StoredFilePath(1, "Velm Older.lnk")), "shortcut");
    std::string data;
    EXPECT_FALSE(ReadRunValue(HKEY_CURRENT_USER, "Velm Older", data)) << "managed again, not left in Windows' place";
    EXPECT_FALSE(FileExists(Places.StartupFolders[1] + "Velm Older.lnk"));
    EXPECT_FALSE(FileExists(File("comms.dat.journal")));
    EXPECT_FALSE(FileExists(OwnFile("comms.dat.journal")));
    session.Close({});
}

// A step of a user's own entry is written into that user's list's journal and names the user;
// a step in the machine's list names the user only when it touches a user's place.
TEST_F(MainSessionTest, AStepsJournalNamesTheUserWhoseEntryItTouches) {
    const CommandRecord older = {ckProgram, HKCU_ROOT, "C:\\Tools\\j.exe", "", 32, "Velm Journal Older", 1};
    const CommandRecord machine = {ckProgram, HKLM_ROOT, "C:\\Tools\\m.exe", "", 32, "Velm Journal Machine", 1};
    WriteCommandFile(File("comms.dat"), {older, machine});
    Track(HKEY_CURRENT_USER, "Velm Journal Older");
    Track(HKEY_LOCAL_MACHINE, "Velm Journal Machine");
    PutRunValue(HKEY_CURRENT_USER, "Velm Journal Own", "C:\\Tools\\own.exe");
    TMainSession session(Places, user_);
    session.Open();
    std::vector<std::string> journals;
    for (TCommandList* list : {&session.Commands(), &session.OwnCommands()}) {
        // Every journal written is read back as it was written, before the step ends.
        auto begins = list->StepBegins;
        const std::string path = list == &session.Commands() ? File("comms.dat.journal") : OwnFile("comms.dat.journal");
        list->StepBegins = [begins, path, &journals](const TJournal& Journal) {
            begins(Journal);
            const std::optional<TJournal> written = ParseJournal(FileText(path));
            journals.push_back(written ? written->Owner : "(unreadable)");
        };
    }
    session.Unmanage({CommandNamed(session.Commands(), "Velm Journal Older")});
    session.Unmanage({CommandNamed(session.Commands(), "Velm Journal Machine")});
    std::vector<std::wstring> refused;
    session.ManageRunValues({ItemOf(session.RunValues(), "Velm Journal Own", HKCU_ROOT)}, refused);
    EXPECT_EQ(journals, (std::vector<std::string>{ProcessUserSid(), "", ProcessUserSid()}));
    session.Close({});
}

}  // namespace
