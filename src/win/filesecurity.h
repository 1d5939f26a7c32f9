// The owner and access of the Startup files Velmora moves. A move within a volume keeps a file's
// owner and access list: a shortcut a user put into their own Startup folder would stay that
// user's in Velmora's storage, and the logon run of every other user would refuse to start
// anything. So a file that lands in a storage folder gets Administrators as owner and only what
// that folder passes down; a file that goes back gets what its Startup folder passes down, or the
// user whose folder it is could no longer change or delete it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Makes Administrators the owner of a file just put into a storage folder, then gives it exactly
// the access that folder passes down (its own entries go). ERROR_SUCCESS, or the first error.
DWORD SecureStoredFile(const std::string& Path);

// Gives a file just put back into a Startup folder exactly the access that folder passes down.
DWORD GiveFolderAccess(const std::string& Path);

struct TMendedFiles {
    std::vector<std::string> Mended;
    std::vector<std::string> Failed;  // each with the reason
};

// Secures every file of the numbered storage folders under Folder whose owner or access the logon
// run of some user would refuse (stored before Velmora secured what it stores, or moved there by
// hand). Needs administrator rights; without them every such file fails.
TMendedFiles MendStoredFiles(const std::string& Folder);
