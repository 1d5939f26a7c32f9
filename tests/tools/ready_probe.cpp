// A windowed program that is slow to become ready: "ready_probe.exe MS MARKER [never]" writes
// "created=<FILETIME>" to the file MARKER, then waits MS ms without looking at its message
// queue. Then it writes "ready=<FILETIME>", shows a window and answers its messages for
// 3 s before it ends. With "never" it ends after the MS ms without ever becoming ready.
#include <windows.h>

#include <cstring>
#include <string>

#include "probeparts.h"

namespace {

unsigned long long Stamp(const FILETIME& T) {
    return (static_cast<unsigned long long>(T.dwHighDateTime) << 32) | T.dwLowDateTime;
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
    probe::AppendLine(marker, "created=" + std::to_string(Stamp(created)) + "\r\n");

    // A program that does not read its queue is not ready, whether it computes or sleeps.
    Sleep(busyMs);
    if (never)
        return 0;

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    probe::AppendLine(marker, "ready=" + std::to_string(Stamp(now)) + "\r\n");

    return probe::RunWindowFor(Inst, "VelmReadyProbe", "ready probe", WS_OVERLAPPEDWINDOW, 100, 100, 3000, [] {});
}
