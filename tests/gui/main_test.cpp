// The main window driven from outside as a user would: the three views, manage and unmanage,
// move, delete, add and edit, the check box, Open Commands and options.ini.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/priority.h"
#include "support/commandfiles.h"
#include "support/mainwindow.h"
#include "support/wintest.h"
#include "ui/resource.h"
#include "ui/uedit.h"
#include "ui/umain.h"
#include "win/handles.h"
#include "win/listlock.h"

using namespace wintest;

namespace {

using Cmd = CommandRecord;

const char kTestExeDir[] = "C:\\VelmTest\\";

// Empty fixture: every test here uses the handles and helpers that MainWindowTest provides (main,
// pc, lbRegs, lbStart, lv, proc, app) and opens the window itself through Start or app.Start.
class MainWindow : public MainWindowTest {};

}  // namespace

// Five HKCU Run values are created and three of them are managed. A selection that holds Velmora's
// own HKLM value comes next, then an empty selection. The result is checked in both views, in the
// registry and in the two command files before and after Close.
TEST_F(MainWindow, ManagesTheSelectedRegistryRowsAndPassesOverItsOwnValue) {
    // Five values that sort before anything else under HKEY_CURRENT_USER.
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        // The names run from 0 to 4. That is why names[i] is expected at row first + i, which
        // holds only while the Registry view keeps the values sorted by name.
        names.push_back("!VelmT " + std::to_string(i));
        PutRunValue(names[i], QuotedRun(kTestExeDir + std::string("prog") + std::to_string(i) + ".exe",
                                        "-n " + std::to_string(i)));
    }
    // A Startup file is placed before Start so the Start Menu Items view has a known row to find
    // at the end; it is never managed here.
    PutStartupFile("VelmT Tool.txt");
    ASSERT_NO_FATAL_FAILURE(Start());

    // rfind with position 0 is a prefix test: it returns 0 only when the caption begins with this
    // text, whatever follows it.
    EXPECT_EQ(WindowText(main).rfind("Windows Velmora Version ", 0), 0u) << WindowText(main);
    // Tab 1 is Registry Items and tab 0, shown later with ShowPage(0), is Start Menu Items. The
    // two visibility checks confirm which list box belongs to the selected tab.
    EXPECT_EQ(SendMessageA(pc, TCM_GETCURSEL, 0, 0), 1) << "\"Registry Items\" is shown at start";
    EXPECT_TRUE(IsWindowVisible(lbRegs));
    EXPECT_FALSE(IsWindowVisible(lbStart));
    EXPECT_EQ(WindowText(Control(TFMain::IDC_BMAN)), "Mange selected item(s)");

    // first anchors the block. The loop asserts that all five rows are contiguous from it before
    // any row is selected by index.
    const int first = RowOf(lbRegs, names[0]);
    ASSERT_GE(first, 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(ListViewText(lbRegs, first + i, kName), names[i]);
        EXPECT_EQ(ListViewText(lbRegs, first + i, kCommand),
                  QuotedRun(kTestExeDir + std::string("prog") + std::to_string(i) + ".exe", "-n " + std::to_string(i)));
        EXPECT_EQ(ListViewText(lbRegs, first + i, kLocation), "HKCU Run");
    }

    // Rows 1, 2 and 4 of the five.
    SelectRows(lbRegs, {first + 1, first + 2, first + 4});
    // The registry and the files are read right after this with no wait, so the checks rely on
    // Press returning only once Manage has finished.
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    // Only the unselected values 0 and 3 may still exist in Run.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(RunValue(names[i]), i == 0 || i == 3) << names[i];
    // The remaining rows close up: names[0] keeps row first, and names[3] moves from first + 3 to
    // first + 1 because rows 1 and 2 were removed.
    EXPECT_EQ(RowOf(lbRegs, names[0]), first);
    EXPECT_EQ(RowOf(lbRegs, names[3]), first + 1);
    for (int i : {1, 2, 4})
        EXPECT_EQ(RowOf(lbRegs, names[i]), -1) << names[i];
    // The command list was empty, so it now holds exactly the three managed values in registry
    // order 1, 2, 4. Each is checked, at Normal priority, with the program and the parameters
    // split out of the quoted Run data.
    ASSERT_EQ(ListViewCount(lv), 3);
    int row = 0;
    for (int i : {1, 2, 4})
        ExpectRow(row++, names[i], kTestExeDir + std::string("prog") + std::to_string(i) + ".exe",
                  "-n " + std::to_string(i), "Normal", true);
    // Managing leaves no selected row in the command list.
    EXPECT_TRUE(SelectedCommandRows().empty());
    // Already on disk, not only at close, in the user's own list: the values are the user's.
    EXPECT_EQ(CaptionsOf(ReadCommandFile(OwnCommandFile())), (std::vector<std::string>{names[1], names[2], names[4]}));
    // CommandFile is the list for everyone. HKCU values never go there, so it stays empty.
    EXPECT_TRUE(ReadCommandFile(CommandFile()).empty()) << "nothing in the list for everyone";
    SaveScreenshot(main, "main-registry-items");

    // Velmora's own value among the selection: it stays, the others are managed.
    const int own = RowOf(lbRegs, kOwnRunValue);
    ASSERT_GE(own, 0);
    // Velmora's own value lives in HKLM Run and quotes the exe path before /S.
    EXPECT_EQ(ListViewText(lbRegs, own, kCommand), "\"" + app.Exe() + "\" /S");
    EXPECT_EQ(ListViewText(lbRegs, own, kLocation), "HKLM Run");
    // After the first Manage, rows first and first + 1 hold names[0] and names[3]. Both must be
    // managed and appended after 1, 2 and 4, while the own value between them is passed over.
    SelectRows(lbRegs, {first, own, first + 1});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    std::string ownData;
    // ReadRunValue succeeding means the own value is still in HKLM, so it was skipped rather than
    // moved.
    EXPECT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, kOwnRunValue, ownData));
    EXPECT_GE(RowOf(lbRegs, kOwnRunValue), 0);
    EXPECT_FALSE(RunValue(names[0]));
    EXPECT_FALSE(RunValue(names[3]));
    // Column(1) reads the caption column of the command list, which gives the full order 1, 2, 4,
    // 0, 3.
    EXPECT_EQ(Column(1), (std::vector<std::string>{names[1], names[2], names[4], names[0], names[3]}));

    // Nothing selected: nothing moves.
    SelectRows(lbRegs, {});
    // Manage with an empty selection must return without a blocking box and leave the count at
    // five.
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_EQ(ListViewCount(lv), 5);

    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    // The Startup file placed at the beginning is still listed, since only registry rows were
    // managed.
    EXPECT_GE(RowOf(lbStart, "VelmT Tool.txt"), 0);
    SaveScreenshot(main, "main-start-menu-items");

    // Close must write the full records, not only the captions, in the final order, and
    // options.ini must point Commands at comms.dat.
    ASSERT_NO_FATAL_FAILURE(Close());
    std::vector<Cmd> expected;
    for (int i : {1, 2, 4, 0, 3})
        expected.push_back(
            Prog(names[i], kTestExeDir + std::string("prog") + std::to_string(i) + ".exe", "-n " + std::to_string(i)));
    EXPECT_EQ(ReadCommandFile(OwnCommandFile()), expected);
    // No HKCU value reached the list for everyone at any point.
    EXPECT_TRUE(ReadCommandFile(CommandFile()).empty());
    EXPECT_NE(FileText(app.File("options.ini")).find("Commands=comms.dat"), std::string::npos);
}

