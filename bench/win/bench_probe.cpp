// The program both sides of the logon-run benchmark start: it ends at once, so that what is
// measured is the starting, not the program started. Only when VELM_BENCH_PROBE_LOG names a file
// (the check before the timed runs) does it append one byte to it, to show it was started.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char log[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("VELM_BENCH_PROBE_LOG", log, sizeof log);
    if (n == 0 || n >= sizeof log)
        return 0;
    // Opened for this probe alone, and written at its end: probes that end at the same moment
    // would otherwise write their byte at the same place (Wine finds the end and then writes).
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 2000 && file == INVALID_HANDLE_VALUE; ++attempt) {
        file = CreateFileA(log, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION)
            return 1;
        if (file == INVALID_HANDLE_VALUE)
            Sleep(1);
    }
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, "+", 1, &written, nullptr);
    CloseHandle(file);
    return 0;
}
