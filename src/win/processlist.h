// The system's list of processes (NtQuerySystemInformation), which has every process's processor
// time, parent and I/O counters in one call. Windows answers GetProcessTimes as well, but Wine
// keeps it up to date only for the caller's own process; Wine fills the list's parent ids and
// leaves its I/O counters at 0.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// What the list said of one process.
struct TListedProcess {
    DWORD Id;
    DWORD ParentId;
    uint64_t Created;  // FILETIME: a process id may come back for another process
    uint64_t Cpu;      // user and kernel time, 100 ns
    uint64_t Read;     // bytes
    uint64_t Written;
};

class TProcessList {
public:
    // Reads the list anew into Processes; false (and Processes empty) when the system gives none.
    bool Take();
    std::vector<TListedProcess> Processes;

private:
    // Kept between reads; 8-byte elements keep the entries' 64-bit fields aligned.
    std::vector<uint64_t> buffer_;
};