// The command file starts with two programs and a delay between them, and a file from the user's
// own Startup folder is managed first. Unmanage of all four rows then puts the programs back into
// HKCU Run and the file back into Startup, and drops the delay.
TEST_F(MainWindow, UnmanagePutsProgramsAndFilesBackAndDropsADelay) {
    // Neither value is created here: only Unmanage writes them, and they are read back after it.
    TrackRunValue("!VelmT Back");
    TrackRunValue("!VelmT Bare");
    WriteCommandFile(CommandFile(),
                     {Prog("!VelmT Back", kTestExeDir + std::string("back.exe"), "-b"), Delay("Wait", 500),
                      Prog("!VelmT Bare", kTestExeDir + std::string("bare.exe"), "")});
    const std::string file = "VelmT Back.txt";
    // inStartup is the full path inside the Startup folder. It must vanish on Manage and reappear
    // on Unmanage.
    const std::string inStartup = PutStartupFile(file);
    ASSERT_NO_FATAL_FAILURE(Start());

    // The file is taken over from "Start Menu Items" first.
    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    const int fileRow = RowOf(lbStart, file);
    ASSERT_GE(fileRow, 0);
    SelectRows(lbStart, {fileRow});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_FALSE(Exists(inStartup));
    EXPECT_TRUE(Exists(OwnStored(file))) << "a file of the user's own Startup folder goes into the own list";
    EXPECT_EQ(RowOf(lbStart, file), -1);
    // Rows 0 to 2 come from CommandFile and the managed file is appended as row 3, although it is
    // stored in the own list, so lv shows both lists, here the everyone list first.
    ASSERT_EQ(ListViewCount(lv), 4);
    ExpectRow(0, "!VelmT Back", kTestExeDir + std::string("back.exe"), "-b", "Normal", true);
    // A delay row shows Delay in the command column, its time with " ms" in the parameters column,
    // and no priority.
    ExpectRow(1, "Wait", "Delay", "500 ms", "", true);
    // A stored file shows its name as both caption and command, with no parameters.
    ExpectRow(3, file, file, "", "Normal", true);
    EXPECT_EQ(ReadCommandFile(OwnCommandFile()), std::vector<Cmd>{StartFile(file)});
    SaveScreenshot(main, "main-start-menu-managed");

    // All four rows at once, across both lists and all three kinds.
    SelectCommands({0, 1, 2, 3});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BUNMAN));
    EXPECT_EQ(ListViewCount(lv), 0);
    EXPECT_TRUE(ReadCommandFile(CommandFile()).empty());
    // Both command files are rewritten empty at once, not only at close.
    EXPECT_TRUE(ReadCommandFile(OwnCommandFile()).empty());

    // Commands of a list that keeps no Run values beside it (an older Velmora's, a prepared one) go
    // back as the plain join: quotes only where a path has a blank, no blank at the end.
    std::string data;
    EXPECT_TRUE(RunValue("!VelmT Back", &data));
    EXPECT_EQ(data, "C:\\VelmTest\\back.exe -b");
    EXPECT_TRUE(RunValue("!VelmT Bare", &data));
    // An empty parameter leaves only the bare path: no trailing blank and no quotes.
    EXPECT_EQ(data, "C:\\VelmTest\\bare.exe");
    const int back = RowOf(lbRegs, "!VelmT Back");
    ASSERT_GE(back, 0);
    EXPECT_EQ(ListViewText(lbRegs, back, kCommand), "C:\\VelmTest\\back.exe -b");
    // "Back" sorts before "Bare" ("c" < "r"), so Bare sits at back + 1.
    EXPECT_EQ(ListViewText(lbRegs, back + 1, kName), "!VelmT Bare") << "sort order";
    EXPECT_EQ(ListViewText(lbRegs, back + 1, kCommand), "C:\\VelmTest\\bare.exe");

    EXPECT_TRUE(Exists(inStartup));
    EXPECT_FALSE(Exists(OwnStored(file)));
    // The file returns to its old index, so the Start Menu view re-sorts instead of appending at
    // the end.
    EXPECT_EQ(RowOf(lbStart, file), fileRow) << "back in its place in the sort order";
    ASSERT_NO_FATAL_FAILURE(Close());
    // After Close the everyone list is still empty; the unmanaged delay did not come back.
    EXPECT_TRUE(ReadCommandFile(CommandFile()).empty());
}

