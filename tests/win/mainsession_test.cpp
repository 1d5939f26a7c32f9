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
#include "support/commandfiles.h"
#include "support/entriesfixture.h"
#include "win/commandstore.h"
#include "win/listlock.h"
#include "win/takeover.h"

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
    std::vector<std::string> CaptionsInFile() {
        std::vector<std::string> captions;
        for (const CommandRecord& record : ReadCommandFile(File("comms.dat")))
            captions.push_back(record.Caption);
        return captions;
    }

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
        EXPECT_EQ(CaptionsOf(session.Commands()), (std::vector<std::string>{"Velm Session", "Velm Session.lnk"}));
        EXPECT_EQ(CaptionsInFile(), CaptionsOf(session.Commands())) << "saved at once";
        std::string data;
        EXPECT_FALSE(ReadRunValue(HKEY_CURRENT_USER, "Velm Session", data));
        EXPECT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Session Other", data)) << "only the named entry";
        EXPECT_FALSE(FileExists(inStartup));
        EXPECT_EQ(ItemOf(session.RunValues(), "Velm Session", HKCU_ROOT), nullptr);

        session.Unmanage({CommandNamed(session.Commands(), "Velm Session")});
        ASSERT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Session", data));
        EXPECT_EQ(data, "\"C:\\Tools\\tray.exe\" -min");
        EXPECT_NE(ItemOf(session.RunValues(), "Velm Session", HKCU_ROOT), nullptr) << "listed again";
        EXPECT_EQ(CaptionsInFile(), (std::vector<std::string>{"Velm Session.lnk"}));
        EXPECT_TRUE(user_.DropAsked.empty());

        TCommandStore::TColumnWidths widths = {10, 20, 30, 40, 50};
        session.Close(widths);
    }
    // The window's widths went into options.ini at the close; the stored file stays managed.
    TCommandStore store(Places.Folder);
    store.Open();
    EXPECT_EQ(store.ColumnWidths(), (TCommandStore::TColumnWidths{10, 20, 30, 40, 50, 150, 150}));
    EXPECT_EQ(CaptionsOf(store.List()), (std::vector<std::string>{"Velm Session.lnk"}));
    EXPECT_TRUE(FileExists(Places.StoredFilePath(1, "Velm Session.lnk")));
}

TEST_F(MainSessionTest, ACommandWhoseEntryCameBackGoesOnlyWhenTheUserSaysSo) {
    PutRunValue(HKEY_CURRENT_USER, "Velm Came Back", "C:\\Tools\\back.exe -v1");
    TMainSession session(Places, user_);
    session.Open();
    std::vector<std::wstring> refused;
    session.ManageRunValues({ItemOf(session.RunValues(), "Velm Came Back", HKCU_ROOT)}, refused);
    TCommand* command = CommandNamed(session.Commands(), "Velm Came Back");
    ASSERT_NE(command, nullptr);

    // The program writes its value again, with the same program: asked with no other program.
    PutRunValue(HKEY_CURRENT_USER, "Velm Came Back", "C:\\Tools\\back.exe -v2");
    user_.Drop = false;
    session.Unmanage({command});
    EXPECT_EQ(user_.DropAsked, (std::vector<std::string>{"Velm Came Back|"}));
    EXPECT_EQ(session.Commands().Count(), 1) << "No keeps the command";

    // A value of that name that starts another program is named in the question.
    PutRunValue(HKEY_CURRENT_USER, "Velm Came Back", "C:\\Other\\thing.exe");
    user_.Drop = true;
    session.Unmanage({command});
    EXPECT_EQ(user_.DropAsked.back(), "Velm Came Back|C:\\Other\\thing.exe");
    EXPECT_EQ(session.Commands().Count(), 0);
    EXPECT_TRUE(CaptionsInFile().empty());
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
    PutRunValue(HKEY_CURRENT_USER, "Velm Locked", "C:\\Tools\\locked.exe");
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
    EXPECT_THROW(session.ManageRunValues({ItemOf(session.RunValues(), "Velm Locked", HKCU_ROOT)}, refused),
                 ECommandListReadOnly);
    std::string data;
    EXPECT_TRUE(ReadRunValue(HKEY_CURRENT_USER, "Velm Locked", data));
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

}  // namespace
