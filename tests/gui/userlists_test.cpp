// The two lists through the real Velm.exe: what the main window manages of the user's own places
// goes into the user's own list under %LOCALAPPDATA%, what it manages of the machine's into the
// list beside Velm.exe; "Managed Items" shows the machine's commands first with whose each is; the
// logon run starts the machine's list first and then the user's, each after a trust check of its
// own; and the user's own list has a lock of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/fileio.h"
#include "core/journal.h"
#include "core/priority.h"
#include "core/timeline.h"
#include "support/commandfiles.h"
#include "support/mainwindow.h"
#include "support/permissions.h"
#include "support/probelog.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "ui/uedit.h"
#include "ui/umain.h"
#include "win/listlock.h"
#include "win/userplaces.h"

using namespace wintest;

namespace {

using Cmd = CommandRecord;

Cmd Probe(uint32_t Origin, const std::string& Params) {
    return {ckProgram, Origin, ProbeExe(), Params, kNormalPriority, "Probe " + Params, 1};
}

class UserLists : public MainWindowTest {
protected:
    // The user's own list's folder, made as Velmora makes it.
    std::string OwnFolder() {
        CreateDirectoryA(app.OwnFile("").c_str(), nullptr);
        return app.OwnFile("");
    }
    std::vector<TLogonRun> Record() const {
        std::string text;
        return ReadFileBytes(app.OwnFile("logons.txt"), text) ? ParseLogonRecord(text) : std::vector<TLogonRun>{};
    }
    // Runs Velm.exe /S to its end; its exit code.
    DWORD RunAtLogon() {
        Process run = app.Start("/S");
        EXPECT_TRUE(run.Valid());
        EXPECT_TRUE(run.Wait(60000));
        const DWORD code = run.ExitCode();
        run.Kill();
        return code;
    }
};

TEST_F(UserLists, EachManagedEntryGoesIntoTheListOfWhomItBelongsTo) {
    PutRunValue("VelmU User", QuotedRun("C:\\VelmTest\\user.exe", "-u"));
    PutMachineRunValue("VelmU Machine", QuotedRun("C:\\VelmTest\\machine.exe", "-m"));
    const std::string inStartup = PutStartupFile("VelmU Own.txt");
    ASSERT_NO_FATAL_FAILURE(Start());

    SelectRows(lbRegs, {RowOf(lbRegs, "VelmU User"), RowOf(lbRegs, "VelmU Machine")});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    SelectRows(lbStart, {RowOf(lbStart, "VelmU Own.txt")});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_FALSE(RunValue("VelmU User"));
    EXPECT_FALSE(MachineRunValue("VelmU Machine"));
    EXPECT_FALSE(Exists(inStartup));

    // Each in its owner's list, the stored file with the user's own list.
    EXPECT_EQ(CaptionsOf(ReadCommandFile(CommandFile())), std::vector<std::string>{"VelmU Machine"});
    EXPECT_EQ(CaptionsOf(ReadCommandFile(OwnCommandFile())), (std::vector<std::string>{"VelmU User", "VelmU Own.txt"}));
    EXPECT_TRUE(Exists(OwnStored("VelmU Own.txt")));
    EXPECT_FALSE(Exists(Stored("VelmU Own.txt")));

    // The machine's commands first, each row saying whose it is.
    const std::string me = AccountNameOf(ProcessUserSid());
    ASSERT_FALSE(me.empty());
    EXPECT_EQ(Column(1), (std::vector<std::string>{"VelmU Machine", "VelmU User", "VelmU Own.txt"}));
    EXPECT_EQ(Column(TFMain::kForColumn), (std::vector<std::string>{"Everyone", me, me}));
    SaveScreenshot(main, "main-two-lists");

    // Move Up and Move Down stay within a part: the user's first command does not pass the machine's.
    SelectCommands({1});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMVUP));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"VelmU Machine", "VelmU User", "VelmU Own.txt"}));
    SelectCommands({0});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMVDN));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"VelmU Machine", "VelmU User", "VelmU Own.txt"}));
    SelectCommands({2});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMVUP));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"VelmU Machine", "VelmU Own.txt", "VelmU User"}));
    EXPECT_EQ(CaptionsOf(ReadCommandFile(OwnCommandFile())), (std::vector<std::string>{"VelmU Own.txt", "VelmU User"}));

    // Unmanaged, each goes back to its own place.
    SelectCommands({0, 1, 2});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BUNMAN));
    EXPECT_TRUE(RunValue("VelmU User"));
    EXPECT_TRUE(MachineRunValue("VelmU Machine"));
    EXPECT_TRUE(Exists(inStartup));
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_TRUE(ReadCommandFile(CommandFile()).empty());
    EXPECT_TRUE(ReadCommandFile(OwnCommandFile()).empty());
}