// A managed program whose Run value has reappeared with new data is marked in the Registry view.
// Unmanage asks before it writes over that value, and Manage merges the new data into the existing
// command instead of adding a second one.
TEST_F(MainWindow, AValueItsProgramPutBackIsMarkedFoldedAndNeverWrittenOver) {
    const std::string name = "!VelmT Again";
    // The program sits between two delays at High priority with its check box cleared, so the
    // merge can show that its place, priority and check box are kept.
    WriteCommandFile(
        CommandFile(),
        {Delay("A"), Prog(name, kTestExeDir + std::string("again.exe"), "-v1", kHighPriority, 0), Delay("B")});
    // Parameters long enough that the marked row is wider than the list boxes' old fixed extent.
    const std::string params = "-v2 --profile=" + std::string(240, 'p');
    // The parameters alone are 254 characters, so the full Run data is well over that; the command
    // cell must still hold it whole.
    const std::string again = QuotedRun(kTestExeDir + std::string("v2\\again.exe"), params);
    PutRunValue(name, again);
    ASSERT_NO_FATAL_FAILURE(Start());

    const int row = RowOf(lbRegs, name);
    ASSERT_GE(row, 0);
    // The status cell names the managed command that this value matches.
    EXPECT_NE(ListViewText(lbRegs, row, kStatus).find("Back in Windows: managed as " + name), std::string::npos)
        << "the row says it came back: " << ListViewText(lbRegs, row, kStatus);
    // The whole command is in its cell, however long.
    EXPECT_EQ(ListViewText(lbRegs, row, kCommand), again);
    SaveScreenshot(main, "main-came-back");

    // Unmanage would write over what Windows starts now: declined, nothing changes.
    SelectCommands({1});
    // PostMessageA returns at once, which leaves the test thread free to wait for the modal
    // question that the click opens.
    PostMessageA(Control(TFMain::IDC_BUNMAN), BM_CLICK, 0, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    // The question names the value it would write over.
    EXPECT_NE(box.Text.find(name), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&No"));
    std::string data;
    EXPECT_TRUE(RunValue(name, &data));
    // No keeps the new data untouched and all three commands in the list.
    EXPECT_EQ(data, again);
    ASSERT_EQ(ListViewCount(lv), 3);

    // Manage takes it into the same command: place, priority, check box and name kept.
    SelectRows(lbRegs, {row});
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    // The Run value is removed, but the count stays three: the value was merged into command 1,
    // not appended.
    EXPECT_FALSE(RunValue(name));
    ASSERT_EQ(ListViewCount(lv), 3);
    // Row 1 takes the v2 path and parameters but keeps High and the cleared check box of the old
    // command.
    ExpectRow(1, name, kTestExeDir + std::string("v2\\again.exe"), params, "High", false);
    EXPECT_EQ(CaptionsOf(ReadCommandFile(CommandFile())), (std::vector<std::string>{"A", name, "B"}));
    const std::vector<std::string> after = Rows(lbRegs);
    // No Registry row may begin with the name any more, so the marked row itself is gone, not just
    // its mark.
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [&](const std::string& r) { return StartsWith(r, name); }), 0);
    ASSERT_NO_FATAL_FAILURE(Close());
}

// An added program's caption may name another program's value in the machine's Run key. Unmanage
// shows what that value starts before anything goes, and No keeps the command and the value.
TEST_F(MainWindow, UnmanagingAnAddedProgramNamesTheMachinesValueInTheWay) {
    const std::string name = "!VelmT Added";
    const std::string theirs = QuotedRun(kTestExeDir + std::string("vendor\\agent.exe"), "-tray");
    // The destructor deletes the HKLM value however the test ends, including an early return from
    // a failed ASSERT.
    struct Cleanup {
        std::string name;
        ~Cleanup() { DeleteRunValue(HKEY_LOCAL_MACHINE, name); }
    } cleanup{name};
    ASSERT_TRUE(WriteRunValue(HKEY_LOCAL_MACHINE, name, theirs));
    // The added program's caption is the name of an existing HKLM value that starts a different
    // program, which is what puts that value in the way of Unmanage.
    const Cmd added = {ckProgram, HKLM_ROOT, kTestExeDir + std::string("mine.exe"), "-quiet", kNormalPriority, name, 1};
    WriteCommandFile(CommandFile(), {added});
    ASSERT_NO_FATAL_FAILURE(Start());

    SelectCommands({0});
    PostMessageA(Control(TFMain::IDC_BUNMAN), BM_CLICK, 0, 0);
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_NE(box.Text.find("another program"), std::string::npos) << box.Text;
    // The box quotes both what the value starts now and what Unmanage would write in its place,
    // the quoted join of mine.exe and -quiet.
    EXPECT_NE(box.Text.find(theirs), std::string::npos) << "names what is in the way: " << box.Text;
    EXPECT_NE(box.Text.find(QuotedRun(kTestExeDir + std::string("mine.exe"), "-quiet")), std::string::npos) << box.Text;
    SaveScreenshot(box.Wnd, "unmanage-added-program-in-the-way");
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&No"));
    // Sync lets the window finish handling No before the registry and the list are read.
    ASSERT_NO_FATAL_FAILURE(Sync());
    std::string data;
    ASSERT_TRUE(ReadRunValue(HKEY_LOCAL_MACHINE, name, data));
    EXPECT_EQ(data, theirs);
    EXPECT_EQ(Column(1), std::vector<std::string>{name}) << "the command stays";
    ASSERT_NO_FATAL_FAILURE(Close());
    // The command file is unchanged, record for record.
    EXPECT_EQ(ReadCommandFile(CommandFile()), std::vector<Cmd>{added});
}

