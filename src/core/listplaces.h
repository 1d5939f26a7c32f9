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
// The folder in the storage root that keeps the entries Velmora removed (core/removedentries.h).
inline constexpr char kRemovedFolderName[] = "removed";

struct TListPlaces {
    // Ends in a backslash (an empty Folder is the current folder).
    std::string Folder;
    uint8_t OsKind = osOther;
    // Each ends in a backslash; the index is what a start-menu command's Origin holds.
    std::vector<std::string> StartupFolders;
    // HKEY_CURRENT_USER as Origin keeps it: the user whose Run values and Startup folder the list
    // speaks for.
    uint32_t UserRoot = HKCU_ROOT;
    // The list's user's own folder of Velmora's files (%LOCALAPPDATA%\Velmora\, ending in a
    // backslash): what Velmora removes from that user's places is kept there, where that user may
    // change it, never among what an administrator puts back into the machine's places. Empty
    // when there is none: then Folder's keeping serves for every place.
    std::string UserFolder;

    // Folder + "startmenu": the parent of the storage folders, as it is created (no backslash).
    std::string StorageRoot() const;
    // Folder + "startmenu\<n>\": where files taken over from StartupFolders[N] are kept.
    std::string StorageFolder(size_t N) const;
    // StorageFolder(N) + FileName.
    std::string StoredFilePath(size_t N, const std::string& FileName) const;
    // Whether this Windows has a Startup folder N.
    bool HasStartupFolder(size_t N) const { return N < StartupFolders.size(); }

    // Whether a place is the list's user's own: the Run key of UserRoot (RunValue), or the
    // user's own Startup folder N (Task Manager's StartupApproved keeps it under that user).
    bool IsUserPlace(bool RunValue, uint32_t Origin) const;
    // StorageRoot() + "\removed\": the keeping of removed entries of the places this list's
    // folder speaks for.
    std::string RemovedFolder() const;
    // Where an entry of a place is kept when Velmora removes it: the user's own keeping for the
    // user's places, RemovedFolder() for the machine's.
    std::string KeepingFolderFor(bool RunValue, uint32_t Origin) const;
};

// Folder with a backslash added when it lacks one (an empty Folder stays empty: the current
// folder).
std::string WithTrailingBackslash(const std::string& Folder);
