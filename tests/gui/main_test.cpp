// The main window driven from outside as a user would: the three views, manage and unmanage,
// move, delete, add and edit, the check box, Open Commands, options.ini, and a killed process
// that must not have lost any startup entry.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/priority.h"
#include "support/commandfiles.h"
#include "support/wintest.h"
#include "ui/resource.h"
#include "ui/uedit.h"
#include "ui/umain.h"
#include "win/handles.h"
#include "win/listlock.h"

using namespace wintest;

namespace {

// A command as the test writes it into, and reads it back from, a command file.
using Cmd = CommandRecord;

Cmd Delay(const std::string& Caption, int32_t Ms = 1000, uint32_t Origin = 0, uint8_t Enabled = 1) {
    return {ckInternal, Origin, "", "", Ms, Caption, Enabled};
}

Cmd Prog(const std::string& Caption,
         const std::string& File,
         const std::string& Params,
         int32_t Priority = kNormalPriority,
         uint8_t Enabled = 1) {
    return {ckProgram, HKCU_ROOT, File, Params, Priority, Caption, Enabled};
}

Cmd StartFile(const std::string& Name, int32_t Priority = kNormalPriority, uint32_t Folder = 1) {
    return {ckStartMenu, Folder, Name, "", Priority, Name, 1};
}

void WriteCommands(const std::string& Path, const std::vector<Cmd>& Cmds) {
    WriteCommandFile(Path, Cmds);
}

std::vector<Cmd> ReadCommands(const std::string& Path) {
    return ReadCommandFile(Path);
}

std::vector<std::string> CaptionsOf(const std::vector<Cmd>& Cmds) {
    std::vector<std::string> out;
    for (const Cmd& c : Cmds)
        out.push_back(c.Caption);
    return out;
}

// The shell's Startup folders as Velmora indexes them under Windows 7 and later: 0 common, 1 user.
std::string StartupFolder(size_t Index) {
    char path[MAX_PATH] = {};
    const int csidl = Index == 0 ? CSIDL_COMMON_STARTUP : CSIDL_STARTUP;
    EXPECT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)));
    std::string s = path;
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

bool Exists(const std::string& Path) {
    return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// WM_GETTEXT sent to the control itself: for another process's edit or combo box, GetWindowText
// would only give the window's caption.
std::string ControlText(HWND Wnd) {
    char buf[2048] = {};
    DWORD_PTR result = 0;
    SendMessageTimeoutA(Wnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 5000, &result);
    return std::string(buf, strnlen(buf, sizeof buf));
}

bool StartsWith(const std::string& S, const std::string& Prefix) {
    return S.compare(0, Prefix.size(), Prefix) == 0;
}

std::string ReadText(const std::string& Path) {
    std::string s;
    ReadFileBytes(Path, s);
    return s;
}

class MainWindow : public ::testing::Test {
protected:
    void TearDown() override {
        // Never leave Velmora running: its semaphore would make the next copy refuse to start.
        proc.Kill();
        for (const std::string& name : values)
            DeleteRunValue(HKEY_CURRENT_USER, name);
        for (const std::string& path : files) {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    }

    // A Run value under HKEY_CURRENT_USER, removed at the end (wineboot would start it).
    void PutRunValue(const std::string& Name, const std::string& Data) {
        TrackRunValue(Name);
        ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, Name, Data)) << Name;
    }
    void TrackRunValue(const std::string& Name) { values.push_back(Name); }
    bool RunValue(const std::string& Name, std::string* Data = nullptr) {
        std::string d;
        bool found = ReadRunValue(HKEY_CURRENT_USER, Name, d);
        if (Data)
            *Data = d;
        return found;
    }

    // A file in the user's Startup folder (index 1), removed at the end.
    std::string PutStartupFile(const std::string& Name) {
        std::string path = StartupFolder(1) + Name;
        files.push_back(path);
        EXPECT_TRUE(WriteFileBytes(path, "startup entry " + Name)) << path;
        return path;
    }
    std::string Stored(const std::string& Name, size_t Folder = 1) const {
        return app.Dir() + "startmenu\\" + std::to_string(Folder) + "\\" + Name;
    }

    // Starts Velm.exe and waits until its views are filled (Velmora's own Run value is always
    // listed, so "Registry Items" is never empty once the first tick has passed).
    void Start() {
        proc = app.Start();
        ASSERT_TRUE(proc.Valid());
        ASSERT_NO_FATAL_FAILURE(AttachWindow());
    }
    // Finds the started program's window and waits until its views are filled.
    void AttachWindow() {
        main = WaitForTopWindow(proc.Id(), TFMain::kClassName);
        ASSERT_NE(main, nullptr);
        lv = GetDlgItem(main, TFMain::IDC_LVCOMMS);
        lbRegs = GetDlgItem(main, TFMain::IDC_LBREGS);
        lbStart = GetDlgItem(main, TFMain::IDC_LBSTART);
        pc = GetDlgItem(main, TFMain::IDC_PCMAIN);
        ASSERT_TRUE(lv && lbRegs && lbStart && pc);
        ASSERT_TRUE(WaitUntil([&] { return ListBoxCount(lbRegs) > 0; }));
    }

    void Close() {
        PostMessageA(main, WM_CLOSE, 0, 0);
        ASSERT_TRUE(proc.Wait(15000));
        EXPECT_EQ(proc.ExitCode(), 0u);
    }

    HWND Control(int Id) const { return GetDlgItem(main, Id); }

    // File > Open Commands answered OK, then Path typed into the open dialog and opened.
    void OpenFromMenu(const std::string& Path) {
        PostMessageA(main, WM_COMMAND, IDM_OPEN1, 0);
        MessageBoxInfo box;
        ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
        ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
        HWND dlg = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            for (HWND w : TopWindows(proc.Id(), "#32770", true))
                if (WindowText(w) == "Open command list")
                    dlg = w;
            return dlg != nullptr;
        }));
        // The file name field: an edit of its own (edt1) or the edit inside the file name combo
        // box (cmb13), whatever depth the dialog puts it at.
        HWND name = GetDlgItem(dlg, 0x480);
        if (!name || !IsWindowVisible(name))
            if (HWND combo = GetDlgItem(dlg, 0x47c))
                name = ClassOf(combo) == "Edit" ? combo : FindChild(combo, "Edit");
        ASSERT_NE(name, nullptr);
        SaveScreenshot(dlg, "open-dialog");
        DWORD_PTR result = 0;
        SendMessageTimeoutA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Path.c_str()), SMTO_NORMAL, 5000, &result);
        ASSERT_TRUE(PressButton(dlg, "&Open"));
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dlg); }));
    }

    // A button whose handler opens nothing modal: sent, so that the handler has run when this
    // returns.
    void Press(int Id) {
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutA(Control(Id), BM_CLICK, 0, 0, SMTO_NORMAL, 30000, &result)) << Id;
    }
    // Waits until every message posted so far to the window's thread has been handled.
    void Sync() {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
    }

    void ShowPage(int Page) {
        // Without TCS_BUTTONS moving the focus selects the page and reports the change.
        SendMessageA(pc, TCM_SETCURFOCUS, Page, 0);
        ASSERT_EQ(SendMessageA(pc, TCM_GETCURSEL, 0, 0), Page);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(Page == 0 ? lbStart : lbRegs) != 0; }, 3000));
    }

    std::vector<std::string> Rows(HWND ListBox) {
        std::vector<std::string> out;
        for (int i = 0, n = ListBoxCount(ListBox); i < n; ++i)
            out.push_back(ListBoxText(ListBox, i));
        return out;
    }
    // The row of a list box that shows the entry Name, or -1.
    int RowOf(HWND ListBox, const std::string& Name) {
        std::vector<std::string> rows = Rows(ListBox);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == Name || StartsWith(rows[i], Name + " ("))
                return static_cast<int>(i);
        return -1;
    }
    void SelectRows(HWND ListBox, const std::vector<int>& Rows) {
        SendMessageA(ListBox, LB_SETSEL, FALSE, -1);
        for (int r : Rows)
            ListBoxSelect(ListBox, r, true);
    }

    std::vector<std::string> Column(int Col) {
        std::vector<std::string> out;
        for (int i = 0, n = ListViewCount(lv); i < n; ++i)
            out.push_back(ListViewText(lv, i, Col));
        return out;
    }
    std::vector<int> SelectedCommandRows() {
        std::vector<int> out;
        for (int i = 0, n = ListViewCount(lv); i < n; ++i)
            if (ListViewSelected(lv, i))
                out.push_back(i);
        return out;
    }
    void SelectCommands(const std::vector<int>& Rows) {
        ListViewSelect(lv, -1, false);
        for (int r : Rows)
            ListViewSelect(lv, r, true);
    }
    void ExpectRow(int Row,
                   const std::string& Name,
                   const std::string& Command,
                   const std::string& Params,
                   const std::string& Priority,
                   bool Checked) {
        SCOPED_TRACE("row " + std::to_string(Row));
        EXPECT_EQ(ListViewText(lv, Row, 0), "");
        EXPECT_EQ(ListViewText(lv, Row, 1), Name);
        EXPECT_EQ(ListViewText(lv, Row, 2), Command);
        EXPECT_EQ(ListViewText(lv, Row, 3), Params);
        EXPECT_EQ(ListViewText(lv, Row, 4), Priority);
        EXPECT_EQ(ListViewChecked(lv, Row), Checked);
    }

    HWND WaitForEdit() { return WaitForTopWindow(proc.Id(), TFEdit::kClassName); }
    void Dismiss(HWND Dialog, int ButtonId) {
        Click(GetDlgItem(Dialog, ButtonId));
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Dialog) || !IsWindowVisible(Dialog); }));
        Sync();
    }
    void Answer(const MessageBoxInfo& Box, const std::string& Button) {
        ASSERT_TRUE(PressButton(Box.Wnd, Button)) << Button;
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Box.Wnd); }));
        Sync();
    }

    std::string CommandFile() const { return app.File("comms.dat"); }

    VelmCopy app;
    Process proc;
    HWND main = nullptr, lv = nullptr, lbRegs = nullptr, lbStart = nullptr, pc = nullptr;
    std::vector<std::string> values;
    std::vector<std::string> files;
};