// Wine's ANSI code page here is 1252, which has no Cyrillic: such a Run value and Startup file are
// shown as they are, marked, and Manage names them and leaves them where they are.
TEST_F(MainWindow, EntriesTheAnsiCodePageCannotHoldAreShownMarkedAndNeverManaged) {
    const std::wstring name = L"!VelmT \x0414\x043c\x0438\x0442\x0440\x0438\x0439";  // "!VelmT Дмитрий"
    const std::wstring data = L"\"C:\\Users\\\x0414\x043c\x0438\x0442\x0440\x0438\x0439\\tray.exe\" -m";
    const std::wstring file = L"VelmT \x0414\x043c\x0438\x0442\x0440\x0438\x0439.lnk";
    // The W registry functions are called directly. The narrow helpers used elsewhere take
    // std::string, which in this code page cannot carry these characters.
    const wchar_t* runKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    struct Cleanup {
        const wchar_t* key;
        std::wstring value, path;
        // path starts empty and is set only once the Startup path is known, so a failure before
        // that deletes no file.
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
    // The byte count includes the terminating null: (size + 1) wide characters of 2 bytes each, as
    // REG_SZ needs.
    ASSERT_EQ(RegSetValueExW(run, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(run);
    const std::string folder = StartupFolder(1);
    // The narrow folder path is widened one char at a time, which keeps its meaning only while the
    // folder path is plain ASCII.
    cleanup.path = std::wstring(folder.begin(), folder.end()) + file;
    // CREATE_NEW fails if the file already exists, so a leftover file makes the ASSERT fail
    // instead of being reused.
    HANDLE h = CreateFileW(cleanup.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // A plain file beside it lets the second Manage mix one refused entry and one accepted entry.
    PutStartupFile("VelmT Plain.txt");
    ASSERT_NO_FATAL_FAILURE(Start());

    // Wide counterpart of RowOf: it compares the name column in UTF-16, so names outside code page
    // 1252 can still be matched.
    auto rowOf = [&](HWND page, const std::wstring& text) {
        for (int i = 0, n = ListViewCount(page); i < n; ++i)
            if (ListViewTextW(page, i, kName) == text)
                return i;
        return -1;
    };
    const std::wstring notAnsi = L"Cannot be managed (characters outside the ANSI code page)";
    const int row = rowOf(lbRegs, name);
    ASSERT_GE(row, 0) << "the true name";
    EXPECT_EQ(ListViewTextW(lbRegs, row, kCommand), data) << "the true data";
    EXPECT_NE(ListViewTextW(lbRegs, row, kStatus).find(notAnsi), std::wstring::npos) << "the mark";
    SaveScreenshot(main, "main-not-ansi-registry");
    // The box that names what Manage passed over, read in UTF-16.
    auto expectRefusal = [&](std::wstring& text) {
        MessageBoxInfo box;
        ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
        EXPECT_EQ(box.Caption, "Windows Velmora");
        // The box's text is read, in UTF-16, from its child control with ID 0xFFFF, so the names
        // come back unchanged.
        text = ControlTextW(GetDlgItem(box.Wnd, 0xFFFF));
        EXPECT_NE(text.find(L"cannot be managed"), std::wstring::npos);
        EXPECT_NE(text.find(L"ANSI code page"), std::wstring::npos);
        SaveScreenshot(box.Wnd, "manage-not-ansi");
        ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    };
    std::wstring told;
    SelectRows(lbRegs, {row});
    // Click is used rather than Press because the refusal box is modal and expectRefusal must wait
    // for it.
    Click(Control(TFMain::IDC_BMAN));
    ASSERT_NO_FATAL_FAILURE(expectRefusal(told));
    // The refusal names the entry as its value name followed by its data in parentheses.
    EXPECT_NE(told.find(name + L" (" + data + L")"), std::wstring::npos) << "names it as it is";
    EXPECT_EQ(rowOf(lbRegs, name), row) << "still listed";
    // Nothing was added to the command list.
    EXPECT_EQ(ListViewCount(lv), 0);

    ASSERT_NO_FATAL_FAILURE(ShowPage(0));
    const int fileRow = rowOf(lbStart, file);
    ASSERT_GE(fileRow, 0);
    EXPECT_NE(ListViewTextW(lbStart, fileRow, kStatus).find(notAnsi), std::wstring::npos);
    const int plainRow = RowOf(lbStart, "VelmT Plain.txt");
    ASSERT_GE(plainRow, 0);
    SaveScreenshot(main, "main-not-ansi-start-menu");
    // Both files are selected: the refused one is named in the box, and the plain one is still
    // managed by the same press.
    SelectRows(lbStart, {fileRow, plainRow});
    Click(Control(TFMain::IDC_BMAN));
    ASSERT_NO_FATAL_FAILURE(expectRefusal(told));
    EXPECT_NE(told.find(file), std::wstring::npos);
    // Sync before reading the list, since the managed file is added after the box is answered.
    ASSERT_NO_FATAL_FAILURE(Sync());
    EXPECT_EQ(Column(1), std::vector<std::string>{"VelmT Plain.txt"}) << "the other file is managed";
    EXPECT_NE(rowOf(lbStart, file), -1);
    ASSERT_NO_FATAL_FAILURE(Close());

    // Only the plain file reached the own list.
    EXPECT_EQ(CaptionsOf(ReadCommandFile(OwnCommandFile())), std::vector<std::string>{"VelmT Plain.txt"});
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_READ, &run), ERROR_SUCCESS);
    // The buffer is zeroed and size leaves room for one wide character, so back stays
    // null-terminated even if the stored data has no terminator.
    wchar_t back[512] = {};
    DWORD size = sizeof back - sizeof(wchar_t);
    EXPECT_EQ(RegQueryValueExW(run, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(back), &size),
              ERROR_SUCCESS);
    RegCloseKey(run);
    EXPECT_EQ(std::wstring(back), data);
    EXPECT_NE(GetFileAttributesW(cleanup.path.c_str()), INVALID_FILE_ATTRIBUTES) << "left in the Startup folder";
    // OwnStored with an empty name yields the storage folder, to which the wide file name is then
    // appended.
    const std::string storage = OwnStored("");
    EXPECT_EQ(GetFileAttributesW((std::wstring(storage.begin(), storage.end()) + file).c_str()),
              INVALID_FILE_ATTRIBUTES)
        << "nothing stored";
}

// The steps run in order on one list, and each starts from the order and selection the previous
// step left. When any selected row is already at the edge, nothing moves at all, not even the
// other selected rows. Each step's order must also be on disk at once.
TEST_F(MainWindow, MoveUpAndDownMoveTheSelectedRowsOnePlace) {
    WriteCommandFile(CommandFile(), {Delay("A"), Delay("B"), Delay("C"), Delay("D"), Delay("E")});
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
    // Trace: B and D at rows 1 and 3 move up to rows 0 and 2, giving B A D C E. Up then moves
    // nothing because row 0 is selected. Down returns A B C D E, with the selection following to
    // rows 1 and 3. Another Down gives A C B E D. With D on the last row, the next Down moves
    // nothing. Finally C and B at rows 1 and 2 move up together.
    const Step steps[] = {
        {"up with B and D", TFMain::IDC_BMVUP, {1, 3}, {"B", "A", "D", "C", "E"}, {0, 2}},
        {"up with the first row among them", TFMain::IDC_BMVUP, {}, {"B", "A", "D", "C", "E"}, {0, 2}},
        {"down back again", TFMain::IDC_BMVDN, {}, {"A", "B", "C", "D", "E"}, {1, 3}},
        {"down with B and D", TFMain::IDC_BMVDN, {}, {"A", "C", "B", "E", "D"}, {2, 4}},
        {"down with the last row among them", TFMain::IDC_BMVDN, {}, {"A", "C", "B", "E", "D"}, {2, 4}},
        {"a block of two moves as a block", TFMain::IDC_BMVUP, {1, 2}, {"C", "B", "A", "E", "D"}, {0, 1}},
    };
    for (const Step& s : steps) {
        // SCOPED_TRACE labels every failure inside this iteration with the step's description.
        SCOPED_TRACE(s.what);
        if (!s.select.empty())
            SelectCommands(s.select);
        ASSERT_NO_FATAL_FAILURE(Press(s.button));
        EXPECT_EQ(Column(1), s.order);
        EXPECT_EQ(SelectedCommandRows(), s.selected);
        // The file is rewritten after every move, not only at close.
        EXPECT_EQ(CaptionsOf(ReadCommandFile(CommandFile())), s.order);
    }
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(CaptionsOf(ReadCommandFile(CommandFile())), (Names{"C", "B", "A", "E", "D"}));
}

// Edit, Delete, Add program and Add command are driven as a user would, with every Cancel or No
// checked for leaving the file as it was. Only the confirmed Delete and the two OKs change the
// list, and each change is saved at once.
TEST_F(MainWindow, EditDeleteAndAddAsTheUserAnswers) {
    const std::vector<Cmd> initial = {Delay("A", 1500), StartFile("Tool.lnk", kHighPriority),
                                      Prog("Prog", kTestExeDir + std::string("prog.exe"), "-p", kIdlePriority),
                                      Delay("B", 0)};
    WriteCommandFile(CommandFile(), initial);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ListViewCount(lv), 4);

    // Edit with two rows: a plain message, no dialog.
    SelectCommands({0, 1});
    Click(Control(TFMain::IDC_BEDIT));
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    // A plain box: only OK and no icon, and no edit dialog is opened behind it.
    EXPECT_EQ(box.Text, "Select a single item to edit");
    EXPECT_EQ(box.Caption, "Windows Velmora");
    EXPECT_EQ(box.Buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(box.HasErrorIcon || box.HasQuestionIcon || box.HasInfoIcon);
    // TFEdit::kClassName is the window class of the edit dialog; an empty result means no dialog
    // was opened.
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
    // Rows index the initial list: 2 is the Idle program, 1 the stored file at High, and 0 the
    // 1500 ms delay. A null priority selects the delay branch below.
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
        // A delay has no priority. In its layout the command is a combo box showing Delay, and the
        // time sits in its own edit.
        if (e.priority) {
            HWND command = GetDlgItem(dlg, TFEdit::IDC_ECOMMAND);
            EXPECT_TRUE(IsWindowVisible(command));
            EXPECT_EQ(ControlText(command), e.command);
            EXPECT_EQ(IsWindowEnabled(command) != 0, e.params) << "a stored file's name cannot change";
            EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_CBPRIO)), e.priority);
            // Only a program shows the parameters field; a stored file has none.
            EXPECT_EQ(IsWindowVisible(GetDlgItem(dlg, TFEdit::IDC_EPARAMS)) != 0, e.params);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, TFEdit::IDC_CBCOMMAND)));
        } else {
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, TFEdit::IDC_ECOMMAND)));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, TFEdit::IDC_CBCOMMAND)));
            EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_CBCOMMAND)), "Delay");
            EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_EPARI)), e.command);
        }
        SaveScreenshot(dlg, e.shot);
        // Cancel must leave the file as it was; this is checked once after the loop.
        ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BCANCEL));
    }
    EXPECT_EQ(ReadCommandFile(CommandFile()), initial);

    // Delete answered No, then Yes.
    SelectCommands({0, 3});
    Click(Control(TFMain::IDC_BDELETE));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Caption, "Confirm");
    EXPECT_EQ(box.Text, "Are you sure you want to delete the selected items?");
    // The ampersands are the buttons' keyboard mnemonics, as MessageBox labels them.
    EXPECT_EQ(box.Buttons, (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_TRUE(box.HasQuestionIcon);
    SaveScreenshot(box.Wnd, "confirm-delete");
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&No"));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"A", "Tool.lnk", "Prog", "B"}));
    EXPECT_EQ(ReadCommandFile(CommandFile()), initial);

    // The selection is still rows 0 and 3 from before No was answered.
    Click(Control(TFMain::IDC_BDELETE));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    ASSERT_NO_FATAL_FAILURE(Answer(box, "&Yes"));
    // Deleting A and B leaves the stored file and the program, in their old order.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Tool.lnk", "Prog"}));
    EXPECT_EQ(ReadCommandFile(CommandFile()), (std::vector<Cmd>{initial[1], initial[2]}));

    // Add program: Cancel leaves the list as it was; OK adds a disabled program at Normal.
    SelectCommands({});
    // With no selection, the new program is appended at the end.
    Click(Control(TFMain::IDC_BNEWPROG));
    HWND dlg = WaitForEdit();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_ECAP)), "New command");
    // A new program starts unchecked, with an empty command and no priority chosen (CB_ERR), yet
    // OK saves it at Normal, as the row check and file check below show.
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_CBENABLED), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(ControlText(GetDlgItem(dlg, TFEdit::IDC_ECOMMAND)), "");
    EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_CBPRIO), CB_GETCURSEL, 0, 0), CB_ERR);
    SaveScreenshot(dlg, "edit-new-program");
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BCANCEL));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Tool.lnk", "Prog"}));
    EXPECT_EQ(ReadCommandFile(CommandFile()).size(), 2u);

    Click(Control(TFMain::IDC_BNEWPROG));
    dlg = WaitForEdit();
    ASSERT_NE(dlg, nullptr);
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BOK));
    ASSERT_EQ(ListViewCount(lv), 3);
    // The new program is appended as row 2, unchecked, with an empty command.
    ExpectRow(2, "New command", "", "", "Normal", false);

    // Add command: a disabled Delay of 0 ms.
    Click(Control(TFMain::IDC_BNEWCOM));
    dlg = WaitForEdit();
    ASSERT_NE(dlg, nullptr);
    ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BOK));
    ASSERT_EQ(ListViewCount(lv), 4);
    // Add command makes an unchecked delay captioned Delay with 0 ms.
    ExpectRow(3, "Delay", "Delay", "0 ms", "", false);
    SaveScreenshot(main, "main-after-add");

    // saved is read before Close, so the final comparison proves that Close writes back exactly
    // what was already saved.
    std::vector<Cmd> saved = ReadCommandFile(CommandFile());
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[2].Kind, ckProgram);
    EXPECT_EQ(saved[2].Caption, "New command");
    EXPECT_EQ(saved[2].Value, kNormalPriority);
    EXPECT_EQ(saved[2].Enabled, 0);
    EXPECT_EQ(saved[3], Delay("Delay", 0, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(ReadCommandFile(CommandFile()), saved);
}

// Clearing one check box is written to the file at once and is restored after a restart.
TEST_F(MainWindow, ClearedCheckBoxSurvivesARestart) {
    WriteCommandFile(CommandFile(), {Delay("One"), Delay("Two"), Delay("Three")});
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ListViewCount(lv), 3);
    ListViewSetChecked(lv, 1, false);
    // Sync lets the window handle the cleared box before the file is read; row 1 must already be
    // saved with Enabled 0.
    Sync();
    std::vector<Cmd> saved = ReadCommandFile(CommandFile());
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].Enabled, 1);
    EXPECT_EQ(saved[1].Enabled, 0) << "saved at once";
    EXPECT_EQ(saved[2].Enabled, 1);
    ASSERT_NO_FATAL_FAILURE(Close());

    // A second start reads the file back and shows only row 1 unchecked.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ListViewCount(lv), 3);
    EXPECT_TRUE(ListViewChecked(lv, 0));
    EXPECT_FALSE(ListViewChecked(lv, 1));
    EXPECT_TRUE(ListViewChecked(lv, 2));
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(ReadCommandFile(CommandFile())[1].Enabled, 0);
}

