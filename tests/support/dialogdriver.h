// A dialog of this process run modally on the test's thread, as its menu item runs it, and
// worked from a second thread as the user would: found, looked at, clicked, typed into, closed.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wintest {

// The dialog as the second thread sees it. Tests derive their dialog's own reads from it.
class DialogDriver {
public:
    explicit DialogDriver(HWND Dialog) : Dlg(Dialog) {}

    HWND Item(int Id) const { return GetDlgItem(Dlg, Id); }
    std::string Text(int Id) const;
    // The entries of a combo or list box's list, in order.
    std::vector<std::string> ComboEntries(int Id) const;
    // Client position and size of a control in the dialog.
    RECT Place(int Id) const;
    // The control that has the keyboard focus on the dialog's thread.
    HWND Focus() const;
    bool Open() const { return IsWindow(Dlg) && IsWindowVisible(Dlg); }
    // True when the dialog's thread answers a message within Ms: it has handled everything
    // sent or posted to it before.
    bool Answers(DWORD Ms) const;
    bool WaitClosed(DWORD Ms = 5000) const;

    HWND Dlg;
};

// Runs Show (the modal loop) on this thread while a second thread waits for the visible window
// of ClassName and hands it to Drive. A dialog Drive left open is closed with Close, and with
// WM_CLOSE when that did not close it; without Close, a dialog still open 5 s after Drive is a
// failure.
void DriveModal(const char* ClassName,
                const std::function<void()>& Show,
                const std::function<void(HWND)>& Drive,
                const std::function<void(HWND)>& Close = nullptr);

// The same, handing Drive a Driver made from the dialog's window.
template <class Driver>
void DriveModal(const char* ClassName,
                const std::function<void()>& Show,
                const std::function<void(const Driver&)>& Drive,
                const std::function<void(HWND)>& Close = nullptr) {
    DriveModal(
        ClassName, Show, [&](HWND Dlg) { Drive(Driver(Dlg)); }, Close);
}

}  // namespace wintest
