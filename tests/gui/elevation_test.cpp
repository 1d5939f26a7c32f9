// The real Velm.exe as an administrator who is not elevated would start it from the Start menu
// (Windows' own Wine token is elevated, so the test hook of win/elevation.h stands in for the
// filtered token and the consent prompt): it opens without asking, the user's own entries can be
// changed, and the entries for everyone only show until the user asks for the rights; asked, it
// hands over to the elevated copy; when the prompt is declined the window stays as it was and says
// why; the logon run never asks.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/commands.h"
#include "core/priority.h"
#include "support/commandfiles.h"
#include "support/mainwindow.h"
#include "support/permissions.h"
#include "support/probelog.h"
#include "support/scopedenv.h"
#include "support/wintest.h"
#include "ui/resource.h"
#include "ui/uedit.h"
#include "ui/umain.h"
#include "win/handles.h"
#include "win/listlock.h"
#include "win/processrights.h"

using namespace wintest;

namespace {

const char kNeedsRightsNotice[] =
    "Changing what starts at logon for everyone needs administrator rights. Your own entries can be changed; those "
    "for everyone are shown, but cannot be changed.";
const char kNeedsRightsReason[] =
    "Velmora needs administrator rights to change what starts at logon for everyone. Choose \"Restart as "
    "administrator\" above the lists to give them.";
const char kCannotWriteNotice[] =
    "Velmora cannot write to its folder or to the Run key of all users. Your own entries can be changed; those for "
    "everyone are shown, but cannot be changed.";

CommandRecord Program(const std::string& Params) {
    return {ckProgram, HKCU_ROOT, ProbeExe(), Params, kNormalPriority, "Probe " + Params, 1};
}

// The requests the hook recorded in place of the consent prompt, one per line.
std::vector<std::string> Requests(const std::string& Record) {
    std::vector<std::string> lines;
    std::string data;
    if (!ReadFileBytes(Record, data))
        return lines;
    for (size_t at = 0, end; (end = data.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(data.substr(at, end - at));
    return lines;
}

std::string NoticeOf(HWND Main) {
    HWND notice = GetDlgItem(Main, TFMain::IDC_LNOTICE);
    return notice && IsWindowVisible(notice) ? WindowText(notice) : std::string();
}

// A copy of Velmora installed where only an elevated process may write: its folder has no write
// permission left, for anybody.
class Elevation : public ::testing::Test {
protected:
    void SetUp() override {
        WriteCommandFile(app.File("comms.dat"), {Program("-first"), Program("-second")});
        folder = app.Dir().substr(0, app.Dir().size() - 1);
        record = records / "runas.txt";
    }
    void TearDown() override {
        proc.Kill();
        DeleteRunValue(HKEY_LOCAL_MACHINE, kEntry);
        DeleteRunValue(HKEY_CURRENT_USER, kOwnEntry);
    }
    void LockFolder() {
        ASSERT_TRUE(DenyWriteToAll(folder));
        listBefore = FileText(app.File("comms.dat"));
    }

    // The elevated copy that took over from proc: its main window, shown with the list, and its
    // process, which is ended when the test ends whatever happened.
    struct ElevatedCopy {
        HWND Main = nullptr;
        DWORD Id = 0;
        UniqueKernelHandle Process;
        ~ElevatedCopy() {
            if (Process)
                TerminateProcess(Process.Get(), 1);
        }
    };
    void FindElevatedCopy(ElevatedCopy& Copy) {
        ASSERT_TRUE(WaitUntil(
            [&] { return (Copy.Main = FindWindowA(TFMain::kClassName, nullptr)) && IsWindowVisible(Copy.Main); }));
        GetWindowThreadProcessId(Copy.Main, &Copy.Id);
        ASSERT_NE(Copy.Id, proc.Id());
        Copy.Process.Attach(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Copy.Id));
        ASSERT_TRUE(Copy.Process);
        // Not refused as a second copy: the first let go of its claim before it asked.
        ASSERT_TRUE(WaitUntil([&] { return ListViewCount(GetDlgItem(Copy.Main, TFMain::IDC_LVCOMMS)) == 2; }));
        MessageBoxInfo box;
        EXPECT_FALSE(FindMessageBox(Copy.Id, box)) << box.Text;
    }
    // Closes the copy's window; it ends, and has written nothing.
    void CloseElevatedCopy(ElevatedCopy& Copy) {
        PostMessageA(Copy.Main, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(Copy.Process.Get(), 15000), WAIT_OBJECT_0);
        EXPECT_EQ(FileText(app.File("comms.dat")), listBefore);
    }

    // Asks for the rights from the window: the button above the lists.
    void AskFromTheWindow(HWND& Main) {
        Main = WaitForTopWindow(proc.Id(), TFMain::kClassName);
        ASSERT_NE(Main, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(GetDlgItem(Main, TFMain::IDC_BELEVATE)) != 0; }));
        ASSERT_TRUE(WaitUntil([&] { return ListViewCount(GetDlgItem(Main, TFMain::IDC_LVCOMMS)) == 2; }));
        EXPECT_TRUE(Requests(record).empty()) << "the window opened without asking";
        Click(GetDlgItem(Main, TFMain::IDC_BELEVATE));
    }