TEST_F(MainWindow, OpenCommandsFromAnotherFolderKeepsTheListInAppDir) {
    const std::vector<Cmd> current = {Delay("Current")};
    const std::vector<Cmd> other = {Delay("Other 1", 200), Delay("Other 2", 300)};
    WriteCommandFile(CommandFile(), current);
    TempDir elsewhere("velmother");
    const std::string otherPath = elsewhere / "other.dat";
    WriteCommandFile(otherPath, other);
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
    // The pause gives a file dialog time to appear if Cancel had not stopped it. #32770 is the
    // standard dialog class, so any open dialog would be found.
    Sleep(300);
    EXPECT_TRUE(TopWindows(proc.Id(), "#32770", true).empty());
    EXPECT_EQ(Column(1), std::vector<std::string>{"Current"});

    ASSERT_NO_FATAL_FAILURE(OpenFromMenu(otherPath));
    // WaitUntil, because the chosen list is loaded after the file dialog closes.
    ASSERT_TRUE(WaitUntil([&] { return ListViewCount(lv) == 2; })) << "the chosen list is shown";
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Other 1", "Other 2"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"200 ms", "300 ms"}));
    ASSERT_NO_FATAL_FAILURE(Close());

    // The opened list is copied into the app folder under its own file name. The source file and
    // the replaced comms.dat are both kept unchanged.
    EXPECT_EQ(ReadCommandFile(app.File("other.dat")), other);
    EXPECT_EQ(ReadCommandFile(otherPath), other) << "the opened file is left as it was";
    EXPECT_EQ(ReadCommandFile(CommandFile()), current) << "the replaced list stays where the user can open it";
    const std::string options = FileText(app.File("options.ini"));
    // Commands sits under an empty section name, [], and now names other.dat.
    EXPECT_NE(options.find("[]\r\nCommands=other.dat\r\n"), std::string::npos) << options;

    // The next start shows the opened list.
    ASSERT_NO_FATAL_FAILURE(Start());
    // The next start loads other.dat from the app folder, as options.ini now says.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Other 1", "Other 2"}));
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Opening a comms.dat from another folder would otherwise be saved over the list in the app
// folder, so the current list is first copied to a free backup name and the box names that copy.
TEST_F(MainWindow, OpeningAListOfTheSameNameKeepsTheReplacedListInACopy) {
    // comms.dat from another folder would be saved over the list in AppDir's comms.dat.
    const std::vector<Cmd> current = {Delay("Current", 100)};
    const std::vector<Cmd> other = {Delay("Other", 200)};
    WriteCommandFile(CommandFile(), current);
    // A "(backup)" copy already exists, so the new copy must take the next free name, "(backup
    // 2)", and leave the old copy alone.
    WriteCommandFile(app.File("comms (backup).dat"), {Delay("An older copy")});
    TempDir elsewhere("velmsame");
    const std::string otherPath = elsewhere / "comms.dat";
    WriteCommandFile(otherPath, other);
    ASSERT_NO_FATAL_FAILURE(Start());

    ASSERT_NO_FATAL_FAILURE(OpenFromMenu(otherPath));
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Caption, "Windows Velmora");
    EXPECT_NE(box.Text.find("\"comms (backup 2).dat\""), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ASSERT_TRUE(WaitUntil([&] { return Column(1) == std::vector<std::string>{"Other"}; }));
    // The opened list is written into comms.dat at once, and the replaced list sits in the new
    // backup copy.
    EXPECT_EQ(ReadCommandFile(CommandFile()), other) << "saved at once under its own name";
    EXPECT_EQ(ReadCommandFile(app.File("comms (backup 2).dat")), current);
    EXPECT_EQ(ReadCommandFile(app.File("comms (backup).dat")), std::vector<Cmd>{Delay("An older copy")});
    ASSERT_NO_FATAL_FAILURE(Close());
}

// Save Commands As and Open Commands on Velmora's own settings file: each is refused with a box
// that names the file, and the settings and the list stay as they were.
TEST_F(MainWindow, OpenAndSaveAsRefuseAFileThatIsNoCommandList) {
    const std::vector<Cmd> current = {Delay("Current", 100)};
    WriteCommandFile(CommandFile(), current);
    // A known options text, so that after the refusals every byte can be compared.
    const std::string options =
        "[]\r\nCommands=comms.dat\r\n\r\n[Columns]\r\n0=150\r\n1=150\r\n2=150\r\n3=150\r\n4=150\r\n\r\n";
    ASSERT_TRUE(WriteFileBytes(app.File("options.ini"), options));
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string settings = app.File("options.ini");

    ASSERT_NO_FATAL_FAILURE(SaveAsFromMenu(settings));
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Caption, "Windows Velmora");
    EXPECT_TRUE(box.HasErrorIcon);
    // The refusal comes from the name alone: a command list must end in ".dat".
    EXPECT_EQ(box.Text, "Velmora cannot save the command list as \"" + settings +
                            "\": the name of a command list ends in \".dat\".");
    SaveScreenshot(box.Wnd, "save-as-refused");
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    // The settings file is untouched byte for byte, and the list is unchanged.
    EXPECT_EQ(FileText(settings), options);
    EXPECT_EQ(ReadCommandFile(CommandFile()), current);

    ASSERT_NO_FATAL_FAILURE(OpenFromMenu(settings));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Text, "Velmora cannot open \"" + settings +
                            "\" as its command list: the name of a command list ends in \".dat\".");
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    EXPECT_EQ(Column(1), std::vector<std::string>{"Current"});
    ASSERT_NO_FATAL_FAILURE(Close());

    EXPECT_EQ(ReadCommandFile(CommandFile()), current);
    // Close may rewrite the settings, so only the Commands line is checked, not the whole text.
    EXPECT_NE(FileText(settings).find("[]\r\nCommands=comms.dat\r\n"), std::string::npos) << FileText(settings);
}

