#include "support/signedprogram.h"

#include <windows.h>

#include "core/fileio.h"
#include "support/wintest.h"

namespace wintest {

namespace {

// Starts the Unix program Program (Wine starts ELF programs natively).
bool RunUnix(const std::string& Program, const std::string& Arguments) {
    std::string line = "\"" + WinPath(Program) + "\" " + Arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(WinPath(Program).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

std::string SignedProgramFolder() {
    const std::string unixDir = std::string(VELM_BIN_DIR) + "/signtest";
    const std::string dir = WinPath(unixDir) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    DeleteFileA((dir + "signed.exe").c_str());
    const std::string probe = std::string(VELM_BIN_DIR) + "/tools/probe.exe";
    if (!RunUnix("/bin/bash", "\"" + std::string(VELM_SOURCE_DIR) + "/tests/tools/sign-test-program\" \"" + unixDir +
                                  "\" \"" + probe + "\""))
        return std::string();
    // Wine does not always wait for the end of a Unix program: the signed file is what counts.
    if (!WaitUntil([&] { return FileExists(dir + "signed.exe"); }, 60000))
        return std::string();
    Sleep(500);
    return dir;
}

}  // namespace wintest
