// Windows of this or another process found and read the way a user or a screen reader would:
// top-level windows and their controls, message boxes and their buttons, and list views and
// list boxes read and set across processes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/processes.h"

namespace wintest {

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
// The cell as the list view holds it, characters the ANSI code page lacks included.
std::wstring ListViewTextW(HWND LV, int Row, int Column);
bool ListViewChecked(HWND LV, int Row);
bool ListViewSelected(HWND LV, int Row);
void ListViewSelect(HWND LV, int Row, bool Selected);
void ListViewSetChecked(HWND LV, int Row, bool Checked);
int ListBoxCount(HWND LB);
std::string ListBoxText(HWND LB, int Row);
// The row as the list box holds it, characters the ANSI code page lacks included.
std::wstring ListBoxTextW(HWND LB, int Row);
// A control's text by WM_GETTEXT sent to the control itself: for another process's edit or combo
// box, GetWindowText would only give the window's caption.
std::string ControlText(HWND Wnd);
// A control's text by WM_GETTEXT in UTF-16 (a message box's text is control 0xFFFF).
std::wstring ControlTextW(HWND Wnd);
void ListBoxSelect(HWND LB, int Row, bool Selected);
// The place of a header control's item in the header's client area (empty when it cannot be read).
RECT HeaderItemRect(HWND Header, int Item);
// A left click at X, Y of Wnd's client area, posted as the mouse would send it.
void ClickAt(HWND Wnd, int X, int Y);
}  // namespace wintest
