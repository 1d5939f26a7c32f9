/*
 * Helpers that drive a started copy of the program from outside: builders for command records,
 * Startup folder paths, and the MainWindowTest fixture's methods. Start launches the process and
 * AttachWindow looks up the main window and its list and tab controls, which every later call
 * (Press, Sync, ShowPage, Rows, ExpectRow) reads, so one of them must run first. Each Run value,
 * machine Run value and Startup file a test puts down is recorded in values, machineValues or
 * files, and TearDown kills the process before removing them all. Menu items that open modal
 * windows are posted and the window is then polled for; buttons with no modal result are sent, so
 * their handler has finished on return.
 */
#include "support/mainwindow.h"

#include <commctrl.h>
#include <shlobj.h>

#include "ui/resource.h"
#include "ui/uedit.h"
#include "ui/umain.h"

namespace wintest {

// Ms goes into the same record field that holds a program's priority in Prog; file and parameters
// stay empty.
CommandRecord Delay(const std::string& Caption, int32_t Ms, uint32_t Origin, uint8_t Enabled) {
    return {ckInternal, Origin, "", "", Ms, Caption, Enabled};
}

CommandRecord Prog(const std::string& Caption,
                   const std::string& File,
                   const std::string& Params,
                   int32_t Priority,
                   uint8_t Enabled) {
    // The origin of a program command is always HKCU_ROOT.
    return {ckProgram, HKCU_ROOT, File, Params, Priority, Caption, Enabled};
}

// The file name serves as both file and caption, and the entry is always enabled.
CommandRecord StartFile(const std::string& Name, int32_t Priority, uint32_t Folder) {
    return {ckStartMenu, Folder, Name, "", Priority, Name, 1};
}

std::vector<std::string> CaptionsOf(const std::vector<CommandRecord>& Cmds) {
    std::vector<std::string> out;
    for (const CommandRecord& c : Cmds)
        out.push_back(c.Caption);
    return out;
}

// A Prefix longer than S compares unequal and gives false rather than throwing; an empty Prefix
// gives true.
bool StartsWith(const std::string& S, const std::string& Prefix) {
    return S.compare(0, Prefix.size(), Prefix) == 0;
}

std::string QuotedRun(const std::string& File, const std::string& Params) {
    // Example: File "C:\a.exe" and Params "/x" give "\"C:\a.exe\" /x"; empty Params still leaves
    // the trailing space.
    return "\"" + File + "\" " + Params;
}

std::string StartupFolder(size_t Index) {
    // Index 0 picks the common folder and any other index the user's; CSIDL_FLAG_CREATE makes a
    // missing folder, and the trailing backslash lets a file name be appended directly.
    char path[MAX_PATH] = {};
    const int csidl = Index == 0 ? CSIDL_COMMON_STARTUP : CSIDL_STARTUP;
    EXPECT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)));
    std::string s = path;
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

void MainWindowTest::TearDown() {
    proc.Kill();
    for (const std::string& name : values)
        DeleteRunValue(HKEY_CURRENT_USER, name);
    for (const std::string& name : machineValues)
        DeleteRunValue(HKEY_LOCAL_MACHINE, name);
    for (const std::string& path : files) {
        // A read-only file cannot be deleted, so its attributes are reset first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

void MainWindowTest::PutRunValue(const std::string& Name, const std::string& Data) {
    // Tracked before the write, so a failing assertion, which returns early, still leaves the name
    // for TearDown to delete.
    TrackRunValue(Name);
    ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, Name, Data)) << Name;
}

bool MainWindowTest::RunValue(const std::string& Name, std::string* Data) {
    std::string d;
    bool found = ReadRunValue(HKEY_CURRENT_USER, Name, d);
    if (Data)
        *Data = d;
    return found;
}

void MainWindowTest::PutMachineRunValue(const std::string& Name, const std::string& Data) {
    // Recorded before the write for the same reason as PutRunValue.
    machineValues.push_back(Name);
    ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, Name, Data)) << Name;
}

bool MainWindowTest::MachineRunValue(const std::string& Name, std::string* Data) {
    std::string d;
    const bool found = ReadRunValue(HKEY_LOCAL_MACHINE, Name, d);
    if (Data)
        *Data = d;
    return found;
}

std::string MainWindowTest::PutStartupFile(const std::string& Name) {
    // Always the user's folder; the path is recorded before writing, so TearDown removes even a
    // file whose write failed halfway.
    std::string path = StartupFolder(1) + Name;
    files.push_back(path);
    EXPECT_TRUE(WriteFileBytes(path, "startup entry " + Name)) << path;
    return path;
}

