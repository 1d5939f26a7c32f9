// The Startup folders of the running Windows, and the places of a command list made from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/listplaces.h"

// The Startup folders for a version as GetVersionEx reports it, each ending in a backslash.
// From NT 6 on, the first two are the shell's all-users and per-user Startup folders: the old
// environment-variable paths there name junctions that cannot be listed.
std::vector<std::string> StartupFoldersFor(uint32_t Platform, uint32_t Major, uint32_t Minor);

// The places of the machine's list in Folder on this Windows: its family, the Startup folders as
// the shell reports them, and HKEY_CURRENT_USER and the running user as the list's user.
TListPlaces ListPlacesOn(const std::string& Folder);

// The same without asking the shell, whose DLLs the logon run loads only for a shortcut: the
// Startup folders as the family's table gives them. They are as many, but from NT 6 on the first
// two name the junctions of older systems: good for counting and for the storage folders, not for
// listing or moving files.
TListPlaces ListPlacesWithoutShell(const std::string& Folder);

// Creates the storage folders of Places that are missing (a user's list: its folder first, and
// only the storage folder of the user's own Startup folder).
void CreateStorageFolders(const TListPlaces& Places);