const char kTestExeDir[] = "C:\\VelmTest\\";

std::string QuotedRun(const std::string& File, const std::string& Params) {
    return "\"" + File + "\" " + Params;
}

}  // namespace

TEST_F(MainWindow, ManagesTheSelectedRegistryRowsAndPassesOverItsOwnValue) {
    // Five values that sort before anything else under HKEY_CURRENT_USER.
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back("!VelmT " + std::to_string(i));
        PutRunValue(names[i], QuotedRun(kTestExeDir + std::string("prog") + std::to_string(i) + ".exe",
                                        "-n " + std::to_string(i)));
    }
    PutStartupFile("VelmT Tool.txt");
    ASSERT_NO_FATAL_FAILURE(Start());

    EXPECT_EQ(WindowText(main).rfind("Windows Velmora Version ", 0), 0u) << WindowText(main);
    EXPECT_EQ(SendMessageA(pc, TCM_GETCURSEL, 0, 0), 1) << "\"Registry Items\" is shown at start";
    EXPECT_TRUE(IsWindowVisible(lbRegs));
    EXPECT_FALSE(IsWindowVisible(lbStart));
    EXPECT_EQ(WindowText(Control(TFMain::IDC_BMAN)), "Mange selected item(s)");

    const int first = RowOf(lbRegs, names[0]);
    ASSERT_GE(first, 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(
            ListBoxText(lbRegs, first + i),
            names[i] + " (" +
                QuotedRun(kTestExeDir + std::string("prog") + std::to_string(i) + ".exe", "-n " + std::to_string(i)) +
                ")");

    // Rows 1, 2 and 4 of the five.
    SelectRows(lbRegs, {first + 1, first + 2, first + 4});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(RunValue(names[i]), i == 0 || i == 3) << names[i];
    EXPECT_EQ(RowOf(lbRegs, names[0]), first);
    EXPECT_EQ(RowOf(lbRegs, names[3]), first + 1);
    for (int i : {1, 2, 4})
        EXPECT_EQ(RowOf(lbRegs, names[i]), -1) << names[i];
    ASSERT_EQ(ListViewCount(lv), 3);
    int row = 0;
    for (int i : {1, 2, 4})
        ExpectRow(row++, names[i], kTestExeDir + std::string("prog") + std::to_string(i) + ".exe",
                  "-n " + std::to_string(i), "Normal", true);
    EXPECT_TRUE(SelectedCommandRows().empty());
    // Already on disk, not only at close.
    EXPECT_EQ(CaptionsOf(ReadCommands(CommandFile())), (std::vector<std::string>{names[1], names[2], names[4]}));
    SaveScreenshot(main, "main-registry-items");

    // Velmora's own value among the selection: it stays, the others are managed.
    const int own = RowOf(lbRegs, kOwnRunValue);
    ASSERT_GE(own, 0);
    EXPECT_EQ(ListBoxText(lbRegs, own), std::string(kOwnRunValue) + " (\"" + app.Exe() + "\" /S)");
    SelectRows(lbRegs, {first, own, first + 1});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    std::string ownData;
    EXPECT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, ownData));
    EXPECT_GE(RowOf(lbRegs, kOwnRunValue), 0);
    EXPECT_FALSE(RunValue(names[0]));
    EXPECT_FALSE(RunValue(names[3]));
    EXPECT_EQ(Column(1), (std::vector<std::string>{names[1], names[2], names[4], names[0], names[3]}));

    // Nothing selected: nothing moves.
    SelectRows(lbRegs, {});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_EQ(ListViewCount(lv), 5);

    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    EXPECT_GE(RowOf(lbStart, "VelmT Tool.txt"), 0);
    SaveScreenshot(main, "main-start-menu-items");

    ASSERT_NO_FATAL_FAILURE(Close());
    std::vector<Cmd> expected;
    for (int i : {1, 2, 4, 0, 3})
        expected.push_back(
            Prog(names[i], kTestExeDir + std::string("prog") + std::to_string(i) + ".exe", "-n " + std::to_string(i)));
    EXPECT_EQ(ReadCommands(CommandFile()), expected);
    EXPECT_NE(ReadText(app.File("options.ini")).find("Commands=comms.dat"), std::string::npos);
}