std::string MainWindowTest::Stored(const std::string& Name, size_t Folder) const {
    // Example: Name "a.lnk" with Folder 1 gives app.Dir() followed by "startmenu\1\a.lnk".
    return app.Dir() + "startmenu\\" + std::to_string(Folder) + "\\" + Name;
}

std::string MainWindowTest::OwnStored(const std::string& Name) const {
    return app.OwnFile("startmenu\\1\\" + Name);
}

void MainWindowTest::Start(const std::string& Args) {
    proc = app.Start(Args);
    ASSERT_TRUE(proc.Valid());
    // ASSERT_NO_FATAL_FAILURE stops the test here when AttachWindow's own assertions failed.
    ASSERT_NO_FATAL_FAILURE(AttachWindow());
}

void MainWindowTest::AttachWindow() {
    main = WaitForTopWindow(proc.Id(), TFMain::kClassName);
    ASSERT_NE(main, nullptr);
    lv = GetDlgItem(main, TFMain::IDC_LVCOMMS);
    lbRegs = GetDlgItem(main, TFMain::IDC_LBREGS);
    lbStart = GetDlgItem(main, TFMain::IDC_LBSTART);
    pc = GetDlgItem(main, TFMain::IDC_PCMAIN);
    ASSERT_TRUE(lv && lbRegs && lbStart && pc);
    ASSERT_TRUE(WaitUntil([&] { return ListViewCount(lbRegs) > 0; }));
}

void MainWindowTest::Close() {
    // Posted, so the test is not held inside the window's handler; the process then has 15 seconds
    // to end and must exit with 0.
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(proc.Wait(15000));
    EXPECT_EQ(proc.ExitCode(), 0u);
}

void MainWindowTest::Press(int Id) {
    DWORD_PTR result = 0;
    // The 30 second timeout turns a hung handler into a failed assertion instead of a blocked
    // test.
    ASSERT_TRUE(SendMessageTimeoutA(Control(Id), BM_CLICK, 0, 0, SMTO_NORMAL, 30000, &result)) << Id;
}

void MainWindowTest::Sync() {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
}

HWND MainWindowTest::Open(int MenuItem, const char* ClassName) {
    PostMessageA(main, WM_COMMAND, MenuItem, 0);
    return WaitForTopWindow(proc.Id(), ClassName);
}

void MainWindowTest::OpenFromMenu(const std::string& Path) {
    // Open Commands first shows a message box, which must be answered OK before the file dialog
    // appears.
    PostMessageA(main, WM_COMMAND, IDM_OPEN1, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ASSERT_NO_FATAL_FAILURE(ChooseInFileDialog("Open command list", "&Open", Path, "open-dialog"));
}

void MainWindowTest::SaveAsFromMenu(const std::string& Path) {
    PostMessageA(main, WM_COMMAND, IDM_SAVECOMMANDSAS1, 0);
    ASSERT_NO_FATAL_FAILURE(ChooseInFileDialog("Save command list", "&Save", Path, "save-dialog"));
}

void MainWindowTest::ChooseInFileDialog(const char* Title,
                                        const char* Button,
                                        const std::string& Path,
                                        const char* Screenshot) {
    HWND dlg = nullptr;
    // Polls for a dialog-class window of the process captioned Title; when several match, the last
    // one enumerated is used.
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND w : TopWindows(proc.Id(), "#32770", true))
            if (WindowText(w) == Title)
                dlg = w;
        return dlg != nullptr;
    }));
    // The file name field: an edit of its own (edt1) or the edit inside the file name combo
    // box (cmb13), whatever depth the dialog puts it at.
    HWND name = GetDlgItem(dlg, 0x480);
    // When the combo box is itself an Edit it is used directly; otherwise its Edit child is
    // searched for.
    if (!name || !IsWindowVisible(name))
        if (HWND combo = GetDlgItem(dlg, 0x47c))
            name = ClassOf(combo) == "Edit" ? combo : FindChild(combo, "Edit");
    ASSERT_NE(name, nullptr);
    SaveScreenshot(dlg, Screenshot);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Path.c_str()), SMTO_NORMAL, 5000, &result);
    ASSERT_TRUE(PressButton(dlg, Button));
    // A file that exists is replaced only when the user says so: the dialog asks in a box of its
    // own, captioned as the dialog is.
    ASSERT_TRUE(WaitUntil([&] {
        // Done once the file dialog is destroyed; until then any other dialog-class window with
        // the same caption and a child of id 0xFFFF is answered Yes, trying the label with an
        // ampersand first.
        if (!IsWindow(dlg))
            return true;
        for (HWND w : TopWindows(proc.Id(), "#32770", true))
            if (w != dlg && WindowText(w) == Title && GetDlgItem(w, 0xFFFF))
                PressButton(w, "&Yes") || PressButton(w, "Yes");
        return false;
    }));
}