TEST_F(UserLists, TheLogonRunStartsTheListForEveryoneFirstThenTheUsersOwn) {
    WriteCommandFile(CommandFile(), {Probe(HKLM_ROOT, "-machine1"), Probe(HKLM_ROOT, "-machine2")});
    // A wait at the top of the user's list waits for no program of the machine's list.
    const Cmd wait = {ckInternal, kWaitUntilReadyCommand, "", "", 5000, "Wait until ready", 1};
    WriteCommandFile(OwnFolder() + "comms.dat", {wait, Probe(HKCU_ROOT, "-own1"), Probe(HKCU_ROOT, "-own2")});
    ProbeLog log;
    EXPECT_EQ(RunAtLogon(), 0u);
    ASSERT_TRUE(log.WaitForRecords(4));
    std::vector<std::string> order;
    for (const ProbeRecord& r : log.ByCreation())
        order.push_back(r.Arg1);
    EXPECT_EQ(order, (std::vector<std::string>{"-machine1", "-machine2", "-own1", "-own2"}));

    // The record says which list each command came from, and the programs of both lists were
    // measured.
    const std::vector<TLogonRun> runs = Record();
    ASSERT_EQ(runs.size(), 1u);
    std::vector<std::string> lists;
    for (const TTimelineEntry& c : runs[0].Commands)
        lists.push_back(c.List);
    EXPECT_EQ(lists, (std::vector<std::string>{kMachineList, kMachineList, kUserList, kUserList, kUserList}));
    EXPECT_EQ(runs[0].Commands[2].Outcome, TOutcome::NothingToWait);
    EXPECT_EQ(runs[0].Note, "");
    EXPECT_EQ(runs[0].Measuring, TMeasuring::Done);
    for (size_t i : {0, 1, 3, 4}) {
        const TTimelineEntry& c = runs[0].Commands[i];
        EXPECT_EQ(c.Outcome, TOutcome::Started) << c.Caption;
        EXPECT_EQ(c.Program, ProbeExe()) << c.Caption;
        EXPECT_TRUE(c.Cost.Measured) << c.Caption;
        EXPECT_NE(c.Cost.Impact, TImpact::NotMeasured) << c.Caption;
    }
}

// Each list has a trust check of its own: a user's list that others may change starts nothing of
// its own, and the list for everyone still runs; the other way round as well.
TEST_F(UserLists, AListThatFailsItsTrustCheckStartsNothingAndTheOtherStillRuns) {
    WriteCommandFile(CommandFile(), {Probe(HKLM_ROOT, "-machine")});
    WriteCommandFile(OwnFolder() + "comms.dat", {Probe(HKCU_ROOT, "-own")});
    {
        ASSERT_TRUE(GrantEveryoneWrite(OwnCommandFile()));
        ProbeLog log;
        EXPECT_EQ(RunAtLogon(), 0u);
        ASSERT_TRUE(log.WaitForRecords(1));
        Sleep(500);
        const std::vector<ProbeRecord> started = log.Records();
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].Arg1, "-machine");
        const std::vector<TLogonRun> runs = Record();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].Note.rfind("Your own list: ", 0), 0u) << runs[0].Note;
        EXPECT_NE(runs[0].Note.find(OwnCommandFile()), std::string::npos) << runs[0].Note;
    }
    // The user's list made safe again, the list for everyone made unsafe: only the user's runs.
    ASSERT_TRUE(DeleteFileA(OwnCommandFile().c_str()));
    WriteCommandFile(OwnCommandFile(), {Probe(HKCU_ROOT, "-own")});
    ASSERT_FALSE(EveryoneMayWrite(OwnCommandFile()));
    ASSERT_TRUE(GrantEveryoneWrite(CommandFile()));
    ProbeLog log;
    RunAtLogon();
    ASSERT_TRUE(log.WaitForRecords(1));
    Sleep(500);
    const std::vector<ProbeRecord> started = log.Records();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].Arg1, "-own");
}

