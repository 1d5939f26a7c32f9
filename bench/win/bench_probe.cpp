// The program both sides of the logon-run benchmark start: it ends at once, so that what is
// measured is the starting, not the program started. Only when VELM_BENCH_PROBE_LOG names a file
// (the check before the timed runs) does it append one byte to it, to show it was started.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char log[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("VELM_BENCH_PROBE_LOG", log, sizeof log);
    if (n == 0 || n >= sizeof log)
        return 0;
    HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, "+", 1, &written, nullptr);
    CloseHandle(file);
    return 0;
}
