// The places one command list lives in and acts on: the folder that holds its command file,
// options.ini and the storage folders, the Startup folders of the running Windows (which a
// start-menu command's Origin and a scanned file's Folder index), the Windows family, and the
// registry root that stands for the list's user. Made once where the process starts and handed
// down to take-over, settling, the scans, the logon run and the uninstall; never process-wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/windowsfamily.h"

// The folder beside the command file that keeps the Startup files Velmora manages, one numbered
// folder inside it for each Startup folder.
inline constexpr char kStorageFolderName[] = "startmenu";

struct TListPlaces {
    // Ends in a backslash (an empty Folder is the current folder).
    std::string Folder;
    uint8_t OsKind = osOther;
    // Each ends in a backslash; the index is what a start-menu command's Origin holds.
    std::vector<std::string> StartupFolders;
    // HKEY_CURRENT_USER as Origin keeps it: the user whose Run values and Startup folder the list
    // speaks for.
    uint32_t UserRoot = HKCU_ROOT;

    // Folder + "startmenu": the parent of the storage folders, as it is created (no backslash).
    std::string StorageRoot() const;
    // Folder + "startmenu\<n>\": where files taken over from StartupFolders[N] are kept.
    std::string StorageFolder(size_t N) const;
    // StorageFolder(N) + FileName.
    std::string StoredFilePath(size_t N, const std::string& FileName) const;
    // Whether this Windows has a Startup folder N.
    bool HasStartupFolder(size_t N) const { return N < StartupFolders.size(); }
};

// Folder with a backslash added when it lacks one (an empty Folder stays empty: the current
// folder).
std::string WithTrailingBackslash(const std::string& Folder);