// Two windows of the same user, in two sessions or one elevated beside one that is not: the user's
// own list takes one of them only. Under Wine one prefix lets only one Velm.exe run, so this test
// process plays the other window and holds the user's lock as Velm.exe does.
TEST_F(UserLists, TwoWindowsOfTheSameUserCannotBothChangeTheUsersList) {
    PutRunValue("VelmU Second", QuotedRun("C:\\VelmTest\\second.exe", "-s"));
    ASSERT_NO_FATAL_FAILURE(Start());
    TListPlaces own;
    own.Folder = OwnFolder();
    own.Owner = TListOwner::User;
    own.UserSid = ProcessUserSid();
    {
        TListLock other;
        EXPECT_EQ(other.Take(own), TListLock::Elsewhere) << "the open window holds the user's list";
        TListLock machine;
        EXPECT_EQ(machine.Take(app.Dir()), TListLock::Elsewhere);
    }
    ASSERT_NO_FATAL_FAILURE(Close());

    // What the first window left of the user's list, which the second must not change.
    const std::string ownBefore = FileText(OwnCommandFile());
    TListLock other;
    ASSERT_EQ(other.Take(own), TListLock::Held);
    proc = app.Start();
    ASSERT_TRUE(proc.Valid());
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box, 30000));
    EXPECT_NE(box.Text.find("your own entries cannot be managed, unmanaged or changed"), std::string::npos) << box.Text;
    const std::string reason = box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ASSERT_NO_FATAL_FAILURE(AttachWindow());
    {
        // The list for everyone is this window's to change: its lock is taken.
        TListLock machine;
        EXPECT_EQ(machine.Take(app.Dir()), TListLock::Elsewhere);
    }
    SelectRows(lbRegs, {RowOf(lbRegs, "VelmU Second")});
    Click(Control(TFMain::IDC_BMAN));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Text, reason);
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    EXPECT_TRUE(RunValue("VelmU Second"));
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(FileText(OwnCommandFile()), ownBefore) << "the read-only list wrote nothing";
}

// Add program asks whose the new command is; an older list's command of the user's own Run value
// is kept for everyone, shown so, and moves into the user's own list when the user says so.
TEST_F(UserLists, AddAsksWhoseTheCommandIsAndAnOlderListsCommandMovesIntoTheOwnList) {
    TrackRunValue("VelmU Older");
    const Cmd older = {ckProgram, HKCU_ROOT, "C:\\VelmTest\\older.exe", "-o", kNormalPriority, "VelmU Older", 1};
    WriteCommandFile(CommandFile(), {Delay("Everyone's"), older});
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string me = AccountNameOf(ProcessUserSid());
    EXPECT_EQ(Column(TFMain::kForColumn), (std::vector<std::string>{"Everyone", "Everyone"})) << "as before";

    auto openEdit = [&](int Button) {
        Click(Control(Button));
        HWND dlg = WaitForEdit();
        EXPECT_NE(dlg, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return GetDlgItem(dlg, TFEdit::IDC_BCANCEL) != nullptr; }));
        return dlg;
    };
    // With the rights for both, both are offered, everyone first.
    HWND dlg = openEdit(TFMain::IDC_BNEWPROG);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, TFEdit::IDC_RBEVERYONE)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, TFEdit::IDC_RBOWN)));
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_RBEVERYONE), BM_GETCHECK, 0, 0), BST_CHECKED);
    SaveScreenshot(dlg, "edit-whose");
    SendMessageA(GetDlgItem(dlg, TFEdit::IDC_RBOWN), BM_CLICK, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BOK));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Everyone's", "VelmU Older", "New command"}));
    EXPECT_EQ(Column(TFMain::kForColumn), (std::vector<std::string>{"Everyone", "Everyone", me}));
    EXPECT_EQ(CaptionsOf(ReadCommandFile(OwnCommandFile())), std::vector<std::string>{"New command"});
    EXPECT_EQ(ReadCommandFile(CommandFile()), (std::vector<Cmd>{Delay("Everyone's"), older}));

    // Add command, for everyone as offered.
    dlg = openEdit(TFMain::IDC_BNEWCOM);
    ASSERT_NE(dlg, nullptr);
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BOK));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Everyone's", "VelmU Older", "Delay", "New command"}));
    EXPECT_EQ(CaptionsOf(ReadCommandFile(CommandFile())),
              (std::vector<std::string>{"Everyone's", "VelmU Older", "Delay"}));

    // The older command of the user's own Run value: Edit offers to make it the user's own.
    SelectCommands({1});
    dlg = openEdit(TFMain::IDC_BEDIT);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_RBEVERYONE), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, TFEdit::IDC_RBOWN)));
    SendMessageA(GetDlgItem(dlg, TFEdit::IDC_RBOWN), BM_CLICK, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BOK));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Everyone's", "Delay", "New command", "VelmU Older"}));
    EXPECT_EQ(Column(TFMain::kForColumn), (std::vector<std::string>{"Everyone", "Everyone", me, me}));
    EXPECT_EQ(ReadCommandFile(OwnCommandFile()).back(), older);
    EXPECT_EQ(CaptionsOf(ReadCommandFile(CommandFile())), (std::vector<std::string>{"Everyone's", "Delay"}));
    EXPECT_FALSE(RunValue("VelmU Older")) << "managed again into the own list at once";

    // A command of the user's own list offers nothing else: it is not the machine's to take.
    SelectCommands({3});
    dlg = openEdit(TFMain::IDC_BEDIT);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, TFEdit::IDC_RBEVERYONE)));
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_RBOWN), BM_GETCHECK, 0, 0), BST_CHECKED);
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BCANCEL));
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Started with another account's rights over the shoulder (Run as administrator with an
// administrator's password), the window's own list is that account's: its lock is that account's,
// and the user at the desktop keeps theirs. Under Wine every process is the one user (the test hook
// stands for the other account) and there is no shell window at the desktop (GetShellWindow gives
// none), so the desktop's user is not known here and the window claims nothing about it; the text
// it shows on Windows is tested in the core.
TEST_F(UserLists, AWindowOfAnotherAccountKeepsThatAccountsOwnListAndLock) {
    const std::string other = "S-1-5-21-1111-2222-3333-1004";
    const std::string desktopUser = ProcessUserSid();
    PutRunValue("VelmU Other Account", QuotedRun("C:\\VelmTest\\admin.exe", "-a"));
    ScopedEnv as(kUserSidTestHook, other);
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND notice = Control(TFMain::IDC_LNOTICE);
    EXPECT_FALSE(notice && IsWindowVisible(notice)) << WindowText(notice);
    TListPlaces otherOwn;
    otherOwn.Owner = TListOwner::User;
    otherOwn.UserSid = other;
    TListLock lock;
    EXPECT_EQ(lock.Take(otherOwn), TListLock::Elsewhere) << "the window holds the other account's list";
    TListPlaces desktopOwn = otherOwn;
    desktopOwn.UserSid = desktopUser;
    EXPECT_EQ(lock.Take(desktopOwn), TListLock::Held) << "the desktop user's own list is not this window's";
    lock.Release();
    SelectRows(lbRegs, {RowOf(lbRegs, "VelmU Other Account")});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_EQ(CaptionsOf(ReadCommandFile(OwnCommandFile())), std::vector<std::string>{"VelmU Other Account"});
    ASSERT_NO_FATAL_FAILURE(Close());
}

