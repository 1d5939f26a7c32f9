// The places one command list lives in and acts on: the folder that holds its command file,
// options.ini and the storage folders, the Startup folders of the running Windows (which a
// start-menu command's Origin and a scanned file's Folder index), the Windows family, and the
// registry root that stands for the list's user. Made once where the process starts and handed
// down to take-over, settling, the scans, the logon run and the uninstall; never process-wide.
//
// There are two kinds of list. The machine's lies beside Velm.exe and keeps what belongs to the
// machine: Run values of HKEY_LOCAL_MACHINE (both views) and files of the common Startup folder;
// a list made before lists per user keeps its users' entries there as well, and they go on
// starting for everyone. A user's own list lies in that user's profile and keeps what is that
// user's own: Run values of HKEY_CURRENT_USER and files of the user's own Startup folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/windowsfamily.h"

// The folder beside the command file that keeps the Startup files Velmora manages, one numbered
// folder inside it for each Startup folder.
inline constexpr char kStorageFolderName[] = "startmenu";
// The folder in the storage root that keeps the entries Velmora removed (core/removedentries.h).
inline constexpr char kRemovedFolderName[] = "removed";

enum class TListOwner : uint8_t { Machine, User };

struct TListPlaces {
    // Ends in a backslash (an empty Folder is the current folder).
    std::string Folder;
    TListOwner Owner = TListOwner::Machine;
    uint8_t OsKind = osOther;
    // Each ends in a backslash; the index is what a start-menu command's Origin holds.
    std::vector<std::string> StartupFolders;
    // HKEY_CURRENT_USER as Origin keeps it: the user whose Run values and Startup folder the list
    // speaks for.
    uint32_t UserRoot = HKCU_ROOT;
    // The SID ("S-1-5-21-...") of that user: the owner of a user's list, and of a step in flight
    // that touches the user's places. Empty where no user's places can be reached (an uninstall
    // that runs as a service account).
    std::string UserSid;

    bool ForUser() const { return Owner == TListOwner::User; }
    // Whether an entry of this Kind and Origin lives in a place of the user's own: a Run value of
    // HKEY_CURRENT_USER, or a file of the user's own Startup folder.
    bool InUserPlace(uint8_t Kind, uint32_t Origin) const;
    // The Startup folders whose files this list stores: a user's list its user's own folder, the
    // machine's every folder (an older list keeps its users' files too).
    std::vector<size_t> StoredStartupFolders() const;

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

// The index of the user's own Startup folder among a family's Startup folders; none on the
// families whose one Startup folder serves every user (95, 98, Me).
std::optional<size_t> UserStartupFolderOf(uint8_t OsKind);

// Whether an entry of Kind and Origin lives in a place of the user's own on a family OsKind.
bool IsUserPlace(uint8_t OsKind, uint8_t Kind, uint32_t Origin);

// Folder with a backslash added when it lacks one (an empty Folder stays empty: the current
// folder).
std::string WithTrailingBackslash(const std::string& Folder);