void MainWindowTest::Answer(const MessageBoxInfo& Box, const std::string& Button) {
    ASSERT_TRUE(PressButton(Box.Wnd, Button)) << Button;
    // The box must be gone before Sync, so the window has handled what the answer posted.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Box.Wnd); }));
    Sync();
}

std::string MainWindowTest::AnswerBox() {
    MessageBoxInfo box;
    // Waits up to 40 seconds; a missing box yields "(no box)" for the caller to compare instead of
    // failing, and the press and its wait are not checked.
    if (!WaitForMessageBox(proc.Id(), box, 40000))
        return "(no box)";
    PressButton(box.Wnd, "OK");
    WaitUntil([&] { return !IsWindow(box.Wnd); }, 5000);
    return box.Text;
}

HWND MainWindowTest::WaitForEdit() {
    return WaitForTopWindow(proc.Id(), TFEdit::kClassName);
}

void MainWindowTest::Dismiss(HWND Dialog, int ButtonId) {
    Click(GetDlgItem(Dialog, ButtonId));
    // A dialog destroyed or merely hidden both count as dismissed.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Dialog) || !IsWindowVisible(Dialog); }));
    Sync();
}

void MainWindowTest::ShowPage(int Page) {
    // Without TCS_BUTTONS moving the focus selects the page and reports the change.
    SendMessageA(pc, TCM_SETCURFOCUS, Page, 0);
    // The tab must report the page as selected, and the matching list (lbStart for 0, lbRegs
    // otherwise) must become visible within 3 seconds.
    ASSERT_EQ(SendMessageA(pc, TCM_GETCURSEL, 0, 0), Page);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(Page == 0 ? lbStart : lbRegs) != 0; }, 3000));
}

std::vector<std::string> MainWindowTest::Rows(HWND Page) {
    std::vector<std::string> out;
    // The count is read once, so rows added during the loop are not read.
    for (int i = 0, n = ListViewCount(Page); i < n; ++i)
        out.push_back(ListViewText(Page, i, kName));
    return out;
}

int MainWindowTest::RowOf(HWND Page, const std::string& Name) {
    std::vector<std::string> rows = Rows(Page);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == Name)
            return static_cast<int>(i);
    return -1;
}

void MainWindowTest::SelectRows(HWND Page, const std::vector<int>& Rows) {
    // Row -1 clears the selection of every row before the given rows are selected.
    ListViewSelect(Page, -1, false);
    for (int r : Rows)
        ListViewSelect(Page, r, true);
}

int MainWindowTest::SelectedRowCount(HWND Page) {
    return static_cast<int>(SendMessageA(Page, LVM_GETSELECTEDCOUNT, 0, 0));
}

std::vector<std::string> MainWindowTest::Column(int Col) {
    std::vector<std::string> out;
    for (int i = 0, n = ListViewCount(lv); i < n; ++i)
        out.push_back(ListViewText(lv, i, Col));
    return out;
}

std::vector<int> MainWindowTest::SelectedCommandRows() {
    std::vector<int> out;
    for (int i = 0, n = ListViewCount(lv); i < n; ++i)
        if (ListViewSelected(lv, i))
            out.push_back(i);
    return out;
}

void MainWindowTest::SelectCommands(const std::vector<int>& Rows) {
    // Same as SelectRows, on the command list.
    ListViewSelect(lv, -1, false);
    for (int r : Rows)
        ListViewSelect(lv, r, true);
}

void MainWindowTest::ExpectRow(int Row,
                               const std::string& Name,
                               const std::string& Command,
                               const std::string& Params,
                               const std::string& Priority,
                               bool Checked) {
    SCOPED_TRACE("row " + std::to_string(Row));
    // Column 0 must show no text; Name through Priority are columns 1 to 4, and the check state is
    // read on its own.
    EXPECT_EQ(ListViewText(lv, Row, 0), "");
    EXPECT_EQ(ListViewText(lv, Row, 1), Name);
    EXPECT_EQ(ListViewText(lv, Row, 2), Command);
    EXPECT_EQ(ListViewText(lv, Row, 3), Params);
    EXPECT_EQ(ListViewText(lv, Row, 4), Priority);
    EXPECT_EQ(ListViewChecked(lv, Row), Checked);
}

}  // namespace wintest
