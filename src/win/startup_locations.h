// Where the running Windows keeps its startup entries, Velmora's storage folders beside the
// executable, and Velmora's own Run value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The Startup folders for a version as GetVersionEx reports it, each ending in a backslash.
// From NT 6 on, the first two are the shell's all-users and per-user Startup folders: the old
// environment-variable paths there name junctions that cannot be listed.
std::vector<std::string> StartupFoldersFor(uint32_t Platform, uint32_t Major, uint32_t Minor);

// How many Startup folders the running Windows has: the size of StartupFolders once it is set,
// else (the logon run never sets it) the number its Windows family has.
size_t StartupFolderCount();

// Sets OSKind and StartupFolders for the running system and creates the storage folders
// AppDir + "startmenu\<n>" that are missing. AppDir must be set.
void InitStartupFolders();
