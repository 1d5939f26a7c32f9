// The real Velm.exe's main window driven from outside as a user would: a copy of the program in
// a folder of its own, the started process, its window and its controls, and the Run values and
// Startup files a test puts down for it. Everything is taken down at the end, the process too:
// its semaphore would make the next copy refuse to start.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/priority.h"
#include "support/commandfiles.h"
#include "support/wintest.h"

namespace wintest {

// Commands as a test writes them into, and reads them back from, a command file.
CommandRecord Delay(const std::string& Caption, int32_t Ms = 1000, uint32_t Origin = 0, uint8_t Enabled = 1);
CommandRecord Prog(const std::string& Caption,
                   const std::string& File,
                   const std::string& Params,
                   int32_t Priority = kNormalPriority,
                   uint8_t Enabled = 1);
CommandRecord StartFile(const std::string& Name, int32_t Priority = kNormalPriority, uint32_t Folder = 1);
std::vector<std::string> CaptionsOf(const std::vector<CommandRecord>& Cmds);
bool StartsWith(const std::string& S, const std::string& Prefix);
// A Run value's data for a quoted program and its parameters.
std::string QuotedRun(const std::string& File, const std::string& Params);

// The shell's Startup folders as Velmora indexes them under Windows 7 and later: 0 common, 1 user.
std::string StartupFolder(size_t Index);

class MainWindowTest : public ::testing::Test {
protected:
    void TearDown() override;

    // A Run value under HKEY_CURRENT_USER, removed at the end (wineboot would start it).
    void PutRunValue(const std::string& Name, const std::string& Data);
    void TrackRunValue(const std::string& Name) { values.push_back(Name); }
    bool RunValue(const std::string& Name, std::string* Data = nullptr);
    // The same under HKEY_LOCAL_MACHINE: an entry for everyone.
    void PutMachineRunValue(const std::string& Name, const std::string& Data);
    bool MachineRunValue(const std::string& Name, std::string* Data = nullptr);
    // A file in the user's Startup folder (index 1), removed at the end.
    std::string PutStartupFile(const std::string& Name);
    // Where Velmora keeps a managed Startup file.
    std::string Stored(const std::string& Name, size_t Folder = 1) const;
    // Where the user's own list keeps a managed file of the user's own Startup folder.
    std::string OwnStored(const std::string& Name) const;
    std::string CommandFile() const { return app.File("comms.dat"); }
    // The user's own list, where the user's own entries go when they are managed.
    std::string OwnCommandFile() const { return app.OwnFile("comms.dat"); }

    // Starts Velm.exe with Args and waits until its views are filled.
    void Start(const std::string& Args = "");
    // Finds the started program's window and waits until its views are filled (Velmora's own
    // Run value is always listed, so "Registry Items" is never empty once the first tick has
    // passed).
    void AttachWindow();
    // Closes the window as its close box does; the process must end well.
    void Close();

    HWND Control(int Id) const { return GetDlgItem(main, Id); }
    // A button whose handler opens nothing modal: sent, so that the handler has run when this
    // returns.
    void Press(int Id);
    // Waits until every message posted so far to the window's thread has been handled.
    void Sync();
    // Chooses a menu item that opens a window of ClassName; what it opens is modal, so the
    // command is posted.
    HWND Open(int MenuItem, const char* ClassName);
    // File > Open Commands answered OK, then Path typed into the open dialog and opened.
    void OpenFromMenu(const std::string& Path);
    // File > Save Commands As, Path typed into the save dialog and saved (a file that is there
    // replaced when the dialog asks).
    void SaveAsFromMenu(const std::string& Path);
    // Types Path into the open file dialog titled Title and presses Button (a screenshot of the
    // dialog is saved as Screenshot).
    void ChooseInFileDialog(const char* Title, const char* Button, const std::string& Path, const char* Screenshot);
    // Answers a message box with Button and waits until the window has handled it.
    void Answer(const MessageBoxInfo& Box, const std::string& Button);
    // Answers the next message box with OK and returns its text ("(no box)" when none came).
    std::string AnswerBox();
    HWND WaitForEdit();
    void Dismiss(HWND Dialog, int ButtonId);

    // 0 "Start Menu Items", 1 "Registry Items".
    void ShowPage(int Page);
    // The entry pages' columns.
    enum { kName, kCommand, kLocation, kPublisher, kStatus };
    // The Name of every row of an entry page.
    std::vector<std::string> Rows(HWND Page);
    // The row of an entry page that shows the entry Name, or -1.
    int RowOf(HWND Page, const std::string& Name);
    void SelectRows(HWND Page, const std::vector<int>& Rows);
    int SelectedRowCount(HWND Page);

    // The command list's column Col, every row.
    std::vector<std::string> Column(int Col);
    std::vector<int> SelectedCommandRows();
    void SelectCommands(const std::vector<int>& Rows);
    void ExpectRow(int Row,
                   const std::string& Name,
                   const std::string& Command,
                   const std::string& Params,
                   const std::string& Priority,
                   bool Checked);

    VelmCopy app;
    Process proc;
    HWND main = nullptr, lv = nullptr, lbRegs = nullptr, lbStart = nullptr, pc = nullptr;
    std::vector<std::string> values, machineValues;
    std::vector<std::string> files;
};

}  // namespace wintest