    // An entry for everyone, and one of the user's own.
    static constexpr const char* kEntry = "Velmora elevation test entry";
    static constexpr const char* kOwnEntry = "Velmora elevation test own entry";
    VelmCopy app;
    TempDir records{"records"};
    std::string folder, record, listBefore;
    Process proc;
};

TEST_F(Elevation, AdministratorNotElevatedIsAskedOnceAndTheElevatedCopyTakesOver) {
    ASSERT_NO_FATAL_FAILURE(LockFolder());
    ScopedEnv hook(kElevationTestHook, "accept:" + record);
    proc = app.Start("extra \"two words\"");
    ASSERT_TRUE(proc.Valid());
    // This copy opens without asking; asked from its window, it asks once and ends, and the one
    // started in its place opens the window.
    HWND first = nullptr;
    ASSERT_NO_FATAL_FAILURE(AskFromTheWindow(first));
    ASSERT_TRUE(proc.Wait(15000));
    EXPECT_EQ(proc.ExitCode(), 0u);
    EXPECT_EQ(Requests(record), std::vector<std::string>{"runas|" + app.Exe() + "|extra \"two words\""});

    ElevatedCopy elevated;
    ASSERT_NO_FATAL_FAILURE(FindElevatedCopy(elevated));
    // Elevated, it does not ask again; the folder stays closed to it here, and it says so.
    EXPECT_EQ(Requests(record).size(), 1u);
    EXPECT_EQ(NoticeOf(elevated.Main), kCannotWriteNotice);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(elevated.Main, TFMain::IDC_BELEVATE)));
    CloseElevatedCopy(elevated);
}

