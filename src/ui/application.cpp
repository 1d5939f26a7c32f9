#include "ui/application.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "ui/dpi.h"
#include "win/com.h"
#include "win/systemfunction.h"

namespace {
// Before a title is set, message boxes show the program's name.
std::string g_title = "Velm";
HWND g_mainForm = nullptr;
std::vector<HWND> g_modeless;

// The window a box belongs to: the main form, or the modal dialog open over it. A box owned by
// the main form while a dialog is open would enable the main form again when it closes.
HWND BoxOwner() {
    if (!g_mainForm || !IsWindowVisible(g_mainForm))
        return nullptr;
    HWND popup = GetLastActivePopup(g_mainForm);
    return popup && IsWindowEnabled(popup) ? popup : g_mainForm;
}

void DispatchOne(MSG& msg) {
    for (HWND dlg : g_modeless)
        if (IsWindow(dlg) && IsDialogMessageA(dlg, &msg))
            return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}
}  // namespace

namespace Application {

void Initialize(bool WithCom) {
    if (WithCom)
        UseCom();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS |
                                                ICC_LINK_CLASS};
    InitCommonControlsEx(&icc);
}

void Finalize() {
    EndCom();
}

void SetTitle(const std::string& Title) {
    g_title = Title;
}

const std::string& Title() {
    return g_title;
}

void SetMainForm(HWND Form) {
    g_mainForm = Form;
}

HWND MainForm() {
    return g_mainForm;
}

int Run() {
    MSG msg;
    for (;;) {
        const BOOL r = GetMessageA(&msg, nullptr, 0, 0);
        // WM_QUIT carries the code Terminate asked for.
        if (r == 0)
            return static_cast<int>(msg.wParam);
        // The thread's queue is gone: nothing more will arrive.
        if (r == -1)
            return 1;
        DispatchOne(msg);
    }
}

void Terminate(int ExitCode) {
    PostQuitMessage(ExitCode);
}

void ShowException(const std::exception& E) {
    MessageBoxA(BoxOwner(), E.what(), g_title.c_str(), MB_OK | MB_ICONERROR);
}

void ShowUnknownException() {
    ShowException(std::runtime_error("An unexpected error occurred."));
}

int ShowMessage(const std::string& Text, UINT Flags) {
    return MessageBoxA(BoxOwner(), Text.c_str(), g_title.c_str(), Flags);
}

HFONT CreateMessageFont(int Dpi) {
    const int systemDpi = SystemDpi();
    if (Dpi <= 0)
        Dpi = systemDpi;
    // Windows 10 (1607) and later give the metrics of any DPI; the wide form is the only one.
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    static const auto forDpi = SystemFunction<ForDpiFn>("user32.dll", "SystemParametersInfoForDpi");
    if (forDpi) {
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof metrics;
        if (forDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, static_cast<UINT>(Dpi)))
            return CreateFontIndirectW(&metrics.lfMessageFont);
    }
    NONCLIENTMETRICSA metrics = {};
    // Before Vista the record ends before iPaddedBorderWidth, and a larger size is refused.
    metrics.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
        return nullptr;
    // The system's metrics are those of its own DPI.
    if (Dpi != systemDpi)
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, Dpi, systemDpi);
    return CreateFontIndirectA(&metrics.lfMessageFont);
}

void AddModeless(HWND Dialog) {
    g_modeless.push_back(Dialog);
}

void RemoveModeless(HWND Dialog) {
    g_modeless.erase(std::remove(g_modeless.begin(), g_modeless.end(), Dialog), g_modeless.end());
}

}  // namespace Application
