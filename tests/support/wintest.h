// Helpers shared by the tests that run under Wine: paths of the built programs, throw-away
// folders, starting and waiting for processes, and finding and driving windows of another
// process (message boxes included) the way a user or a screen reader would.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

// A Unix path of the build as Wine sees it (drive Z: is the Unix root).
std::string WinPath(const std::string& UnixPath);
// The built Velm.exe, and a helper exe from tests/tools by name (without ".exe").
std::string VelmExe();
std::string ToolExe(const std::string& Name);
std::string SourcePath(const std::string& Relative);

// A folder under the prefix's temp folder, removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& Tag = "velm");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Always ends in a backslash.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& Name) const { return path_ + Name; }

private:
    std::string path_;
};

bool WriteFileBytes(const std::string& Path, const std::string& Data);
bool ReadFileBytes(const std::string& Path, std::string& Data);
void RemoveTree(const std::string& Path);
bool CopyFileTo(const std::string& From, const std::string& To);

// A started process; the handle is closed when the object goes.
class Process {
public:
    Process() = default;
    ~Process();
    Process(Process&& o) noexcept;
    Process& operator=(Process&& o) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts Exe with the command line `"Exe" Args` in Dir (its own folder when empty).
    static Process Start(const std::string& Exe, const std::string& Args = "", const std::string& Dir = "");
    bool Valid() const { return h_ != nullptr; }
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return h_; }
    // Waits for the end; returns false on time-out.
    bool Wait(DWORD Ms);
    DWORD ExitCode() const;
    void Kill();

private:
    HANDLE h_ = nullptr;
    DWORD id_ = 0;
};

// Polls Condition every 20 ms until it holds or Ms ran out.
template <class F>
bool WaitUntil(F&& Condition, DWORD Ms = 10000) {
    DWORD start = GetTickCount();
    for (;;) {
        if (Condition())
            return true;
        if (GetTickCount() - start > Ms)
            return false;
        Sleep(20);
    }
}

// Top-level windows of a process (visible or not), optionally filtered by class name.
std::vector<HWND> TopWindows(DWORD Pid, const char* ClassName = nullptr, bool VisibleOnly = false);
HWND WaitForTopWindow(DWORD Pid, const char* ClassName, DWORD Ms = 10000);

std::string WindowText(HWND Wnd);
std::string ClassOf(HWND Wnd);
// The first child (any depth) with this class and, when given, this text.
HWND FindChild(HWND Parent, const char* ClassName, const char* Text = nullptr);
std::vector<HWND> Children(HWND Parent, const char* ClassName = nullptr);

// Message boxes (#32770 with a static text control 0xFFFF) of a process.
struct MessageBoxInfo {
    HWND Wnd = nullptr;
    std::string Caption;
    std::string Text;
    bool HasErrorIcon = false;
    bool HasQuestionIcon = false;
    bool HasInfoIcon = false;
    std::vector<std::string> Buttons;
};
bool FindMessageBox(DWORD Pid, MessageBoxInfo& Info);
bool WaitForMessageBox(DWORD Pid, MessageBoxInfo& Info, DWORD Ms = 10000);
// Presses the button with this caption (e.g. "OK", "&Yes") by posting a click.
bool PressButton(HWND Dialog, const std::string& Caption);

// Posts a click to a button (a send would block on a modal box it opens).
void Click(HWND Button);

// Cross-process list-view and list-box reads.
int ListViewCount(HWND LV);
std::string ListViewText(HWND LV, int Row, int Column);
bool ListViewChecked(HWND LV, int Row);
bool ListViewSelected(HWND LV, int Row);
void ListViewSelect(HWND LV, int Row, bool Selected);
void ListViewSetChecked(HWND LV, int Row, bool Checked);
int ListBoxCount(HWND LB);
std::string ListBoxText(HWND LB, int Row);
// The row as the list box holds it, characters the ANSI code page lacks included.
std::wstring ListBoxTextW(HWND LB, int Row);
// A control's text by WM_GETTEXT in UTF-16 (a message box's text is control 0xFFFF).
std::wstring ControlTextW(HWND Wnd);
void ListBoxSelect(HWND LB, int Row, bool Selected);

// Saves a picture of the window (or the whole screen for nullptr) as a BMP file into the
// screenshot folder (VELM_SCREENSHOT_DIR, else the build's screenshots folder); scripts/test
// turns them into PNG. Returns the path written, empty when nothing was written.
std::string SaveScreenshot(HWND Wnd, const std::string& Name);

}  // namespace wintest

namespace wintest {

// The Run key both roots share, and Velmora's own value under HKEY_LOCAL_MACHINE.
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kOwnRunValue = "Velmora (Do not mange!)";

bool ReadRunValue(HKEY Root, const std::string& Name, std::string& Data, DWORD* Type = nullptr);
bool WriteRunValue(HKEY Root, const std::string& Name, const std::string& Data, DWORD Type = REG_SZ);
void DeleteRunValue(HKEY Root, const std::string& Name);
// Every value name under the Run key of Root.
std::vector<std::string> RunValueNames(HKEY Root);

// A copy of Velm.exe in a folder of its own (it keeps its files beside itself). The folder
// and Velmora's own Run value are removed at the end.
class VelmCopy {
public:
    VelmCopy();
    ~VelmCopy();
    const std::string& Dir() const { return dir_.Path(); }
    std::string Exe() const { return dir_ / "Velm.exe"; }
    std::string File(const std::string& Name) const { return dir_ / Name; }
    Process Start(const std::string& Args = "") const { return Process::Start(Exe(), Args); }

private:
    TempDir dir_;
};

}  // namespace wintest