TEST_F(MainWindow, UnmanagePutsProgramsAndFilesBackAndDropsADelay) {
    TrackRunValue("!VelmT Back");
    TrackRunValue("!VelmT Bare");
    WriteCommands(CommandFile(), {Prog("!VelmT Back", kTestExeDir + std::string("back.exe"), "-b"), Delay("Wait", 500),
                                  Prog("!VelmT Bare", kTestExeDir + std::string("bare.exe"), "")});
    const std::string file = "VelmT Back.txt";
    const std::string inStartup = PutStartupFile(file);
    ASSERT_NO_FATAL_FAILURE(Start());

    // The file is taken over from "Start Menu Items" first.
    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    const int fileRow = RowOf(lbStart, file);
    ASSERT_GE(fileRow, 0);
    SelectRows(lbStart, {fileRow});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_FALSE(Exists(inStartup));
    EXPECT_TRUE(Exists(Stored(file)));
    EXPECT_EQ(RowOf(lbStart, file), -1);
    ASSERT_EQ(ListViewCount(lv), 4);
    ExpectRow(0, "!VelmT Back", kTestExeDir + std::string("back.exe"), "-b", "Normal", true);
    ExpectRow(1, "Wait", "Delay", "500 ms", "", true);
    ExpectRow(3, file, file, "", "Normal", true);
    EXPECT_EQ(ReadCommands(CommandFile()).back(), StartFile(file));
    SaveScreenshot(main, "main-start-menu-managed");

    SelectCommands({0, 1, 2, 3});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BUNMAN));
    EXPECT_EQ(ListViewCount(lv), 0);
    EXPECT_TRUE(ReadCommands(CommandFile()).empty());

    std::string data;
    EXPECT_TRUE(RunValue("!VelmT Back", &data));
    EXPECT_EQ(data, "\"C:\\VelmTest\\back.exe\" -b");
    EXPECT_TRUE(RunValue("!VelmT Bare", &data));
    EXPECT_EQ(data, "\"C:\\VelmTest\\bare.exe\" ");
    const int back = RowOf(lbRegs, "!VelmT Back");
    ASSERT_GE(back, 0);
    EXPECT_EQ(ListBoxText(lbRegs, back), "!VelmT Back (\"C:\\VelmTest\\back.exe\" -b)");
    EXPECT_EQ(ListBoxText(lbRegs, back + 1), "!VelmT Bare (\"C:\\VelmTest\\bare.exe\" )") << "sort order";

    EXPECT_TRUE(Exists(inStartup));
    EXPECT_FALSE(Exists(Stored(file)));
    EXPECT_EQ(RowOf(lbStart, file), fileRow) << "back in its place in the sort order";
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_TRUE(ReadCommands(CommandFile()).empty());
}

TEST_F(MainWindow, AValueItsProgramPutBackIsMarkedFoldedAndNeverWrittenOver) {
    const std::string name = "!VelmT Again";
    WriteCommands(
        CommandFile(),
        {Delay("A"), Prog(name, kTestExeDir + std::string("again.exe"), "-v1", kHighPriority, 0), Delay("B")});
    // Parameters long enough that the marked row is wider than the list boxes' old fixed extent.
    const std::string params = "-v2 --profile=" + std::string(240, 'p');
    const std::string again = QuotedRun(kTestExeDir + std::string("v2\\again.exe"), params);
    PutRunValue(name, again);
    ASSERT_NO_FATAL_FAILURE(Start());

    const std::string marked = name + " [back in Windows: managed as " + name + "] (" + again + ")";
    const std::vector<std::string> rows = Rows(lbRegs);
    const auto at = std::find(rows.begin(), rows.end(), marked);
    ASSERT_NE(at, rows.end()) << "the row says it came back";
    const int row = static_cast<int>(at - rows.begin());
    // The whole row, marks and all, can be scrolled into view: at least 4 pixels a character.
    ASSERT_GT(marked.size() * 4, 1000u);
    EXPECT_GE(SendMessageA(lbRegs, LB_GETHORIZONTALEXTENT, 0, 0), static_cast<LRESULT>(marked.size() * 4));
    SaveScreenshot(main, "main-came-back");

    // Unmanage would write over what Windows starts now: declined, nothing changes.
    SelectCommands({1});
    PostMessageA(Control(TFMain::IDC_BUNMAN), BM_CLICK, 0, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_NE(box.Text.find(name), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&No"));
    std::string data;
    EXPECT_TRUE(RunValue(name, &data));
    EXPECT_EQ(data, again);
    ASSERT_EQ(ListViewCount(lv), 3);

    // Manage takes it into the same command: place, priority, check box and name kept.
    SelectRows(lbRegs, {row});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_FALSE(RunValue(name));
    ASSERT_EQ(ListViewCount(lv), 3);
    ExpectRow(1, name, kTestExeDir + std::string("v2\\again.exe"), params, "High", false);
    EXPECT_EQ(CaptionsOf(ReadCommands(CommandFile())), (std::vector<std::string>{"A", name, "B"}));
    const std::vector<std::string> after = Rows(lbRegs);
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [&](const std::string& r) { return StartsWith(r, name); }), 0);
    ASSERT_NO_FATAL_FAILURE(Close());
}

// An added program's caption may name another program's value in the machine's Run key. Unmanage
// shows what that value starts before anything goes, and No keeps the command and the value.
TEST_F(MainWindow, UnmanagingAnAddedProgramNamesTheMachinesValueInTheWay) {
    const std::string name = "!VelmT Added";
    const std::string theirs = QuotedRun(kTestExeDir + std::string("vendor\\agent.exe"), "-tray");
    struct Cleanup {
        std::string name;
        ~Cleanup() { DeleteRunValue(HKEY_LOCAL_MACHINE, name); }
    } cleanup{name};
    ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, name, theirs));
    const Cmd added = {ckProgram, HKLM_ROOT, kTestExeDir + std::string("mine.exe"), "-quiet", kNormalPriority, name, 1};
    WriteCommands(CommandFile(), {added});
    ASSERT_NO_FATAL_FAILURE(Start());

    SelectCommands({0});
    PostMessageA(Control(TFMain::IDC_BUNMAN), BM_CLICK, 0, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_NE(box.Text.find("another program"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find(theirs), std::string::npos) << "names what is in the way: " << box.Text;
    EXPECT_NE(box.Text.find(QuotedRun(kTestExeDir + std::string("mine.exe"), "-quiet")), std::string::npos) << box.Text;
    SaveScreenshot(box.Wnd, "unmanage-added-program-in-the-way");
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&No"));
    ASSERT_NO_FATAL_FAILURE(Sync());
    std::string data;
    ASSERT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, name, data));
    EXPECT_EQ(data, theirs);
    EXPECT_EQ(Column(1), std::vector<std::string>{name}) << "the command stays";
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(ReadCommands(CommandFile()), std::vector<Cmd>{added});
}

