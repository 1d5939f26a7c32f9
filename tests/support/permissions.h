// Permissions of test files and folders. Under Wine a file's access list follows its Unix
// permission bits: granting Everyone write access makes it world-writable (chmod o+w), and reads
// back as an entry that lets Everyone change it, as on a Windows folder that any user may change.
#pragma once

#include <string>

namespace wintest {

// Adds an entry that lets Everyone read, write and delete Path; false when it cannot be set.
bool GrantEveryoneWrite(const std::string& Path);

// Takes every write permission from Path, its owner's included (under Wine: no write bit at
// all, chmod a-w); false when it cannot be done.
bool DenyWriteToAll(const std::string& Path);

}  // namespace wintest
