// What the probe programs share: a line appended to their marker file, and a window that answers
// its messages until its timer ends it.
#pragma once

#include <windows.h>

#include <string>

namespace probe {

inline void AppendLine(const char* Path, const std::string& Line) {
    HANDLE f = CreateFileA(Path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(f, Line.data(), static_cast<DWORD>(Line.size()), &written, nullptr);
    CloseHandle(f);
}

inline LRESULT CALLBACK EndsAtItsTimer(HWND W, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_TIMER || Msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(W, Msg, wParam, lParam);
}

// A window of class ClassName (Style, Width x Height at the top left) that ends the program's
// message loop after Ms; Shown runs once it exists.
template <class F>
int RunWindowFor(HINSTANCE Inst,
                 const char* ClassName,
                 const char* Title,
                 DWORD Style,
                 int Width,
                 int Height,
                 DWORD Ms,
                 F&& Shown) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = EndsAtItsTimer;
    wc.hInstance = Inst;
    wc.lpszClassName = ClassName;
    RegisterClassA(&wc);
    HWND w = CreateWindowA(ClassName, Title, Style, 0, 0, Width, Height, nullptr, nullptr, Inst, nullptr);
    Shown();
    SetTimer(w, 1, Ms, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

}  // namespace probe