TEST_F(Elevation, DeclinedPromptOpensTheWindowReadOnlyAndEveryChangeIsRefusedWithTheReason) {
    ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, kEntry, "\"C:\\VelmTest\\entry.exe\" -x"));
    ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, kOwnEntry, "\"C:\\VelmTest\\own.exe\" -o"));
    ASSERT_NO_FATAL_FAILURE(LockFolder());
    ScopedEnv hook(kElevationTestHook, "decline:" + record);
    proc = app.Start();
    ASSERT_TRUE(proc.Valid());
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(AskFromTheWindow(main));
    HWND lv = GetDlgItem(main, TFMain::IDC_LVCOMMS), regs = GetDlgItem(main, TFMain::IDC_LBREGS);
    ASSERT_TRUE(WaitUntil([&] { return Requests(record).size() == 1; }));
    EXPECT_EQ(Requests(record), std::vector<std::string>{"runas|" + app.Exe() + "|"});

    // The views show, with the reason above them and the way to ask again.
    EXPECT_EQ(ListViewText(lv, 0, 1), "Probe -first");
    int entryRow = -1;
    for (int i = 0, n = ListViewCount(regs); i < n; ++i)
        if (ListViewText(regs, i, 0).rfind(kEntry, 0) == 0)
            entryRow = i;
    ASSERT_GE(entryRow, 0);
    EXPECT_EQ(NoticeOf(main), kNeedsRightsNotice);
    HWND again = GetDlgItem(main, TFMain::IDC_BELEVATE);
    EXPECT_TRUE(IsWindowVisible(again));
    EXPECT_EQ(WindowText(again), "Restart as &administrator");
    SaveScreenshot(main, "main-needs-rights");

    struct Action {
        const char* what;
        int control;  // a button of the window, or a menu command
        bool menu;
        int row = 1;  // the command selected
    };
    const Action actions[] = {
        {"manage", TFMain::IDC_BMAN, false},
        {"unmanage", TFMain::IDC_BUNMAN, false},
        {"move up", TFMain::IDC_BMVUP, false},
        {"move down", TFMain::IDC_BMVDN, false, 0},
        {"delete", TFMain::IDC_BDELETE, false},
        {"edit", TFMain::IDC_BEDIT, false},
        {"open", IDM_OPEN1, true},
        {"save as", IDM_SAVECOMMANDSAS1, true},
        {"check box", 0, false},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.what);
        // What each action works on is selected: the Run value and a command it can move.
        ListViewSelect(regs, entryRow, true);
        ListViewSelect(lv, -1, false);
        ListViewSelect(lv, a.row, true);
        if (a.menu)
            PostMessageA(main, WM_COMMAND, a.control, 0);
        else if (a.control)
            Click(GetDlgItem(main, a.control));
        else
            ListViewSetChecked(lv, 0, false);
        MessageBoxInfo box;
        ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
        EXPECT_EQ(box.Text, kNeedsRightsReason);
        ASSERT_TRUE(PressButton(box.Wnd, "OK"));
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box.Wnd); }));
        EXPECT_TRUE(TopWindows(proc.Id(), "#32770", true).empty()) << "no dialog opened behind the refusal";
        EXPECT_EQ(ListViewCount(lv), 2);
        EXPECT_EQ(ListViewText(lv, 0, 1), "Probe -first");
        EXPECT_TRUE(ListViewChecked(lv, 0));
        std::string data;
        EXPECT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, kEntry, data));
    }
    // Adding a command offers only the user's own list: "For everyone" cannot be chosen.
    for (int add : {TFMain::IDC_BNEWPROG, TFMain::IDC_BNEWCOM}) {
        Click(GetDlgItem(main, add));
        HWND dlg = WaitForTopWindow(proc.Id(), TFEdit::kClassName);
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return GetDlgItem(dlg, TFEdit::IDC_BCANCEL) != nullptr; }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, TFEdit::IDC_RBEVERYONE))) << add;
        EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_RBOWN), BM_GETCHECK, 0, 0), BST_CHECKED) << add;
        Click(GetDlgItem(dlg, TFEdit::IDC_BCANCEL));
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dlg); }));
        EXPECT_EQ(ListViewCount(lv), 2);
    }

    // A window that cannot change the list for everyone leaves its lock free for one that can.
    {
        TListLock machine;
        EXPECT_EQ(machine.Take(app.Dir()), TListLock::Held);
    }
    // The user's own entry is managed all the same, into the user's own list, without a prompt.
    int ownRow = -1;
    for (int i = 0, n = ListViewCount(regs); i < n; ++i)
        if (ListViewText(regs, i, 0).rfind(kOwnEntry, 0) == 0)
            ownRow = i;
    ASSERT_GE(ownRow, 0);
    ListViewSelect(regs, -1, false);
    ListViewSelect(regs, ownRow, true);
    Click(GetDlgItem(main, TFMain::IDC_BMAN));
    ASSERT_TRUE(WaitUntil([&] { return ListViewCount(lv) == 3; }));
    EXPECT_EQ(ListViewText(lv, 2, 1), kOwnEntry) << "after the commands for everyone";
    std::string ownData;
    EXPECT_FALSE(ReadRunValue(HKEY_CURRENT_USER, kOwnEntry, ownData));
    EXPECT_EQ(CaptionsOf(ReadCommandFile(app.OwnFile("comms.dat"))), std::vector<std::string>{kOwnEntry});
    EXPECT_EQ(Requests(record).size(), 1u) << "no prompt for the user's own entry";

    // Asking again asks Windows again; declined once more, the window stays as it is.
    Click(again);
    ASSERT_TRUE(WaitUntil([&] { return Requests(record).size() == 2; }));
    EXPECT_EQ(Requests(record).back(), "runas|" + app.Exe() + "|");
    EXPECT_EQ(NoticeOf(main), kNeedsRightsNotice);

    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(proc.Wait(15000));
    EXPECT_EQ(proc.ExitCode(), 0u);
    // Nothing was written: not the list, not options.ini, not Velmora's Run value.
    EXPECT_EQ(FileText(app.File("comms.dat")), listBefore);
    EXPECT_EQ(FileText(app.File("options.ini")), "(missing)");
    std::string own;
    EXPECT_FALSE(ReadRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, own)) << own;
}

