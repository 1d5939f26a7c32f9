// The registry and folders a test sets up and takes down again: Run values under either root,
// and copies of Velm.exe in folders of their own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/processes.h"
#include "support/scopedenv.h"

namespace wintest {

// The Run key both roots share, and Velmora's own value under HKEY_LOCAL_MACHINE.
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kOwnRunValue = "Velmora (Do not mange!)";

// View: 0 for the process's own registry view, KEY_WOW64_32KEY for the 32-bit view of the machine's
// Run key, where "(32-bit)" values live.
bool ReadRunValue(HKEY Root, const std::string& Name, std::string& Data, DWORD* Type = nullptr, REGSAM View = 0);
bool WriteRunValue(HKEY Root, const std::string& Name, const std::string& Data, DWORD Type = REG_SZ, REGSAM View = 0);
void DeleteRunValue(HKEY Root, const std::string& Name, REGSAM View = 0);
// A Run value of HKEY_CURRENT_USER with its type and bytes exactly as Windows holds them (read
// with the W call: the bytes of a string value are UTF-16).
bool RawRunValue(const std::string& Name, DWORD& Type, std::string& Bytes);
// Every value name under the Run key of Root.
std::vector<std::string> RunValueNames(HKEY Root);

// Velmora's own Run value as it was before the test, put back at the end: whatever registers
// itself in a test (a session or a copy with rights) writes it.
class OwnValueGuard {
public:
    OwnValueGuard();
    ~OwnValueGuard();
    OwnValueGuard(const OwnValueGuard&) = delete;
    OwnValueGuard& operator=(const OwnValueGuard&) = delete;

private:
    bool existed_ = false;
    std::string data_;
    DWORD type_ = REG_SZ;
};

// A copy of Velm.exe in a folder of its own (it keeps its files beside itself). The folder
// and Velmora's own Run value are removed at the end. The processes it starts get a local
// application data folder of the copy's own (%LOCALAPPDATA%, inside the profile as Windows has
// it), where the user's own list and the logon record live.
class VelmCopy {
public:
    VelmCopy();
    ~VelmCopy();
    const std::string& Dir() const { return dir_.Path(); }
    std::string Exe() const { return dir_ / "Velm.exe"; }
    std::string File(const std::string& Name) const { return dir_ / Name; }
    Process Start(const std::string& Args = "") const { return Process::Start(Exe(), Args); }
    // The local application data folder the copy's processes get, and a file of the user's own
    // list in it.
    std::string LocalAppData() const { return dir_ / "local"; }
    std::string OwnFile(const std::string& Name) const { return dir_ / ("local\\Velmora\\" + Name); }

private:
    TempDir dir_;
    ScopedEnv localAppData_;
};

}  // namespace wintest
