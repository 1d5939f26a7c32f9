// A windowed program that is slow to become ready: "ready_probe.exe MS MARKER [never]" writes
// "created=<FILETIME>" to the file MARKER, then waits MS ms without looking at its message
// queue. Then it writes "ready=<FILETIME>", shows a window and answers its messages for
// 3 s before it ends. With "never" it ends after the MS ms without ever becoming ready.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

unsigned long long Stamp(const FILETIME& T) {
    return (static_cast<unsigned long long>(T.dwHighDateTime) << 32) | T.dwLowDateTime;
}

void Append(const char* Path, const std::string& Line) {
    HANDLE f = CreateFileA(Path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(f, Line.data(), static_cast<DWORD>(Line.size()), &written, nullptr);
    CloseHandle(f);
}

LRESULT CALLBACK Proc(HWND W, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_TIMER || Msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(W, Msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE Inst, HINSTANCE, LPSTR, int) {
    if (__argc < 3)
        return 2;
    const DWORD busyMs = static_cast<DWORD>(std::strtoul(__argv[1], nullptr, 10));
    const char* marker = __argv[2];
    const bool never = __argc > 3 && std::strcmp(__argv[3], "never") == 0;

    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    Append(marker, "created=" + std::to_string(Stamp(created)) + "\r\n");

    // A program that does not read its queue is not ready, whether it computes or sleeps.
    Sleep(busyMs);
    if (never)
        return 0;

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    Append(marker, "ready=" + std::to_string(Stamp(now)) + "\r\n");

    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = Inst;
    wc.lpszClassName = "VelmReadyProbe";
    RegisterClassA(&wc);
    HWND w = CreateWindowA("VelmReadyProbe", "ready probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, Inst,
                           nullptr);
    SetTimer(w, 1, 3000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