TEST_F(Elevation, AskingAgainFromTheWindowHandsOverToTheElevatedCopy) {
    ASSERT_NO_FATAL_FAILURE(LockFolder());
    ScopedEnv hook(kElevationTestHook, "decline,accept:" + record);
    proc = app.Start();
    ASSERT_TRUE(proc.Valid());
    HWND first = nullptr;
    ASSERT_NO_FATAL_FAILURE(AskFromTheWindow(first));
    // Declined: the window stays, and the button asks again.
    ASSERT_TRUE(WaitUntil([&] { return Requests(record).size() == 1; }));
    EXPECT_TRUE(IsWindow(first));
    Click(GetDlgItem(first, TFMain::IDC_BELEVATE));

    // Said Yes this time: this window goes, the elevated copy's comes, and nobody is refused.
    ASSERT_TRUE(proc.Wait(15000));
    EXPECT_EQ(proc.ExitCode(), 0u);
    EXPECT_EQ(Requests(record).size(), 2u);
    ElevatedCopy elevated;
    ASSERT_NO_FATAL_FAILURE(FindElevatedCopy(elevated));
    CloseElevatedCopy(elevated);
}

TEST_F(Elevation, LogonRunAndUninstallNeverAskAndAWritableCopyOpensAsBefore) {
    ScopedEnv hook(kElevationTestHook, "accept:" + record);
    {
        // A copy the process may write opens as it always did, without asking.
        proc = app.Start();
        ASSERT_TRUE(proc.Valid());
        HWND main = WaitForTopWindow(proc.Id(), TFMain::kClassName);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return ListViewCount(GetDlgItem(main, TFMain::IDC_LVCOMMS)) == 2; }));
        EXPECT_EQ(NoticeOf(main), "");
        std::string own;
        EXPECT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, own));
        PostMessageA(main, WM_CLOSE, 0, 0);
        ASSERT_TRUE(proc.Wait(15000));
        EXPECT_EQ(Requests(record).size(), 0u);
    }
    ASSERT_NO_FATAL_FAILURE(LockFolder());
    {
        ProbeLog log;
        proc = app.Start("/S");
        ASSERT_TRUE(proc.Valid());
        ASSERT_TRUE(proc.Wait(30000));
        EXPECT_EQ(proc.ExitCode(), 0u);
        ASSERT_TRUE(log.WaitForRecords(2));
        EXPECT_EQ(log.ByCreation()[0].Arg1, "-first");
    }
    // An empty list: nothing to give back, so the run ends at once and well.
    WriteCommandFile(app.File("comms.dat"), {});
    proc = app.Start("/restoreall");
    ASSERT_TRUE(proc.Valid());
    ASSERT_TRUE(proc.Wait(30000));
    EXPECT_EQ(proc.ExitCode(), 0u);
    EXPECT_EQ(Requests(record).size(), 0u) << Requests(record).front();
}

}  // namespace