// Wine's ANSI code page here is 1252, which has no Cyrillic: such a Run value and Startup file are
// shown as they are, marked, and Manage names them and leaves them where they are.
TEST_F(MainWindow, EntriesTheAnsiCodePageCannotHoldAreShownMarkedAndNeverManaged) {
    const std::wstring name = L"!VelmT \x0414\x043c\x0438\x0442\x0440\x0438\x0439";  // "!VelmT Дмитрий"
    const std::wstring data = L"\"C:\\Users\\\x0414\x043c\x0438\x0442\x0440\x0438\x0439\\tray.exe\" -m";
    const std::wstring file = L"VelmT \x0414\x043c\x0438\x0442\x0440\x0438\x0439.lnk";
    const wchar_t* runKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    struct Cleanup {
        const wchar_t* key;
        std::wstring value, path;
        ~Cleanup() {
            HKEY run;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
                RegDeleteValueW(run, value.c_str());
                RegCloseKey(run);
            }
            if (!path.empty())
                DeleteFileW(path.c_str());
        }
    } cleanup{runKey, name, std::wstring()};
    HKEY run;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, runKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(run, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(run);
    const std::string folder = StartupFolder(1);
    cleanup.path = std::wstring(folder.begin(), folder.end()) + file;
    HANDLE h = CreateFileW(cleanup.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    PutStartupFile("VelmT Plain.txt");
    ASSERT_NO_FATAL_FAILURE(Start());

    auto rowOf = [&](HWND box, const std::wstring& text) {
        for (int i = 0, n = ListBoxCount(box); i < n; ++i)
            if (ListBoxTextW(box, i) == text)
                return i;
        return -1;
    };
    const std::wstring valueRow = name + L" [cannot be managed] (" + data + L")";
    const int row = rowOf(lbRegs, valueRow);
    ASSERT_GE(row, 0) << "the true name and data, and the mark";
    SaveScreenshot(main, "main-not-ansi-registry");
    // The box that names what Manage passed over, read in UTF-16.
    auto expectRefusal = [&](std::wstring& text) {
        MessageBoxInfo box;
        ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
        EXPECT_EQ(box.Caption, "Windows Velmora");
        text = ControlTextW(GetDlgItem(box.Wnd, 0xFFFF));
        EXPECT_NE(text.find(L"cannot be managed"), std::wstring::npos);
        EXPECT_NE(text.find(L"ANSI code page"), std::wstring::npos);
        SaveScreenshot(box.Wnd, "manage-not-ansi");
        ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    };
    std::wstring told;
    SelectRows(lbRegs, {row});
    Click(Control(TFMain::IDC_BMAN));
    ASSERT_NO_FATAL_FAILURE(expectRefusal(told));
    EXPECT_NE(told.find(name + L" (" + data + L")"), std::wstring::npos) << "names it as it is";
    EXPECT_EQ(rowOf(lbRegs, valueRow), row) << "still listed";
    EXPECT_EQ(ListViewCount(lv), 0);

    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    const int fileRow = rowOf(lbStart, file + L" [cannot be managed]");
    ASSERT_GE(fileRow, 0);
    const int plainRow = RowOf(lbStart, "VelmT Plain.txt");
    ASSERT_GE(plainRow, 0);
    SaveScreenshot(main, "main-not-ansi-start-menu");
    SelectRows(lbStart, {fileRow, plainRow});
    Click(Control(TFMain::IDC_BMAN));
    ASSERT_NO_FATAL_FAILURE(expectRefusal(told));
    EXPECT_NE(told.find(file), std::wstring::npos);
    ASSERT_NO_FATAL_FAILURE(Sync());
    EXPECT_EQ(Column(1), std::vector<std::string>{"VelmT Plain.txt"}) << "the other file is managed";
    EXPECT_NE(rowOf(lbStart, file + L" [cannot be managed]"), -1);
    ASSERT_NO_FATAL_FAILURE(Close());

    EXPECT_EQ(CaptionsOf(ReadCommands(CommandFile())), std::vector<std::string>{"VelmT Plain.txt"});
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_READ, &run), ERROR_SUCCESS);
    wchar_t back[512] = {};
    DWORD size = sizeof back - sizeof(wchar_t);
    EXPECT_EQ(RegQueryValueExW(run, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(back), &size),
              ERROR_SUCCESS);
    RegCloseKey(run);
    EXPECT_EQ(std::wstring(back), data);
    EXPECT_NE(GetFileAttributesW(cleanup.path.c_str()), INVALID_FILE_ATTRIBUTES) << "left in the Startup folder";
    const std::string storage = Stored("");
    EXPECT_EQ(GetFileAttributesW((std::wstring(storage.begin(), storage.end()) + file).c_str()),
              INVALID_FILE_ATTRIBUTES)
        << "nothing stored";
}

TEST_F(MainWindow, MoveUpAndDownMoveTheSelectedRowsOnePlace) {
    WriteCommands(CommandFile(), {Delay("A"), Delay("B"), Delay("C"), Delay("D"), Delay("E")});
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ListViewCount(lv), 5);
    using Names = std::vector<std::string>;
    struct Step {
        const char* what;
        int button;
        std::vector<int> select;  // empty: keep the selection the last step left
        Names order;
        std::vector<int> selected;
    };
    const Step steps[] = {
        {"up with B and D", TFMain::IDC_BMVUP, {1, 3}, {"B", "A", "D", "C", "E"}, {0, 2}},
        {"up with the first row among them", TFMain::IDC_BMVUP, {}, {"B", "A", "D", "C", "E"}, {0, 2}},
        {"down back again", TFMain::IDC_BMVDN, {}, {"A", "B", "C", "D", "E"}, {1, 3}},
        {"down with B and D", TFMain::IDC_BMVDN, {}, {"A", "C", "B", "E", "D"}, {2, 4}},
        {"down with the last row among them", TFMain::IDC_BMVDN, {}, {"A", "C", "B", "E", "D"}, {2, 4}},
        {"a block of two moves as a block", TFMain::IDC_BMVUP, {1, 2}, {"C", "B", "A", "E", "D"}, {0, 1}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (!s.select.empty())
            SelectCommands(s.select);
        ASSERT_NO_FATAL_FAILURE(Press(s.button));
        EXPECT_EQ(Column(1), s.order);
        EXPECT_EQ(SelectedCommandRows(), s.selected);
        EXPECT_EQ(CaptionsOf(ReadCommands(CommandFile())), s.order);
    }
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(CaptionsOf(ReadCommands(CommandFile())), (Names{"C", "B", "A", "E", "D"}));
}

