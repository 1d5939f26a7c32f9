// A program whose cost at logon is known, for the measuring tests. It burns processor time of its
// own (not wall time: on a busy machine a loop that runs for a time gets less of the processor),
// and then:
//   cost_probe.exe window BURN_MS SHOW_MS MARKER   shows a window for SHOW_MS ms and ends;
//   cost_probe.exe parent BURN_MS MARKER           starts "cost_probe.exe burn BURN_MS MARKER" and
//                                                  ends at once, leaving the burning to its child;
//   cost_probe.exe burn BURN_MS MARKER             ends;
//   cost_probe.exe write BYTES FILE MARKER         writes BYTES bytes to FILE, flushes and ends.
// It appends "<mode> burned=<ms> ready=<FILETIME> pid=<id>" to MARKER when its work is done and,
// with a window, the window shows.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "probeparts.h"

namespace {

uint64_t Value(const FILETIME& T) {
    return (static_cast<uint64_t>(T.dwHighDateTime) << 32) | T.dwLowDateTime;
}

uint64_t ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    return (Value(kernel) + Value(user)) / 10000;
}

// Keeps the processor busy until this thread has used Ms of it; never longer than ten times as
// long on the clock, should the system not count a thread's time.
uint64_t Burn(uint64_t Ms) {
    const uint64_t from = ThreadCpuMs();
    const DWORD start = GetTickCount();
    volatile unsigned long spin = 0;
    while (ThreadCpuMs() - from < Ms && GetTickCount() - start < Ms * 10)
        for (int i = 0; i < 100000; ++i)
            spin = spin + 1;
    return ThreadCpuMs() - from;
}

void Mark(const char* Marker, const std::string& Mode, uint64_t Burned) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::string line = Mode + " burned=" + std::to_string(Burned) + " ready=" + std::to_string(Value(now)) +
                             " pid=" + std::to_string(GetCurrentProcessId()) + "\r\n";
    probe::AppendLine(Marker, line);
}

int ShowWindowFor(HINSTANCE Inst, DWORD Ms, const char* Marker, uint64_t Burned) {
    return probe::RunWindowFor(Inst, "VelmCostProbe", "cost probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 160, 80, Ms,
                               [&] { Mark(Marker, "window", Burned); });
}

}  // namespace

int WINAPI WinMain(HINSTANCE Inst, HINSTANCE, LPSTR, int) {
    if (__argc < 4)
        return 2;
    const std::string mode = __argv[1];
    if (mode == "write" && __argc >= 5) {
        const size_t bytes = std::strtoull(__argv[2], nullptr, 10);
        HANDLE f = CreateFileA(__argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return 1;
        std::vector<char> block(64 * 1024, 'v');
        for (size_t left = bytes; left > 0;) {
            const DWORD n = static_cast<DWORD>(std::min(left, block.size()));
            DWORD written = 0;
            if (!WriteFile(f, block.data(), n, &written, nullptr) || written == 0)
                break;
            left -= written;
        }
        FlushFileBuffers(f);
        CloseHandle(f);
        Mark(__argv[4], mode, 0);
        return 0;
    }
    const uint64_t burnMs = std::strtoull(__argv[2], nullptr, 10);
    if (mode == "window" && __argc >= 5) {
        const uint64_t burned = Burn(burnMs);
        return ShowWindowFor(Inst, static_cast<DWORD>(std::strtoul(__argv[3], nullptr, 10)), __argv[4], burned);
    }
    if (mode == "parent") {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string cmd = "\"" + std::string(self) + "\" burn " + __argv[2] + " \"" + __argv[3] + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(self, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 1;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        Mark(__argv[3], mode, 0);
        return 0;
    }
    if (mode == "burn") {
        Mark(__argv[3], mode, Burn(burnMs));
        return 0;
    }
    return 2;
}
