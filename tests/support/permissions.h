// Permissions of test files, folders and registry keys. Under Wine a file's access list follows its Unix
// permission bits: granting Everyone write access makes it world-writable (chmod o+w), and reads
// back as an entry that lets Everyone change it, as on a Windows folder that any user may change.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

// Adds an entry that lets Everyone read, write and delete Path; false when it cannot be set.
bool GrantEveryoneWrite(const std::string& Path);

// Whether Path's access list lets Everyone write to it, as GrantEveryoneWrite does (under Wine:
// the Unix bit o+w).
bool EveryoneMayWrite(const std::string& Path);

// Takes every write permission from Path, its owner's included (under Wine: no write bit at
// all, chmod a-w); false when it cannot be done.
bool DenyWriteToAll(const std::string& Path);

// While it lives, nobody may set a value or make a subkey under the key Path of Root, as a
// standard user may not under HKEY_LOCAL_MACHINE; reading stays open. Its access list is put
// back when the object goes. View: 0 for the process's own registry view, KEY_WOW64_32KEY for the
// 32-bit view.
class ReadOnlyKey {
public:
    ReadOnlyKey(HKEY Root, const std::string& Path, REGSAM View = 0);
    ~ReadOnlyKey();
    ReadOnlyKey(const ReadOnlyKey&) = delete;
    ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;
    // False when the access list could not be changed.
    bool Applied() const { return applied_; }

private:
    HKEY key_ = nullptr;
    std::vector<BYTE> saved_;  // the key's own security descriptor, as it was
    bool applied_ = false;
};

}  // namespace wintest