// While another handle holds the command file without sharing, the window opens with an empty
// command list and refuses every change with the same reason. It writes neither the list, nor a
// file of unsaved changes, nor options.ini.
TEST_F(MainWindow, WhileTheCommandFileCannotBeReadNothingIsManagedAndNothingWritten) {
    WriteCommandFile(CommandFile(), {Delay("Mine", 100)});
    // An entry for everyone: it would go into the list that cannot be read.
    PutMachineRunValue("VelmLocked", "\"C:\\VelmTest\\locked.exe\" -l");
    std::string reason;
    {
        // Another program holds the file open without sharing it.
        UniqueFileHandle lock(CreateFileA(CommandFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        // app.Start rather than Start: the startup box must be answered before the window is
        // attached.
        proc = app.Start();
        ASSERT_TRUE(proc.Valid());
        MessageBoxInfo box;
        ASSERT_TRUE(WaitForMessageBox(proc.Id(), box, 30000));
        EXPECT_EQ(box.Caption, "Windows Velmora");
        EXPECT_NE(box.Text.find(CommandFile()), std::string::npos) << box.Text;
        EXPECT_NE(box.Text.find("nothing can be managed or unmanaged"), std::string::npos) << box.Text;
        // The reason is kept so that each later refusal can be compared with it word for word.
        reason = box.Text;
        ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
        ASSERT_NO_FATAL_FAILURE(AttachWindow());
        // The command list is empty because the file could not be read.
        EXPECT_EQ(ListViewCount(lv), 0);

        // Manage, Add program and Open Commands are each refused with the reason; the views stay.
        const int row = RowOf(lbRegs, "VelmLocked");
        ASSERT_GE(row, 0);
        SelectRows(lbRegs, {row});
        Click(Control(TFMain::IDC_BMAN));
        ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
        EXPECT_EQ(box.Text, reason);
        ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
        // The machine value stays in HKLM Run and its row stays at the same index.
        EXPECT_TRUE(MachineRunValue("VelmLocked")) << "the value stays where Windows finds it";
        EXPECT_EQ(RowOf(lbRegs, "VelmLocked"), row);
        EXPECT_EQ(ListViewCount(lv), 0);
        PostMessageA(main, WM_COMMAND, IDM_OPEN1, 0);
        ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
        EXPECT_EQ(box.Text, reason);
        ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
        // The refused Open leaves no edit dialog open.
        EXPECT_TRUE(TopWindows(proc.Id(), TFEdit::kClassName, true).empty());
        // Add program may only add a command of the user's own: "For everyone" cannot be chosen.
        Click(Control(TFMain::IDC_BNEWPROG));
        HWND dlg = WaitForEdit();
        ASSERT_NE(dlg, nullptr);
        // Waiting for the Cancel button ensures the dialog's controls exist before they are read.
        ASSERT_TRUE(WaitUntil([&] { return GetDlgItem(dlg, TFEdit::IDC_BCANCEL) != nullptr; }));
        // For everyone is disabled and the own option is preselected, so the new program could
        // only go into the own list.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, TFEdit::IDC_RBEVERYONE)));
        EXPECT_EQ(SendMessageA(GetDlgItem(dlg, TFEdit::IDC_RBOWN), BM_GETCHECK, 0, 0), BST_CHECKED);
        ASSERT_NO_FATAL_FAILURE(Dismiss(dlg, TFEdit::IDC_BCANCEL));
        EXPECT_EQ(ListViewCount(lv), 0);
        ASSERT_NO_FATAL_FAILURE(Close());
    }
    // The locked file is unchanged, and neither a file of unsaved changes nor options.ini was
    // created.
    EXPECT_EQ(ReadCommandFile(CommandFile()), std::vector<Cmd>{Delay("Mine", 100)});
    EXPECT_FALSE(Exists(app.File("comms (unsaved changes).dat")));
    EXPECT_FALSE(Exists(app.File("options.ini"))) << "a read-only window writes nothing";

    // A file of unsaved changes left by an earlier version is named at the next start.
    WriteCommandFile(app.File("comms (unsaved changes).dat"), {Prog("VelmOld", "C:\\VelmTest\\old.exe", "")});
    // The command file is readable now, yet the leftover file of unsaved changes brings a box that
    // quotes its full path.
    proc = app.Start();
    ASSERT_TRUE(proc.Valid());
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box, 30000));
    EXPECT_NE(box.Text.find("\"" + app.File("comms (unsaved changes).dat") + "\""), std::string::npos) << box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ASSERT_NO_FATAL_FAILURE(AttachWindow());
    ASSERT_NO_FATAL_FAILURE(Close());
}

