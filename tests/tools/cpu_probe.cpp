// A program without windows: "cpu_probe.exe BUSY_MS QUIET_MS" keeps the processor busy for BUSY_MS
// ms, then sleeps for QUIET_MS ms and ends.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const DWORD busy = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    const DWORD quiet = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    const DWORD start = GetTickCount();
    volatile unsigned long spin = 0;
    while (GetTickCount() - start < busy)
        spin = spin + 1;
    Sleep(quiet);
    return 0;
}
