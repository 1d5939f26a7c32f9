/*
 * Reads a dialog's controls from a thread other than the dialog's own, and runs a modal dialog
 * while a worker thread drives it. DriveModal starts the worker before calling Show, because Show
 * blocks in the modal loop until the dialog closes. The worker polls for the dialog's window,
 * hands it to Drive, and then makes sure the dialog closes so that Show can return. Join waits for
 * the worker after Show returns.
 */
#include "support/dialogdriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/processes.h"
#include "support/windowreads.h"

namespace wintest {

std::string DialogDriver::Text(int Id) const {
    return WindowText(Item(Id));
}

std::vector<std::string> DialogDriver::ComboEntries(int Id) const {
    std::vector<std::string> out;
    // Each entry's buffer is sized from CB_GETLBTEXTLEN, but never smaller than 32768 characters.
    const int n = static_cast<int>(SendMessageA(Item(Id), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        LRESULT len = SendMessageA(Item(Id), CB_GETLBTEXTLEN, i, 0);
        // CB_GETLBTEXT takes no size: room for any entry, should the list change in between.
        std::string text(std::max<size_t>(len > 0 ? static_cast<size_t>(len) + 1 : 1, 32768), '\0');
        len = SendMessageA(Item(Id), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        // A negative return, such as CB_ERR, gives an empty entry. A longer count is clipped to
        // the buffer, so a return of 5 keeps 5 characters.
        text.resize(len > 0 ? std::min(static_cast<size_t>(len), text.size() - 1) : 0);
        out.push_back(text);
    }
    return out;
}

RECT DialogDriver::Place(int Id) const {
    RECT r;
    GetWindowRect(Item(Id), &r);
    // Converts screen coordinates to the dialog's client coordinates, treating the RECT as two
    // POINTs: left/top and right/bottom.
    MapWindowPoints(nullptr, Dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

HWND DialogDriver::Focus() const {
    GUITHREADINFO gi = {};
    gi.cbSize = sizeof gi;
    // GetFocus would only report the calling thread's focus, so the focus is read through the
    // dialog thread's GUI info.
    GetGUIThreadInfo(GetWindowThreadProcessId(Dlg, nullptr), &gi);
    return gi.hwndFocus;
}

bool DialogDriver::Answers(DWORD Ms) const {
    DWORD_PTR r = 0;
    // A zero return means the call timed out or failed.
    return SendMessageTimeoutA(Dlg, WM_NULL, 0, 0, SMTO_NORMAL, Ms, &r) != 0;
}

bool DialogDriver::WaitClosed(DWORD Ms) const {
    return WaitUntil([&] { return !IsWindow(Dlg); }, Ms);
}

void DriveModal(const char* ClassName,
                const std::function<void()>& Show,
                const std::function<void(HWND)>& Drive,
                const std::function<void(HWND)>& Close) {
    // The lambda captures by reference, which holds because join waits for the thread before
    // DriveModal returns.
    std::thread user([&] {
        HWND dlg = nullptr;
        WaitUntil(
            [&] {
                // Takes the first visible top-level window of this process with ClassName, polling
                // for up to 10 s.
                std::vector<HWND> shown = TopWindows(GetCurrentProcessId(), ClassName, true);
                dlg = shown.empty() ? nullptr : shown.front();
                return dlg != nullptr;
            },
            10000);
        if (!dlg) {
            ADD_FAILURE() << "the dialog " << ClassName << " did not show";
            return;
        }
        Drive(dlg);
        const DialogDriver d(dlg);
        // Never leave the modal loop running, whatever failed above.
        if (!Close) {
            if (!d.WaitClosed()) {
                ADD_FAILURE() << "the dialog is still open";
                PostMessageA(dlg, WM_CLOSE, 0, 0);
            }
        } else if (IsWindow(dlg)) {
            Close(dlg);
            if (!d.WaitClosed()) {
                ADD_FAILURE() << "the dialog did not close";
                PostMessageA(dlg, WM_CLOSE, 0, 0);
            }
        }
    });
    // Blocks in the modal loop until the worker's steps close the dialog.
    Show();
    user.join();
}

}  // namespace wintest