TEST_F(MainWindow, EditDeleteAndAddAsTheUserAnswers) {
    const std::vector<Cmd> initial = {Delay("A", 1500), StartFile("Tool.lnk", kHighPriority),
                                      Prog("Prog", kTestExeDir + std::string("prog.exe"), "-p", kIdlePriority),
                                      Delay("B", 0)};
    WriteCommands(CommandFile(), initial);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ListViewCount(lv), 4);

    // Edit with two rows: a plain message, no dialog.
    SelectCommands({0, 1});
    Click(Control(TFMain::IDC_BEDIT));
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Text, "Select a single item to edit");
    EXPECT_EQ(box.Caption, "Windows Velmora");
    EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(box.HasErrorIcon || box.HasQuestionIcon || box.HasInfoIcon);
    EXPECT_TRUE(TopWindows(proc.Id(), TFEdit::kClassName, true).empty());
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));

    // The dialog for each kind, left with Cancel.
    struct EditCase {
        int row;
        const char* shot;
        const char* caption;
        const char* command;  // ECommand, or the time for a Delay
        const char* priority;
        bool params;  // the parameters field is shown
    };
    const EditCase edits[] = {
        {2, "edit-program", "Prog", "C:\\VelmTest\\prog.exe", "Idle", true},
        {1, "edit-startmenu", "Tool.lnk", "Tool.lnk", "High", false},
        {0, "edit-delay", "A", "1500", nullptr, false},
    };
    for (const EditCase& e : edits) {
        SCOPED_TRACE(e.shot);
        SelectCommands({e.row});
        Click(Control(TFMain::IDC_BEDIT));
        HWND dlg = WaitForEdit();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(WindowText(dlg), "Edit Command");
        EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_ECAP)), e.caption);
        EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_CBENABLED), BM_GETCHECK, 0, 0), BST_CHECKED);
        if (e.priority) {
            HWND command = GetDlgItem(dlg, TFEdit::IDC_ECOMMAND);
            EXPECT_TRUE(IsWindowVisible(command));
            EXPECT_EQ(ControlText(command), e.command);
            EXPECT_EQ(IsWindowEnabled(command) != 0, e.params) << "a stored file's name cannot change";
            EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_CBPRIO)), e.priority);
            EXPECT_EQ(IsWindowVisible(GetDlgItem(dlg, TFEdit::IDC_EPARAMS)) != 0, e.params);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, TFEdit::IDC_CBCOMMAND)));
        } else {
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, TFEdit::IDC_ECOMMAND)));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, TFEdit::IDC_CBCOMMAND)));
            EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_CBCOMMAND)), "Delay");
            EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_EPARI)), e.command);
        }
        SaveScreenshot(dlg, e.shot);
        ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BCANCEL));
    }
    EXPECT_EQ(ReadCommands(CommandFile()), initial);

    // Delete answered No, then Yes.
    SelectCommands({0, 3});
    Click(Control(TFMain::IDC_BDELETE));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Caption, "Confirm");
    EXPECT_EQ(box.Text, "Are you sure you want to delete the selected items?");
    EXPECT_EQ(box.Buttons, (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_TRUE(box.HasQuestionIcon);
    SaveScreenshot(box.Wnd, "confirm-delete");
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&No"));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"A", "Tool.lnk", "Prog", "B"}));
    EXPECT_EQ(ReadCommands(CommandFile()), initial);

    Click(Control(TFMain::IDC_BDELETE));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&Yes"));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Tool.lnk", "Prog"}));
    EXPECT_EQ(ReadCommands(CommandFile()), (std::vector<Cmd>{initial[1], initial[2]}));

    // Add program: Cancel leaves the list as it was; OK adds a disabled program at Normal.
    SelectCommands({});
    Click(Control(TFMain::IDC_BNEWPROG));
    HWND dlg = WaitForEdit();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_ECAP)), "New command");
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_CBENABLED), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_ECOMMAND)), "");
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_CBPRIO), CB_GETCURSEL, 0, 0), CB_ERR);
    SaveScreenshot(dlg, "edit-new-program");
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BCANCEL));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Tool.lnk", "Prog"}));
    EXPECT_EQ(ReadCommands(CommandFile()).size(), 2u);

    Click(Control(TFMain::IDC_BNEWPROG));
    dlg = WaitForEdit();
    ASSERT_NE(dlg, nullptr);
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BOK));
    ASSERT_EQ(ListViewCount(lv), 3);
    ExpectRow(2, "New command", "", "", "Normal", false);

    // Add command: a disabled Delay of 0 ms.
    Click(Control(TFMain::IDC_BNEWCOM));
    dlg = WaitForEdit();
    ASSERT_NE(dlg, nullptr);
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BOK));
    ASSERT_EQ(ListViewCount(lv), 4);
    ExpectRow(3, "Delay", "Delay", "0 ms", "", false);
    SaveScreenshot(main, "main-after-add");

    std::vector<Cmd> saved = ReadCommands(CommandFile());
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[2].Kind, ckProgram);
    EXPECT_EQ(saved[2].Caption, "New command");
    EXPECT_EQ(saved[2].Value, kNormalPriority);
    EXPECT_EQ(saved[2].Enabled, 0);
    EXPECT_EQ(saved[3], Delay("Delay", 0, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(ReadCommands(CommandFile()), saved);
}

TEST_F(MainWindow, ClearedCheckBoxSurvivesARestart) {
    WriteCommands(CommandFile(), {Delay("One"), Delay("Two"), Delay("Three")});
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ListViewCount(lv), 3);
    ListViewSetChecked(lv, 1, false);
    Sync();
    std::vector<Cmd> saved = ReadCommands(CommandFile());
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].Enabled, 1);
    EXPECT_EQ(saved[1].Enabled, 0) << "saved at once";
    EXPECT_EQ(saved[2].Enabled, 1);
    ASSERT_NO_FATAL_FAILURE(Close());

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ListViewCount(lv), 3);
    EXPECT_TRUE(ListViewChecked(lv, 0));
    EXPECT_FALSE(ListViewChecked(lv, 1));
    EXPECT_TRUE(ListViewChecked(lv, 2));
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(ReadCommands(CommandFile())[1].Enabled, 0);
}

