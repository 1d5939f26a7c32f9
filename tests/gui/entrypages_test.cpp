// The entry pages through the real window: the publisher filled in after the lists are shown, for
// a Run value and a Startup shortcut, signed and unsigned programs, a Run value whose program is
// gone removed and put back byte for byte, the keys Velmora only reads listed and refused by
// Manage, sorting by every column, and deleted commands whose entries are kept.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/mainwindow.h"
#include "support/signedprogram.h"
#include "support/wintest.h"
#include "ui/putback.h"
#include "ui/resource.h"
#include "ui/umain.h"

using namespace wintest;

namespace {

bool WriteValue(const std::string& Key,
                const std::string& Name,
                const std::string& Data,
                DWORD Type = REG_SZ,
                HKEY Root = HKEY_CURRENT_USER) {
    HKEY key;
    if (RegCreateKeyExA(Root, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG r = RegSetValueExA(key, Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.c_str()),
                                  static_cast<DWORD>(Data.size() + 1));
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

std::string SystemFolder() {
    char path[MAX_PATH] = {};
    GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path) + "\\";
}

void DeleteValue(const std::string& Key, const std::string& Name, HKEY Root = HKEY_CURRENT_USER) {
    HKEY key;
    if (RegOpenKeyExA(Root, Key.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, Name.c_str());
        RegCloseKey(key);
    }
}

// A shortcut at Path to Target with Arguments, through the shell as Windows makes them.
bool MakeShortcut(const std::string& Path, const std::string& Target, const std::string& Arguments) {
    const HRESULT com = CoInitialize(nullptr);
    bool made = false;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(Target.c_str());
        link->SetArguments(Arguments.c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            const std::wstring path(Path.begin(), Path.end());
            made = SUCCEEDED(file->Save(path.c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return made;
}

class EntryPages : public MainWindowTest {
protected:
    void TearDown() override {
        MainWindowTest::TearDown();
        // The user's own keeping of this prefix: what the tests removed.
        char local[MAX_PATH] = {};
        GetEnvironmentVariableA("LOCALAPPDATA", local, MAX_PATH);
        RemoveTree(std::string(local) + "\\Velmora\\startmenu");
    }
    std::string Cell(HWND Page, const std::string& Name, int Column) {
        const int row = RowOf(Page, Name);
        return row < 0 ? std::string("(no row)") : ListViewText(Page, row, Column);
    }
    // Clicks the header of a column of an entry page, as the mouse would.
    void ClickHeader(HWND Page, int Column) {
        HWND header = reinterpret_cast<HWND>(SendMessageA(Page, LVM_GETHEADER, 0, 0));
        // The middle of the column's header, away from the dividers that resize columns.
        int x = static_cast<int>(SendMessageA(Page, LVM_GETCOLUMNWIDTH, Column, 0)) / 2;
        for (int i = 0; i < Column; ++i)
            x += static_cast<int>(SendMessageA(Page, LVM_GETCOLUMNWIDTH, i, 0));
        // Sent, so that the sort is done when this returns (a posted click would come after).
        DWORD_PTR result = 0;
        SendMessageTimeoutA(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5), SMTO_NORMAL, 10000, &result);
        SendMessageTimeoutA(header, WM_LBUTTONUP, 0, MAKELPARAM(x, 5), SMTO_NORMAL, 10000, &result);
    }
};

TEST_F(EntryPages, ThePublisherIsFilledInAfterTheListsAreShown) {
    PutRunValue("!VelmP Velmora", QuotedRun(app.Exe(), "/x"));
    ASSERT_NO_FATAL_FAILURE(Start());
    // Velm.exe's own version information names its company; it is not signed, so the name is not
    // vouched for.
    ASSERT_TRUE(WaitUntil([&] { return !Cell(lbRegs, "!VelmP Velmora", kPublisher).empty(); }, 20000));
    EXPECT_EQ(Cell(lbRegs, "!VelmP Velmora", kPublisher), "The Velmora developers (not verified); not signed");
    EXPECT_EQ(Cell(lbRegs, "!VelmP Velmora", kStatus), "");
    SaveScreenshot(main, "entries-publisher");
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(EntryPages, AValueWhoseProgramIsGoneIsRemovedAndPutBackByteForByte) {
    const std::string name = "!VelmP Gone";
    const std::string data = "%SystemDrive%\\VelmTest\\gone\\nothere.exe  -x ";
    TrackRunValue(name);
    ASSERT_TRUE(WriteRunValue(HKEY_CURRENT_USER, name, data, REG_EXPAND_SZ));
    DWORD type = 0;
    std::string before;
    ASSERT_TRUE(RawRunValue(name, type, before));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil([&] { return Cell(lbRegs, name, kStatus) == "File not found"; }, 20000))
        << Cell(lbRegs, name, kStatus);
    SaveScreenshot(main, "entries-file-not-found");

    // Remove entry: the question names it, Yes removes it.
    SelectRows(lbRegs, {RowOf(lbRegs, name)});
    PostMessageA(main, WM_COMMAND, IDM_REMOVEENTRY1, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_NE(box.Text.find("Program not found:\n" + name), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&Yes"));
    std::string after;
    EXPECT_FALSE(RawRunValue(name, type, after));
    EXPECT_EQ(RowOf(lbRegs, name), -1);

    // Put back: the dialog lists it; the value comes back exactly.
    PostMessageA(main, WM_COMMAND, IDM_PUTBACK1, 0);
    HWND dialog = WaitForTopWindow(proc.Id(), TFPutBack::kClassName);
    ASSERT_NE(dialog, nullptr);
    HWND kept = GetDlgItem(dialog, TFPutBack::IDC_LVKEPT);
    int row = -1;
    for (int i = 0, n = ListViewCount(kept); i < n; ++i)
        if (ListViewText(kept, i, 0) == name)
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(ListViewText(kept, row, 1), data);
    EXPECT_EQ(ListViewText(kept, row, 2), "HKCU Run");
    SaveScreenshot(dialog, "put-back-removed-entries");
    ListViewSelect(kept, row, true);
    Click(GetDlgItem(dialog, TFPutBack::IDC_BPUTBACK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    Sync();
    ASSERT_TRUE(RawRunValue(name, type, after));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(after, before) << "name, type and data as they were";
    EXPECT_GE(RowOf(lbRegs, name), 0) << "listed again";
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(EntryPages, RunOnceAndPolicyValuesAreListedAndManageRefusesThem) {
    const std::string once = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    const std::string policy = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run";
    const std::string onceEx = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx\\!VelmP";
    struct Cleanup {
        std::string once, policy, onceEx;
        ~Cleanup() {
            DeleteValue(once, "!VelmP Once");
            DeleteValue(policy, "!VelmP Policy");
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, onceEx.c_str());
        }
    } cleanup{once, policy, onceEx};
    ASSERT_TRUE(WriteValue(once, "!VelmP Once", "C:\\VelmTest\\once.exe"));
    ASSERT_TRUE(WriteValue(policy, "!VelmP Policy", "C:\\VelmTest\\policy.exe"));
    // RunOnceEx runs a command ("||command") or calls a function of a DLL ("dll|function|arguments"):
    // the DLL is the program, found or not.
    const std::string system = SystemFolder();
    const struct {
        std::string Name, Data, Status;
    } onceExValues[] = {
        {"Dll", system + "shell32.dll|Control_RunDLL|x", ""},
        {"Quoted", "\"" + system + "shell32.dll\"|Control_RunDLL", ""},
        {"Command", "||" + system + "notepad.exe /x", ""},
        {"Gone", "C:\\VelmTest\\gone.dll|Func", "File not found"},
    };
    for (const auto& v : onceExValues)
        ASSERT_TRUE(WriteValue(onceEx, v.Name, v.Data, REG_SZ, HKEY_LOCAL_MACHINE));
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Cell(lbRegs, "!VelmP Once", kLocation), "HKCU RunOnce");
    EXPECT_EQ(Cell(lbRegs, "!VelmP Policy", kLocation), "HKCU Policies Run");
    for (const auto& v : onceExValues) {
        const std::string name = "!VelmP\\" + v.Name;
        EXPECT_EQ(Cell(lbRegs, name, kLocation), "HKLM RunOnceEx") << name;
        // Looked at once the publisher or the status is in.
        EXPECT_TRUE(WaitUntil(
            [&] { return !Cell(lbRegs, name, kPublisher).empty() || !Cell(lbRegs, name, kStatus).empty(); }, 20000))
            << name;
        EXPECT_EQ(Cell(lbRegs, name, kStatus), v.Status) << name << " = " << v.Data;
    }
    SelectRows(lbRegs, {RowOf(lbRegs, "!VelmP Once"), RowOf(lbRegs, "!VelmP Policy")});
    Click(Control(TFMain::IDC_BMAN));
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_NE(box.Text.find("cannot be managed"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find("runs a RunOnce value once"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find("administrator's policy"), std::string::npos) << box.Text;
    SaveScreenshot(box.Wnd, "manage-read-only-places");
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    EXPECT_EQ(ListViewCount(lv), 0) << "nothing managed";
    EXPECT_GE(RowOf(lbRegs, "!VelmP Once"), 0);
    std::string data;
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, once.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "!VelmP Once", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(EntryPages, AClickOnAHeaderSortsByThatColumnAndAgainTheOtherWay) {
    PutRunValue("!VelmS b", "C:\\VelmTest\\a.exe");
    PutRunValue("!VelmS a", "C:\\VelmTest\\c.exe");
    PutRunValue("!VelmS c", "C:\\VelmTest\\b.exe");
    ASSERT_NO_FATAL_FAILURE(Start());
    auto order = [&] {
        std::vector<std::string> names;
        for (int i = 0, n = ListViewCount(lbRegs); i < n; ++i) {
            const std::string name = ListViewText(lbRegs, i, kName);
            if (StartsWith(name, "!VelmS "))
                names.push_back(name.substr(7));
        }
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(order(), (Names{"a", "b", "c"})) << "the list's own order";
    // Every header in view, as a user would drag them.
    for (int column = 0; column < 5; ++column)
        SendMessageA(lbRegs, LVM_SETCOLUMNWIDTH, column, 55);
    for (int column = 0; column < 5; ++column) {
        SCOPED_TRACE(column);
        ClickHeader(lbRegs, column);
        std::vector<std::string> cells;
        for (int i = 0, n = ListViewCount(lbRegs); i < n; ++i)
            cells.push_back(ListViewText(lbRegs, i, column));
        // As Windows compares file names: ordinal, upper case.
        auto lower = [](std::string S) {
            std::transform(S.begin(), S.end(), S.begin(),
                           [](unsigned char C) { return static_cast<char>(toupper(C)); });
            return S;
        };
        EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end(),
                                   [&](const std::string& A, const std::string& B) { return lower(A) < lower(B); }));
        ClickHeader(lbRegs, column);
        cells.clear();
        for (int i = 0, n = ListViewCount(lbRegs); i < n; ++i)
            cells.push_back(ListViewText(lbRegs, i, column));
        EXPECT_TRUE(std::is_sorted(cells.rbegin(), cells.rend(),
                                   [&](const std::string& A, const std::string& B) { return lower(A) < lower(B); }));
    }
    ClickHeader(lbRegs, kCommand);
    EXPECT_EQ(order(), (Names{"b", "c", "a"})) << "by program";
    SaveScreenshot(main, "entries-sorted-by-command");
    // Manage works on the entries the rows carry, whatever their order.
    SelectRows(lbRegs, {RowOf(lbRegs, "!VelmS c")});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_EQ(Column(1), std::vector<std::string>{"!VelmS c"});
    EXPECT_FALSE(RunValue("!VelmS c"));
    EXPECT_TRUE(RunValue("!VelmS a"));
    ASSERT_NO_FATAL_FAILURE(Close());
}

TEST_F(EntryPages, AStartupShortcutShowsItsTargetAndThePublisherOfItsProgram) {
    const std::string present = "!VelmP Tool.lnk", gone = "!VelmP Gone.lnk";
    files.push_back(StartupFolder(1) + present);
    files.push_back(StartupFolder(1) + gone);
    ASSERT_TRUE(MakeShortcut(StartupFolder(1) + present, app.Exe(), "/x -y"));
    ASSERT_TRUE(MakeShortcut(StartupFolder(1) + gone, "C:\\VelmTest\\gone\\nothere.exe", ""));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    ASSERT_TRUE(WaitUntil([&] { return !Cell(lbStart, present, kPublisher).empty(); }, 20000));
    EXPECT_EQ(Cell(lbStart, present, kCommand), "\"" + app.Exe() + "\" /x -y") << "the shortcut's target, read";
    EXPECT_EQ(Cell(lbStart, present, kLocation), "Startup (user)");
    EXPECT_EQ(Cell(lbStart, present, kPublisher), "The Velmora developers (not verified); not signed");
    EXPECT_EQ(Cell(lbStart, present, kStatus), "");
    ASSERT_TRUE(WaitUntil([&] { return Cell(lbStart, gone, kStatus) == "File not found"; }, 20000))
        << Cell(lbStart, gone, kStatus);
    EXPECT_EQ(Cell(lbStart, gone, kCommand), "C:\\VelmTest\\gone\\nothere.exe");
    EXPECT_EQ(Cell(lbStart, gone, kPublisher), "");
    SaveScreenshot(main, "entries-shortcuts");
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Wine's WinVerifyTrust passes a signature whose root nobody trusts; Velmora reads the signer's
// chain and says it is not trusted, as Windows would.
TEST_F(EntryPages, ASignedProgramIsSignedNotTrustedAndAnUnsignedOneNotSigned) {
    const std::string dir = SignedProgramFolder();
    ASSERT_FALSE(dir.empty()) << "osslsigncode and openssl made no signed program";
    const std::string probe = WinPath(std::string(VELM_BIN_DIR) + "/tools/probe.exe");
    PutRunValue("!VelmP Signed", QuotedRun(dir + "signed.exe", "-q"));
    PutRunValue("!VelmP Unsigned", QuotedRun(probe, "-q"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !Cell(lbRegs, "!VelmP Signed", kPublisher).empty() &&
                   !Cell(lbRegs, "!VelmP Unsigned", kPublisher).empty();
        },
        20000));
    EXPECT_EQ(Cell(lbRegs, "!VelmP Signed", kPublisher), "signed, not trusted");
    EXPECT_EQ(Cell(lbRegs, "!VelmP Unsigned", kPublisher), "not signed");
    SaveScreenshot(main, "entries-signatures");
    ASSERT_NO_FATAL_FAILURE(Close());
}

// A deleted command's entry goes into the keeping: a Run value with its name, type and data, a
// Startup file as it was, out of the storage folder, so that the same name can be managed again;
// Put back brings the value back exactly.
TEST_F(EntryPages, ADeletedCommandsEntryIsKeptAndItsNameCanBeManagedAgain) {
    const std::string value = "!VelmP Deleted", file = "VelmP Deleted.txt";
    // A REG_SZ with a literal %...% and a blank at the end: the plain join would give neither.
    const std::string data = QuotedRun("C:\\VelmTest\\deleted.exe", "-d %VelmNoSuch% ");
    PutRunValue(value, data);
    DWORD type = 0;
    std::string before;
    ASSERT_TRUE(RawRunValue(value, type, before));
    ASSERT_EQ(type, static_cast<DWORD>(REG_SZ));
    PutStartupFile(file);
    ASSERT_NO_FATAL_FAILURE(Start());

    SelectRows(lbRegs, {RowOf(lbRegs, value)});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    SelectRows(lbStart, {RowOf(lbStart, file)});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    ASSERT_EQ(Column(1), (std::vector<std::string>{value, file}));
    ASSERT_TRUE(Exists(OwnStored(file)));

    SelectCommands({0, 1});
    PostMessageA(Control(TFMain::IDC_BDELETE), BM_CLICK, 0, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&Yes"));
    EXPECT_EQ(ListViewCount(lv), 0);
    EXPECT_FALSE(Exists(OwnStored(file))) << "the stored file went with its command";
    EXPECT_FALSE(RunValue(value));

    ASSERT_NO_FATAL_FAILURE(Close());

    // The same name is managed again: nothing of the old one is in the way.
    PutStartupFile(file);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    SelectRows(lbStart, {RowOf(lbStart, file)});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_EQ(Column(1), std::vector<std::string>{file});
    EXPECT_TRUE(Exists(OwnStored(file)));
    EXPECT_FALSE(Exists(StartupFolder(1) + file));

    // Both kept entries are listed; the value is put back exactly.
    PostMessageA(main, WM_COMMAND, IDM_PUTBACK1, 0);
    HWND dialog = WaitForTopWindow(proc.Id(), TFPutBack::kClassName);
    ASSERT_NE(dialog, nullptr);
    HWND kept = GetDlgItem(dialog, TFPutBack::IDC_LVKEPT);
    int valueRow = -1, fileRow = -1;
    for (int i = 0, n = ListViewCount(kept); i < n; ++i) {
        if (ListViewText(kept, i, 0) == value)
            valueRow = i;
        if (ListViewText(kept, i, 0) == file)
            fileRow = i;
    }
    ASSERT_GE(valueRow, 0);
    ASSERT_GE(fileRow, 0);
    EXPECT_EQ(ListViewText(kept, valueRow, 1), data);
    ListViewSelect(kept, valueRow, true);
    Click(GetDlgItem(dialog, TFPutBack::IDC_BPUTBACK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    Sync();
    DWORD typeAfter = 0;
    std::string after;
    ASSERT_TRUE(RawRunValue(value, typeAfter, after));
    EXPECT_EQ(typeAfter, type);
    EXPECT_EQ(after, before);
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Delete on a page removes an entry whose program is gone after one question; one whose program
// is there needs a second answer, and one on a drive that is not there now is left alone when
// others are removed with it.
TEST_F(EntryPages, TheDeleteKeyAsksTwiceForAProgramThatIsThereAndLeavesADriveThatIsAway) {
    char letter = 0;
    for (char c = 'Z'; c > 'C' && !letter; --c)
        if (!(GetLogicalDrives() & (1u << (c - 'A'))))
            letter = c;
    ASSERT_NE(letter, 0);
    const std::string missing = "!VelmR Missing", present = "!VelmR Present", away = "!VelmR Away";
    PutRunValue(missing, QuotedRun("C:\\VelmTest\\gone\\missing.exe", "-m"));
    PutRunValue(present, QuotedRun(app.Exe(), "-p"));
    PutRunValue(away, QuotedRun(std::string(1, letter) + ":\\Tools\\away.exe", ""));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil([&] { return Cell(lbRegs, away, kStatus) == "Drive not available"; }, 20000))
        << Cell(lbRegs, away, kStatus);
    SaveScreenshot(main, "entries-drive-not-available");

    SelectRows(lbRegs, {RowOf(lbRegs, missing), RowOf(lbRegs, present), RowOf(lbRegs, away)});
    PostMessageA(lbRegs, WM_KEYDOWN, VK_DELETE, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_NE(box.Text.find("Program not found:\n" + missing), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find("Program there:\n" + present), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find("Left alone, their drive is not there now:\n" + away), std::string::npos) << box.Text;
    SaveScreenshot(box.Wnd, "remove-entry-question");
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&Yes"));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_NE(box.Text.find("are there"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find(present), std::string::npos) << box.Text;
    EXPECT_EQ(box.Text.find(missing), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&No"));
    Sync();
    EXPECT_FALSE(RunValue(missing));
    EXPECT_TRUE(RunValue(present));
    EXPECT_TRUE(RunValue(away));
    EXPECT_EQ(RowOf(lbRegs, missing), -1);
    EXPECT_GE(RowOf(lbRegs, present), 0);
    ASSERT_NO_FATAL_FAILURE(Close());
}

// A managed Startup file whose program put it back: "Remove instead" drops the command, and its
// stored file goes into the keeping rather than staying in the storage folder, where it would
// stop the same name from ever being managed again.
TEST_F(EntryPages, RemovingACameBackFilesCommandKeepsItsStoredFileAndTheNameCanBeManagedAgain) {
    const std::string file = "VelmP Came back.txt";
    PutStartupFile(file);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    SelectRows(lbStart, {RowOf(lbStart, file)});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    ASSERT_TRUE(Exists(OwnStored(file)));
    std::string storedBytes;
    ASSERT_TRUE(ReadFileBytes(OwnStored(file), storedBytes));
    // The program writes its file again.
    ASSERT_TRUE(WriteFileBytes(StartupFolder(1) + file, "written again"));

    SelectCommands({0});
    PostMessageA(Control(TFMain::IDC_BUNMAN), BM_CLICK, 0, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_NE(box.Text.find("is back in Windows' startup place"), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&Yes"));
    EXPECT_EQ(ListViewCount(lv), 0);
    EXPECT_FALSE(Exists(OwnStored(file))) << "out of the storage folder";
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(StartupFolder(1) + file, bytes));
    EXPECT_EQ(bytes, "written again") << "what Windows starts now is left alone";

    // Kept, as it was, with why.
    PostMessageA(main, WM_COMMAND, IDM_PUTBACK1, 0);
    HWND dialog = WaitForTopWindow(proc.Id(), TFPutBack::kClassName);
    ASSERT_NE(dialog, nullptr);
    HWND kept = GetDlgItem(dialog, TFPutBack::IDC_LVKEPT);
    int row = -1;
    for (int i = 0, n = ListViewCount(kept); i < n; ++i)
        if (ListViewText(kept, i, 0) == file)
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(ListViewText(kept, row, 4), "Command removed; its entry was back in Windows");
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
    ASSERT_NO_FATAL_FAILURE(Close());
    // In the user's own keeping: the stored file's bytes.
    char local[MAX_PATH] = {};
    GetEnvironmentVariableA("LOCALAPPDATA", local, MAX_PATH);
    const std::string keeping = std::string(local) + "\\Velmora\\startmenu\\removed\\";
    std::vector<std::string> copies;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((keeping + "*").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &found)) {
        std::string copy;
        if (found.cFileName[0] != '.' && ReadFileBytes(keeping + found.cFileName + "\\" + file, copy))
            copies.push_back(copy);
    }
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    EXPECT_EQ(copies, std::vector<std::string>{storedBytes});

    // The same name is managed again.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    SelectRows(lbStart, {RowOf(lbStart, file)});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_EQ(Column(1), std::vector<std::string>{file});
    ASSERT_TRUE(ReadFileBytes(OwnStored(file), bytes));
    EXPECT_EQ(bytes, "written again");
    ASSERT_NO_FATAL_FAILURE(Close());
}

// "Managed Items" shows the publisher of each command's program too: a program command's, and a
// stored shortcut's target's.
TEST_F(EntryPages, ManagedItemsShowThePublisherOfTheirPrograms) {
    CreateDirectoryA((app.Dir() + "startmenu").c_str(), nullptr);
    CreateDirectoryA((app.Dir() + "startmenu\\1").c_str(), nullptr);
    ASSERT_TRUE(MakeShortcut(Stored("Tool.lnk"), app.Exe(), "/t"));
    WriteCommandFile(CommandFile(), {Prog("!VelmP Prog", app.Exe(), "/p"), Delay("Wait", 100), StartFile("Tool.lnk"),
                                     Prog("!VelmP Gone", "C:\\VelmTest\\gone.exe", "")});
    ASSERT_NO_FATAL_FAILURE(Start());
    constexpr int kPublisherColumn = 5;
    const std::string velmora = "The Velmora developers (not verified); not signed";
    ASSERT_TRUE(WaitUntil([&] { return ListViewText(lv, 2, kPublisherColumn) == velmora; }, 20000))
        << ListViewText(lv, 2, kPublisherColumn);
    EXPECT_EQ(ListViewText(lv, 0, kPublisherColumn), velmora);
    EXPECT_EQ(ListViewText(lv, 1, kPublisherColumn), "") << "a Delay has no program";
    EXPECT_EQ(ListViewText(lv, 3, kPublisherColumn), "") << "nothing to say of a program that is not there";
    EXPECT_EQ(Column(1), (std::vector<std::string>{"!VelmP Prog", "Wait", "Tool.lnk", "!VelmP Gone"}))
        << "the run order, never sorted";
    SaveScreenshot(main, "managed-publishers");
    ASSERT_NO_FATAL_FAILURE(Close());
}

}  // namespace
