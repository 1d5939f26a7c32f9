// The baseline of the logon run's fixed cost: a program that only shows the logon run's progress
// window (the same styles, size, controls, font and common controls) as Velm.exe /S does for an
// empty command list, lets it paint once, closes it and ends.
//   bench_window
#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <initializer_list>

namespace {

// The client area in pixels; the labels and bar are placed inside it, e.g. the caption label is
// 295 - 16 = 279 wide and the percent label runs from x 264 for the last 31.
constexpr int kClientWidth = 295;
constexpr int kClientHeight = 46;

// Posting quit on WM_DESTROY is what ends the final GetMessageA loop once the form is destroyed.
LRESULT CALLBACK Proc(HWND W, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(W, Msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE Inst, HINSTANCE, LPSTR, int) {
    // The progress bar class must be registered this way before the bar is created.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);

    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = Inst;
    wc.lpszClassName = "TFStartup";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    RegisterClassExA(&wc);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
    RECT r = {0, 0, kClientWidth, kClientHeight};
    // Grows the client rectangle to the outer size that caption and dialog frame add, and the
    // centring below uses that outer size.
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HWND form =
        CreateWindowExA(exStyle, "TFStartup", "Velmora Starting...", style, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                        (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, nullptr, nullptr, Inst, nullptr);
    if (!form)
        return 1;
    HWND cap = CreateWindowExA(0, "STATIC", "LCap", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 8,
                               8, kClientWidth - 16, 16, form, nullptr, Inst, nullptr);
    HWND bar =
        CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 8, 24, 249, 17, form, nullptr, Inst, nullptr);
    HWND per = CreateWindowExA(0, "STATIC", "LPer", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, 264,
                               24, kClientWidth - 264, 17, form, nullptr, Inst, nullptr);
    // A range of 0 to 0 gives the bar nothing to count.
    SendMessageA(bar, PBM_SETRANGE32, 0, 0);
    NONCLIENTMETRICSA metrics = {};
    // The size excludes the last field, iPaddedBorderWidth, and the same size is passed to the
    // call.
    metrics.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
    HFONT font = SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)
                     ? CreateFontIndirectA(&metrics.lfMessageFont)
                     : nullptr;
    // Only the two labels take the font; a null font leaves them on the system font.
    for (HWND control : {cap, per})
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    ShowWindow(form, SW_SHOWNORMAL);
    UpdateWindow(form);
    MSG msg;
    // Drains what is queued, such as paint, without waiting, so the window closes as soon as it
    // has nothing left to do.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DestroyWindow(form);
    // Stops on WM_QUIT (0) and also on an error (-1).
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // Deleted only after the controls that used it are gone.
    if (font)
        DeleteObject(font);
    return 0;
}