// When the command file cannot be written at close, a box names its path, and the window still
// closes with exit code 0 after saving the settings.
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
    // After OK the process must end within 15 seconds with exit code 0.
    ASSERT_TRUE(proc.Wait(15000));
    EXPECT_EQ(proc.ExitCode(), 0u);
    // options.ini still gets its [Columns] section, so the failed list save does not stop the
    // settings save.
    EXPECT_NE(FileText(app.File("options.ini")).find("[Columns]"), std::string::npos) << "the settings are still saved";
    RemoveDirectoryA(CommandFile().c_str());
}

// Column widths come from an options.ini with odd entries, and cells show commands whose kind or
// priority has no name. Close then rewrites the file in a fixed order.
TEST_F(MainWindow, ColumnWidthsFromOptionsAndCellsOfUnknownValues) {
    // A Commands line before the first section header (ignored), a lower-case section header,
    // letters, hexadecimal in both cases, a plain number, a missing key; "Impact" under key 6.
    ASSERT_TRUE(WriteFileBytes(app.File("options.ini"),
                               "Commands=work.dat\r\n[columns]\r\n0=wide\r\n1=0x64\r\n2=77\r\n4=0X20\r\n6=90\r\n"));
    // work.dat is named only before the first section header, so it is ignored and comms.dat is
    // shown.
    WriteCommandFile(app.File("work.dat"), {Delay("Not this list")});
    WriteCommandFile(CommandFile(), {
                                        Prog("Shown", kTestExeDir + std::string("a.exe"), "-a", kHighPriority),
                                        Delay("Known", 500),
                                        Delay("Unknown code", 250, 5),
                                        Prog("No class", kTestExeDir + std::string("b.exe"), "-b", 0),
                                        Delay("Wait for mail", 5000, kWaitUntilReadyCommand),
                                    });
    ASSERT_NO_FATAL_FAILURE(Start());
    // Trace: 0=wide is no number, so the column keeps 150; 0x64 gives 100; 77 stays 77; key 3 is
    // missing, so 150; 0X20 gives 32; key 5 is missing; 6=90 gives 90; key 7 is missing.
    const int widths[] = {150, 100, 77, 150, 32, 150, 90, 150};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(SendMessageA(lv, LVM_GETCOLUMNWIDTH, i, 0), widths[i]) << "column " << i;

    ASSERT_EQ(ListViewCount(lv), 5);
    ExpectRow(0, "Shown", "C:\\VelmTest\\a.exe", "-a", "High", true);
    ExpectRow(1, "Known", "Delay", "500 ms", "", true);
    // Code 5 has no known kind, so the command cell is blank, but the time still shows.
    ExpectRow(2, "Unknown code", "", "250 ms", "", true);
    // Priority 0 has no class name, so the priority cell is blank.
    ExpectRow(3, "No class", "C:\\VelmTest\\b.exe", "-b", "", true);
    // This delay kind reads "Wait until ready" and shows its time as an upper bound.
    ExpectRow(4, "Wait for mail", "Wait until ready", "up to 5000 ms", "", true);
    ASSERT_NO_FATAL_FAILURE(Close());

    // The keys that were read are written back first in file order (0, 1, 2, 4, 6), then the
    // missing keys 3, 5 and 7. The section keeps its lower-case name, Commands moves into the []
    // section, and each page view gets its own column section.
    const std::string options = FileText(app.File("options.ini"));
    // The publisher's column keeps its width under key 5, the impact's under key 6, the one that says
    // whose each command is under key 7.
    EXPECT_EQ(options,
              "[columns]\r\n0=150\r\n1=100\r\n2=77\r\n4=32\r\n6=90\r\n3=150\r\n5=150\r\n7=150\r\n\r\n[]\r\n"
              "Commands=comms.dat\r\n\r\n"
              "[Start Menu Items Columns]\r\n0=150\r\n1=150\r\n2=150\r\n3=150\r\n4=150\r\n\r\n"
              "[Registry Items Columns]\r\n0=150\r\n1=150\r\n2=150\r\n3=150\r\n4=150\r\n\r\n");
}

