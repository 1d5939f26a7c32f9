// How long a logon run holds Velmora's single-instance semaphore "Velm": from the moment Velm.exe
// makes it until it lets go of it, which the logon run does when its window closes (a Velmora that
// did not measure the programs it started: when it ended). That is the time a user sees the logon
// run for, whatever the process does afterwards.
//   bench_watch READYFILE
// makes READYFILE once it watches (start Velm.exe only then), and prints the milliseconds "Velm"
// was held; 1 when it never appeared within a minute.
#include <windows.h>

#include <cstdio>

namespace {

double Now() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// Whether "Velm" exists now; the handle goes at once, so that the semaphore goes with Velm.exe's.
bool Held() {
    HANDLE h = OpenSemaphoreA(SYNCHRONIZE, FALSE, "Velm");
    if (!h)
        return false;
    CloseHandle(h);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 2;
    CloseHandle(ready);
    const double waitFrom = Now();
    while (!Held()) {
        if (Now() - waitFrom > 60000)
            return 1;
        Sleep(1);
    }
    const double from = Now();
    while (Held())
        Sleep(1);
    std::printf("%.1f\n", Now() - from);
    return 0;
}
