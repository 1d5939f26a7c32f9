// Velmora's own Run value under HKEY_LOCAL_MACHINE, which makes Windows start the logon run.
#pragma once

#include <string>

class TRegistry;

// The data of Velmora's own Run value: the executable's path in double quotes and " /S".
std::string OwnRunData(const std::string& ExePath);

// Writes Velmora's own Run value under HKEY_LOCAL_MACHINE through Registry (its root becomes
// HKEY_LOCAL_MACHINE and the Run key stays open), so that Windows starts Velmora with /S at logon. Raises
// ERegistryException "Failed to set data for '%s'" when the key cannot be opened with full access (a user without
// administrator rights); nothing else depends on it having worked.
void SelfRegister(TRegistry& Registry);

// Where Velmora's own Run value under HKEY_LOCAL_MACHINE points, read through Registry (its root
// becomes HKEY_LOCAL_MACHINE): at no program (missing or empty), at ExePath, or at another
// program, such as another copy of Velm.exe. Data receives the value's data.
enum class TOwnRunTarget { None, ThisCopy, Other };
TOwnRunTarget OwnRunTarget(TRegistry& Registry, const std::string& ExePath, std::string& Data);