// Two copies on one machine: under Wine every process is in one session, where the single-instance
// semaphore lets only one Velm.exe run, so the copy in the other session is played by this test
// process, which takes and holds the machine-wide lock exactly as Velm.exe does.
TEST_F(MainWindow, ASecondCopyAnywhereOnTheMachineOpensReadOnlyAndSaysWhy) {
    WriteCommandFile(CommandFile(), {Delay("Mine", 100)});
    // An entry for everyone: the list it goes into is the one the other copy holds.
    PutMachineRunValue("VelmSecond", "\"C:\\VelmTest\\second.exe\" -s");

    // Velm.exe holds the lock while its window is open; another copy cannot take it.
    ASSERT_NO_FATAL_FAILURE(Start());
    {
        // other plays the second copy. Taking the app folder while Velm.exe is open returns
        // Elsewhere, and Why gives the text of the reason.
        TListLock other;
        EXPECT_EQ(other.Take(app.Dir()), TListLock::Elsewhere);
        EXPECT_NE(other.Why().find("Another copy of Velmora"), std::string::npos) << other.Why();
        TListLock otherFolder;
        // The lock is per folder: a different folder gives Held.
        EXPECT_EQ(otherFolder.Take(app.Dir() + "other\\"), TListLock::Held) << "another folder, another lock";
    }
    ASSERT_NO_FATAL_FAILURE(Close());

    // The other copy holds it: Velm.exe says why at once, then shows the lists read-only.
    // (The copy that just closed wrote its options.ini; the read-only one must leave it as it is.)
    const bool hadOptions = Exists(app.File("options.ini"));
    const std::string optionsBefore = hadOptions ? FileText(app.File("options.ini")) : std::string();
    TListLock other;
    // This test process now holds the lock, so the next start of Velm.exe must be read-only.
    ASSERT_EQ(other.Take(app.Dir()), TListLock::Held);
    proc = app.Start();
    ASSERT_TRUE(proc.Valid());
    MessageBoxInfo box;
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box, 30000));
    EXPECT_EQ(box.Caption, "Windows Velmora");
    EXPECT_NE(box.Text.find("Another copy of Velmora is open on this computer"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find("the entries of everyone cannot be managed, unmanaged or changed"), std::string::npos)
        << box.Text;
    const std::string reason = box.Text;
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    ASSERT_NO_FATAL_FAILURE(AttachWindow());
    // The read-only window still shows the list.
    EXPECT_EQ(Column(1), std::vector<std::string>{"Mine"});

    // Manage, Delete and the check box change nothing.
    const int row = RowOf(lbRegs, "VelmSecond");
    ASSERT_GE(row, 0);
    SelectRows(lbRegs, {row});
    Click(Control(TFMain::IDC_BMAN));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Text, reason);
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    EXPECT_TRUE(MachineRunValue("VelmSecond"));
    SelectCommands({0});
    Click(Control(TFMain::IDC_BDELETE));
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Text, reason);
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    // Clearing the box is refused with the same reason, and the tick is put back.
    ListViewSetChecked(lv, 0, false);
    ASSERT_TRUE(WaitForMessageBox(proc.Id(), box));
    EXPECT_EQ(box.Text, reason);
    ASSERT_NO_FATAL_FAILURE(Answer(box, "OK"));
    EXPECT_TRUE(ListViewChecked(lv, 0)) << "the tick was not taken";
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_EQ(ReadCommandFile(CommandFile()), std::vector<Cmd>{Delay("Mine", 100)});
    // The read-only copy neither created nor changed options.ini.
    EXPECT_EQ(Exists(app.File("options.ini")), hadOptions) << "the read-only copy wrote nothing";
    if (hadOptions) {
        EXPECT_EQ(FileText(app.File("options.ini")), optionsBefore) << "the read-only copy wrote nothing";
    }

    // Once the other copy has let go, the next start may edit.
    other.Release();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(TopWindows(proc.Id(), "#32770", true).empty()) << "no message: the lock was free";
    SelectRows(lbRegs, {RowOf(lbRegs, "VelmSecond")});
    // The HKLM value is managed into the list for everyone and appended after Mine.
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BMAN));
    EXPECT_FALSE(MachineRunValue("VelmSecond"));
    EXPECT_EQ(CaptionsOf(ReadCommandFile(CommandFile())), (std::vector<std::string>{"Mine", "VelmSecond"}));
    SelectCommands({1});
    // Unmanage of that command writes the value back into HKLM Run.
    ASSERT_NO_FATAL_FAILURE(Press(TFMain::IDC_BUNMAN));
    EXPECT_TRUE(MachineRunValue("VelmSecond"));
    ASSERT_NO_FATAL_FAILURE(Close());
}