TEST_F(MainWindow, OpenCommandsFromAnotherFolderKeepsTheListInAppDir) {
    const std::vector<Cmd> current = {Delay("Current")};
    const std::vector<Cmd> other = {Delay("Other 1", 200), Delay("Other 2", 300)};
    WriteCommands(CommandFile(), current);
    TempDir elsewhere("velmother");
    const std::string otherPath = elsewhere / "other.dat";
    WriteCommands(otherPath, other);
    ASSERT_NO_FATAL_FAILURE(Start());

    // Cancel on the question: no file dialog, nothing changes.
    PostMessageA(main, WM_COMMAND, IDM_OPEN1, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Caption, "Confirm");
    EXPECT_EQ(box.Text, "Are you sure you want to open a new command list and replace the current list?");
    EXPECT_EQ(box.Buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_TRUE(box.HasQuestionIcon);
    SaveScreenshot(box.Wnd, "confirm-open");
    ASSERT_NO_FATAL_FAILURE(Answer(box, "Cancel"));
    Sleep(300);
    EXPECT_TRUE(TopWindows(proc.Id(), "#32770", true).empty());
    EXPECT_EQ(Column(1), std::vector<std::string>{"Current"});

    ASSERT_NO_FATAL_FAILURE(OpenFromMenu(otherPath));
    ASSERT_TRUE(WaitUntil([&] { return ListViewCount(lv) == 2; })) << "the chosen list is shown";
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Other 1", "Other 2"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"200 ms", "300 ms"}));
    ASSERT_NO_FATAL_FAILURE(Close());

    EXPECT_EQ(ReadCommands(app.File("other.dat")), other);
    EXPECT_EQ(ReadCommands(otherPath), other) << "the opened file is left as it was";
    EXPECT_EQ(ReadCommands(CommandFile()), current) << "the replaced list stays where the user can open it";
    const std::string options = ReadText(app.File("options.ini"));
    EXPECT_NE(options.find("[]\r\nCommands=other.dat\r\n"), std::string::npos) << options;

    // The next start shows the opened list.
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Other 1", "Other 2"}));
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(MainWindow, OpeningAListOfTheSameNameKeepsTheReplacedListInACopy) {
    // comms.dat from another folder would be saved over the list in AppDir's comms.dat.
    const std::vector<Cmd> current = {Delay("Current", 100)};
    const std::vector<Cmd> other = {Delay("Other", 200)};
    WriteCommands(CommandFile(), current);
    WriteCommands(app.File("comms (backup).dat"), {Delay("An older copy")});
    TempDir elsewhere("velmsame");
    const std::string otherPath = elsewhere / "comms.dat";
    WriteCommands(otherPath, other);
    ASSERT_NO_FATAL_FAILURE(Start());

    ASSERT_NO_FATAL_FAILURE(OpenFromMenu(otherPath));
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Caption, "Windows Velmora");
    EXPECT_NE(box.Text.find("\"comms (backup 2).dat\""), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ASSERT_TRUE(WaitUntil([&] { return Column(1) == std::vector<std::string>{"Other"}; }));
    EXPECT_EQ(ReadCommands(CommandFile()), other) << "saved at once under its own name";
    EXPECT_EQ(ReadCommands(app.File("comms (backup 2).dat")), current);
    EXPECT_EQ(ReadCommands(app.File("comms (backup).dat")), std::vector<Cmd>{Delay("An older copy")});
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(MainWindow, WhileTheCommandFileCannotBeReadNothingIsManagedAndNothingWritten) {
    WriteCommands(CommandFile(), {Delay("Mine", 100)});
    PutRunValue("VelmLocked", "\"C:\\VelmTest\\locked.exe\" -l");
    std::string reason;
    {
        // Another program holds the file open without sharing it.
        UniqueFileHandle lock(CreateFileA(CommandFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        proc = app.Start();
        ASSERT_TRUE(proc.Valid());
        MessageBoxInfo box;
        ASSERT_TRUE(WaitForMessageBox(proc.Id(), box, 30000));
        EXPECT_EQ(box.Caption, "Windows Velmora");
        EXPECT_NE(box.Text.find(CommandFile()), std::string::npos) << box.Text;
        EXPECT_NE(box.Text.find("nothing can be managed or unmanaged"), std::string::npos) << box.Text;
        reason = box.Text;
        ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
        ASSERT_NO_FATAL_FAILURE(AttachWindow());
        EXPECT_EQ(ListViewCount(lv), 0);

        // Manage, Add program and Open Commands are each refused with the reason; the views stay.
        const int row = RowOf(lbRegs, "VelmLocked");
        ASSERT_GE(row, 0);
        SelectRows(lbRegs, {row});
        Click(Control(TFMain::IDC_BMAN));
        ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
        EXPECT_EQ(box.Text, reason);
        ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
        EXPECT_TRUE(RunValue("VelmLocked")) << "the value stays where Windows finds it";
        EXPECT_EQ(RowOf(lbRegs, "VelmLocked"), row);
        EXPECT_EQ(ListViewCount(lv), 0);
        for (int id : {static_cast<int>(TFMain::IDC_BNEWPROG), static_cast<int>(IDM_OPEN1)}) {
            if (id == IDM_OPEN1)
                PostMessageA(main, WM_COMMAND, IDM_OPEN1, 0);
            else
                Click(Control(id));
            ASSERT_TRUE(WaitForMessageBox(proc.Id(), box)) << id;
            EXPECT_EQ(box.Text, reason) << id;
            ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
            EXPECT_TRUE(TopWindows(proc.Id(), TFEdit::kClassName, true).empty());
        }
        ASSERT_NO_FATAL_FAILURE(Close());
    }
    EXPECT_EQ(ReadCommands(CommandFile()), std::vector<Cmd>{Delay("Mine", 100)});
    EXPECT_FALSE(Exists(app.File("comms (unsaved changes).dat")));
    EXPECT_FALSE(Exists(app.File("options.ini"))) << "a read-only window writes nothing";

    // A file of unsaved changes left by an earlier version is named at the next start.
    WriteCommands(app.File("comms (unsaved changes).dat"), {Prog("VelmOld", "C:\\VelmTest\\old.exe", "")});
    proc = app.Start();
    ASSERT_TRUE(proc.Valid());
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box, 30000));
    EXPECT_NE(box.Text.find("\"" + app.File("comms (unsaved changes).dat") + "\""), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ASSERT_NO_FATAL_FAILURE(AttachWindow());
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(MainWindow, CommandFileThatCannotBeWrittenAtCloseIsNamedAndTheWindowStillCloses) {
    // A folder where the command file should be: the list cannot be saved there.
    ASSERT_TRUE(CreateDirectoryA(CommandFile().c_str(), nullptr));
    ASSERT_NO_FATAL_FAILURE(Start());
    PostMessageA(main, WM_CLOSE, 0, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Caption, "Windows Velmora");
    EXPECT_NE(box.Text.find("could not be saved to \"" + CommandFile() + "\""), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ASSERT_TRUE(proc.Wait(15000));
    EXPECT_EQ(proc.ExitCode(), 0u);
    EXPECT_NE(ReadText(app.File("options.ini")).find("[Columns]"), std::string::npos) << "the settings are still saved";
    RemoveDirectoryA(CommandFile().c_str());
}

TEST_F(MainWindow, ColumnWidthsFromOptionsAndCellsOfUnknownValues) {
    // A Commands line before the first section header (ignored), a lower-case section header,
    // letters, hexadecimal in both cases, a plain number, a missing key.
    ASSERT_TRUE(WriteFileBytes(app.File("options.ini"),
                               "Commands=work.dat\r\n[columns]\r\n0=wide\r\n1=0x64\r\n2=77\r\n4=0X20\r\n"));
    WriteCommands(app.File("work.dat"), {Delay("Not this list")});
    WriteCommands(CommandFile(), {
                                     Prog("Shown", kTestExeDir + std::string("a.exe"), "-a", kHighPriority),
                                     Delay("Known", 500),
                                     Delay("Unknown code", 250, 5),
                                     Prog("No class", kTestExeDir + std::string("b.exe"), "-b", 0),
                                     Delay("Wait for mail", 5000, kWaitUntilReadyCommand),
                                 });
    ASSERT_NO_FATAL_FAILURE(Start());
    const int widths[] = {150, 100, 77, 150, 32};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, i, 0), widths[i]) << "column " << i;

    ASSERT_EQ(ListViewCount(lv), 5);
    ExpectRow(0, "Shown", "C:\\VelmTest\\a.exe", "-a", "High", true);
    ExpectRow(1, "Known", "Delay", "500 ms", "", true);
    ExpectRow(2, "Unknown code", "", "250 ms", "", true);
    ExpectRow(3, "No class", "C:\\VelmTest\\b.exe", "-b", "", true);
    ExpectRow(4, "Wait for mail", "Wait until ready", "up to 5000 ms", "", true);
    ASSERT_NO_FATAL_FAILURE(Close());

    const std::string options = ReadText(app.File("options.ini"));
    EXPECT_EQ(options, "[columns]\r\n0=150\r\n1=100\r\n2=77\r\n4=32\r\n3=150\r\n\r\n[]\r\nCommands=comms.dat\r\n\r\n");
}

// Two copies on one machine: under Wine every process is in one session, where the single-instance
// semaphore lets only one Velm.exe run, so the copy in the other session is played by this test
// process, which takes and holds the machine-wide lock exactly as Velm.exe does.
TEST_F(MainWindow, ASecondCopyAnywhereOnTheMachineOpensReadOnlyAndSaysWhy) {
    WriteCommands(CommandFile(), {Delay("Mine", 100)});
    PutRunValue("VelmSecond", "\"C:\\VelmTest\\second.exe\" -s");

    // Velm.exe holds the lock while its window is open; another copy cannot take it.
    ASSERT_NO_FATAL_FAILURE(Start());
    {
        TListLock other;
        EXPECT_EQ(other.Take(app.Dir()), TListLock::Elsewhere);
        EXPECT_NE(other.Why().find("Another copy of Velmora"), std::string::npos) << other.Why();
        TListLock otherFolder;
        EXPECT_EQ(otherFolder.Take(app.Dir() + "other\\"), TListLock::Held) << "another folder, another lock";
    }
    ASSERT_NO_FATAL_FAILURE(Close());

    // The other copy holds it: Velm.exe says why at once, then shows the lists read-only.
    // (The copy that just closed wrote its options.ini; the read-only one must leave it as it is.)
    const bool hadOptions = Exists(app.File("options.ini"));
    const std::string optionsBefore = hadOptions ? ReadText(app.File("options.ini")) : std::string();
    TListLock other;
    ASSERT_EQ(other.Take(app.Dir()), TListLock::Held);
    proc = app.Start();
    ASSERT_TRUE(proc.Valid());
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box, 30000));
    EXPECT_EQ(box.Caption, "Windows Velmora");
    EXPECT_NE(box.Text.find("Another copy of Velmora is open on this computer"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find("nothing can be managed, unmanaged or changed"), std::string::npos) << box.Text;
    const std::string reason = box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ASSERT_NO_FATAL_FAILURE(AttachWindow());
    EXPECT_EQ(Column(1), std::vector<std::string>{"Mine"});

    // Manage, Delete and the check box change nothing.
    const int row = RowOf(lbRegs, "VelmSecond");
    ASSERT_GE(row, 0);
    SelectRows(lbRegs, {row});
    Click(Control(TFMain::IDC_BMAN));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Text, reason);
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    EXPECT_TRUE(RunValue("VelmSecond"));
    SelectCommands({0});
    Click(Control(TFMain::IDC_BDELETE));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Text, reason);
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ListViewSetChecked(lv, 0, false);
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Text, reason);
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    EXPECT_TRUE(ListViewChecked(lv, 0)) << "the tick was not taken";
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(ReadCommands(CommandFile()), std::vector<Cmd>{Delay("Mine", 100)});
    EXPECT_EQ(Exists(app.File("options.ini")), hadOptions) << "the read-only copy wrote nothing";
    if (hadOptions)
        EXPECT_EQ(ReadText(app.File("options.ini")), optionsBefore) << "the read-only copy wrote nothing";

    // Once the other copy has let go, the next start may edit.
    other.Release();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(TopWindows(proc.Id(), "#32770", true).empty()) << "no message: the lock was free";
    SelectRows(lbRegs, {RowOf(lbRegs, "VelmSecond")});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_FALSE(RunValue("VelmSecond"));
    EXPECT_EQ(CaptionsOf(ReadCommands(CommandFile())), (std::vector<std::string>{"Mine", "VelmSecond"}));
    SelectCommands({1});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BUNMAN));
    EXPECT_TRUE(RunValue("VelmSecond"));
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Kill safety: whenever Velmora dies, the next start leaves every startup entry in exactly one
// place: its Windows place, or the command file (with its stored file).
class MainWindowKilled : public MainWindow {
protected:
    static constexpr int kValues = 40;
    static constexpr int kFiles = 10;