// A step on user A's Run value, cut short in an older list for everyone, names A in its journal:
// the logon run of another user leaves it (and does not start that command), A's own run settles it.
TEST_F(UserLists, AStepOfAnotherUsersEntryIsSettledOnlyByThatUsersRun) {
    const std::string owner = "S-1-5-21-1111-2222-3333-1005";
    const Cmd older = Probe(HKCU_ROOT, "-older");
    WriteCommandFile(CommandFile(), {Probe(HKLM_ROOT, "-first"), older});
    // A take-over that saved the command and was cut before it deleted A's value.
    std::optional<TJournal> journal = ParseJournal(JournalText(TJournalStep::TakeOver, older, 2, 2));
    ASSERT_TRUE(journal);
    journal->Owner = owner;
    const std::string text = FormatJournal(*journal);
    ASSERT_TRUE(WriteFileBytes(CommandFile() + ".journal", text));
    {
        ProbeLog log;
        RunAtLogon();
        ASSERT_TRUE(log.WaitForRecords(1));
        Sleep(500);
        std::vector<std::string> started;
        for (const ProbeRecord& r : log.Records())
            started.push_back(r.Arg1);
        EXPECT_EQ(started, std::vector<std::string>{"-first"});
        EXPECT_EQ(FileText(CommandFile() + ".journal"), text) << "left for its owner";
    }
    ScopedEnv as(kUserSidTestHook, owner);
    ProbeLog log;
    EXPECT_EQ(RunAtLogon(), 0u);
    ASSERT_TRUE(log.WaitForRecords(2));
    EXPECT_FALSE(Exists(CommandFile() + ".journal")) << "settled by its owner's run";
    EXPECT_EQ(ReadCommandFile(CommandFile()), (std::vector<Cmd>{Probe(HKLM_ROOT, "-first"), older}));
}

}  // namespace
