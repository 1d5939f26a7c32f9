// The log that tests/tools/probe.exe writes: one record per start, telling how the probe was
// started. A ProbeLog points VELM_PROBE_LOG of this process (and so of every process it starts,
// Velm.exe and what Velm.exe starts) at a fresh file, and puts the old value back at the end.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/wintest.h"

namespace wintest {

struct ProbeRecord {
    DWORD Pid = 0;
    uint64_t Created = 0;  // FILETIME of the process's creation
    DWORD Priority = 0;    // GetPriorityClass at its start
    int Show = -1;         // wShowWindow when STARTF_USESHOWWINDOW was set, else -1
    int Argc = 0;
    std::string Arg1;
    std::string Cwd;
    std::string Exe;
    std::string ParentExe;  // file name of the program that started it ("explorer.exe")
    std::string CommandLine;
};

class ProbeLog {
public:
    ProbeLog();
    ~ProbeLog();
    ProbeLog(const ProbeLog&) = delete;
    ProbeLog& operator=(const ProbeLog&) = delete;

    const std::string& Path() const { return path_; }
    // Every record written so far, in the order written.
    std::vector<ProbeRecord> Records() const;
    // Waits until at least Count records are there; false on time-out.
    bool WaitForRecords(size_t Count, DWORD Ms = 15000) const;
    // The records ordered by the creation of their processes.
    std::vector<ProbeRecord> ByCreation() const;
    // The record whose first argument is Arg1; false when there is none.
    bool Find(const std::string& Arg1, ProbeRecord& Record) const;

private:
    TempDir dir_;
    std::string path_;
    std::string oldValue_;
    bool hadValue_ = false;
};

// The records of a probe log file (one beside a copy of the probe that was started without
// VELM_PROBE_LOG, for instance).
std::vector<ProbeRecord> ProbeRecordsIn(const std::string& LogFile);

// The probe as built, and its folder (ending in a backslash).
std::string ProbeExe();
std::string ProbeDir();

}  // namespace wintest