    static std::string ValueName(int I) {
        char s[32];
        std::snprintf(s, sizeof s, "!VelmK %02d", I);
        return s;
    }
    static std::string ValueFile(int I) {
        char s[64];
        std::snprintf(s, sizeof s, "C:\\VelmTest\\k%02d.exe", I);
        return s;
    }
    static std::string ValueParams(int I) { return "-k " + std::to_string(I); }
    static std::string FileName(int I) { return "VelmK " + std::to_string(I) + ".txt"; }

    void PutEntries() {
        for (int i = 0; i < kValues; ++i)
            ASSERT_NO_FATAL_FAILURE(PutRunValue(ValueName(i), QuotedRun(ValueFile(i), ValueParams(i))));
        for (int i = 0; i < kFiles; ++i) {
            PutStartupFile(FileName(i));
            files.push_back(Stored(FileName(i)));
        }
    }

    // How many of the test's entries are in Velmora's keeping.
    struct Managed {
        int Values = 0;
        int Files = 0;
        bool operator==(const Managed& o) const { return Values == o.Values && Files == o.Files; }
    };
    // Entries looked at, and those found in both places or in neither, over the whole test.
    int checked = 0, inBoth = 0, inNeither = 0;

    // Every entry is in exactly one place: its Run value XOR a command holding what the value
    // held; its Startup file XOR a command whose file is stored. Nothing is repaired here.
    Managed CheckEachInOnePlace(const std::string& When) {
        SCOPED_TRACE(When);
        const std::vector<Cmd> cmds = ReadCommands(CommandFile());
        auto commandsOf = [&](uint8_t Kind, const std::string& Name) {
            std::vector<Cmd> found;
            for (const Cmd& c : cmds)
                if (c.Kind == Kind && (Kind == ckProgram ? c.Caption : c.FileName) == Name)
                    found.push_back(c);
            return found;
        };
        Managed managed;
        for (int i = 0; i < kValues; ++i) {
            ++checked;
            const bool inRegistry = RunValue(ValueName(i));
            const std::vector<Cmd> held = commandsOf(ckProgram, ValueName(i));
            EXPECT_LE(held.size(), 1u) << ValueName(i) << " is managed twice";
            for (const Cmd& c : held)
                EXPECT_EQ(c, Prog(ValueName(i), ValueFile(i), ValueParams(i)));
            inBoth += inRegistry && !held.empty();
            inNeither += !inRegistry && held.empty();
            EXPECT_NE(inRegistry, !held.empty()) << ValueName(i) << (inRegistry ? " is in both places" : " is lost");
            managed.Values += !held.empty();
        }
        for (int i = 0; i < kFiles; ++i) {
            ++checked;
            const bool inStartup = Exists(StartupFolder(1) + FileName(i));
            const bool stored = Exists(Stored(FileName(i)));
            const std::vector<Cmd> held = commandsOf(ckStartMenu, FileName(i));
            EXPECT_LE(held.size(), 1u) << FileName(i) << " is managed twice";
            const bool asEntry = inStartup && held.empty() && !stored;
            const bool asCommand = !inStartup && held.size() == 1 && stored;
            inBoth += inStartup && (stored || !held.empty());
            inNeither += !inStartup && !(stored && !held.empty());
            EXPECT_TRUE(asEntry || asCommand)
                << FileName(i) << ": in Startup " << inStartup << ", stored " << stored << ", commands " << held.size();
            managed.Files += asCommand;
        }
        return managed;
    }

