// What the running process may do without asking: its token's elevation type, whether it can
// write Velmora's folder and the Run key of HKEY_LOCAL_MACHINE, and starting Velm.exe again
// through Windows' consent prompt.
//
// Test hook: when the environment variable VELM_TEST_ELEVATION is set (only the tests set it),
// the process sees itself as a non-elevated administrator (TElevationType::Limited, and not
// ProcessIsElevated) and RunElevated does not ask Windows. The value is "<answers>:<file>": each
// call appends a line "<verb>|<program>|<parameters>" to <file> and takes the next of the
// comma-separated answers (the last one again once they run out): "accept" starts the program
// with those parameters, without the variable, as the elevated copy would start; "decline"
// answers as a user who said No to the prompt. Under Wine, which runs everything as an elevated
// administrator, this is the only way to reach the paths a Windows administrator takes.
#pragma once

#include <windows.h>

#include <string>

#include "core/startdecision.h"

inline constexpr char kElevationTestHook[] = "VELM_TEST_ELEVATION";

TElevationType ProcessElevationType();

// Whether the process runs with an administrator's full rights (elevated, or an administrator
// where UAC is off). False where Windows cannot say (before Vista there is no such thing) and
// under the test hook.
bool ProcessIsElevated();

// Whether this process may add files and folders to Folder, as its access list grants them to
// its token (an administrator's filtered token gets only what Users get).
bool CanWriteFolder(const std::string& Folder);

// Whether this process may set values under the Run key of HKEY_LOCAL_MACHINE.
bool CanWriteMachineRunKey();

struct TElevatedLaunch {
    enum TResult { Started, Declined, Failed };
    TResult Result = Failed;
    DWORD Error = 0;  // why it failed
};

// Starts Program with Parameters through the "runas" verb, which shows the consent prompt, and
// returns once the new process runs or the user said No. Owner is the window the prompt belongs
// to (none at start).
TElevatedLaunch RunElevated(const std::string& Program, const std::string& Parameters, HWND Owner);