    // Selects every test entry on the shown page.
    void SelectTestRows(HWND ListBox, const std::string& Prefix) {
        std::vector<int> rows;
        std::vector<std::string> all = Rows(ListBox);
        for (size_t i = 0; i < all.size(); ++i)
            if (StartsWith(all[i], Prefix))
                rows.push_back(static_cast<int>(i));
        SelectRows(ListBox, rows);
    }

    // In the running window, starts a pass: 0 manages every test value, 1 every test file, 2
    // unmanages every command. Kills the process after Delay ms, or, with INFINITE, once the pass
    // is done; returns how long that took. Nothing is asked of the window while the pass runs: a
    // message to its busy thread would only be answered after the pass. InFlight: a step's
    // journal was left behind.
    DWORD PassAndKill(int Pass, DWORD Delay, bool* InFlight = nullptr) {
        ShowPage(Pass == 1 ? 0 : 1);
        int button = TFMain::IDC_BMAN;
        int expectRows = 0;
        if (Pass == 0) {
            SelectTestRows(lbRegs, "!VelmK ");
            expectRows = ListViewCount(lv) + static_cast<int>(SendMessageA(lbRegs, LB_GETSELCOUNT, 0, 0));
        } else if (Pass == 1) {
            SelectTestRows(lbStart, "VelmK ");
            expectRows = ListViewCount(lv) + static_cast<int>(SendMessageA(lbStart, LB_GETSELCOUNT, 0, 0));
        } else {
            std::vector<int> all;
            for (int i = 0, n = ListViewCount(lv); i < n; ++i)
                all.push_back(i);
            SelectCommands(all);
            button = TFMain::IDC_BUNMAN;
        }
        const DWORD start = GetTickCount();
        Click(Control(button));
        if (Delay == INFINITE)
            // The views are rebuilt once, at the end of the pass.
            EXPECT_TRUE(WaitUntil([&] { return ListViewCount(lv) == expectRows; }, 60000));
        else
            Sleep(Delay);
        const DWORD ran = GetTickCount() - start;
        proc.Kill();
        EXPECT_TRUE(proc.Wait(5000));
        if (InFlight)
            *InFlight = Exists(CommandFile() + ".journal");
        return ran;
    }
};

TEST_F(MainWindowKilled, AfterAKillAtAnyMomentAndOneRestartEveryEntryIsInExactlyOnePlace) {
    ASSERT_NO_FATAL_FAILURE(PutEntries());

    // Killed as soon as a manage of three values has been shown: they are in the file, not in
    // the registry.
    ASSERT_NO_FATAL_FAILURE(Start());
    const int first = RowOf(lbRegs, ValueName(0));
    ASSERT_GE(first, 0);
    SelectRows(lbRegs, {first, first + 2, first + 5});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    proc.Kill();
    ASSERT_TRUE(proc.Wait(5000));
    for (int i : {0, 2, 5})
        EXPECT_FALSE(RunValue(ValueName(i))) << ValueName(i);
    EXPECT_EQ(CaptionsOf(ReadCommands(CommandFile())),
              (std::vector<std::string>{ValueName(0), ValueName(2), ValueName(5)}));
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(CheckEachInOnePlace("after a manage of three"), (Managed{3, 0}));

    // Whole passes first, to learn how long each takes; then kills at random moments inside
    // them, each followed by one restart, until enough kills have cut a step in two.
    const char* passNames[] = {"manage Run values", "manage Startup files", "unmanage all"};
    const Managed done[] = {{kValues, 0}, {kValues, kFiles}, {0, 0}};
    DWORD full[3] = {};
    for (int pass = 0; pass < 3; ++pass) {
        full[pass] = PassAndKill(pass, INFINITE);
        ASSERT_FALSE(HasFailure()) << passNames[pass];
        ASSERT_NO_FATAL_FAILURE(Start());
        EXPECT_EQ(CheckEachInOnePlace(std::string("after a whole pass: ") + passNames[pass]), done[pass])
            << passNames[pass];
    }
    std::printf("whole passes: %lu, %lu, %lu ms\n", full[0], full[1], full[2]);

    const unsigned seed = GetTickCount();
    std::mt19937 random(seed);
    std::printf("kill seed %u\n", seed);
    Managed before = done[2];
    int kills = 0, partWay = 0, inFlight = 0;
    checked = inBoth = inNeither = 0;
    for (int round = 0; round < 8 && (round < 3 || partWay < 4 || inFlight < 3); ++round) {
        for (int pass = 0; pass < 3; ++pass) {
            const DWORD delay = std::uniform_int_distribution<DWORD>(0, std::max<DWORD>(full[pass], 1))(random);
            bool cut = false;
            PassAndKill(pass, delay, &cut);
            ++kills;
            inFlight += cut;
            if (HasFatalFailure())
                return;
            ASSERT_NO_FATAL_FAILURE(Start());
            const std::string when = "round " + std::to_string(round) + ", " + passNames[pass] + ", killed after " +
                                     std::to_string(delay) + " ms" + (cut ? " between two steps" : "") + " (seed " +
                                     std::to_string(seed) + ")";
            const Managed after = CheckEachInOnePlace(when);
            EXPECT_FALSE(Exists(CommandFile() + ".journal")) << when << ": the restart settled the step";
            // Part-way: some but not all of the pass's entries moved.
            const Managed target = pass == 0   ? Managed{kValues, before.Files}
                                   : pass == 1 ? Managed{before.Values, kFiles}
                                               : Managed{0, 0};
            if (!(after == before) && !(after == target))
                ++partWay;
            before = after;
        }
    }
    ASSERT_NO_FATAL_FAILURE(Close());
    std::printf(
        "kills: %d, stopped a pass part-way: %d, cut a step in two: %d; entries checked after the "
        "restarts: %d, in both places: %d, in neither: %d\n",
        kills, partWay, inFlight, checked, inBoth, inNeither);
    EXPECT_GT(partWay, 0) << "no kill fell inside a pass; seed " << seed;
    EXPECT_GT(inFlight, 0) << "no kill fell between two steps; seed " << seed;
    EXPECT_EQ(inBoth, 0);
    EXPECT_EQ(inNeither, 0);
}
