// A network drive under Wine: a free drive letter that Wine's mount manager maps to a folder as a
// network drive, as Windows maps a share. GetDriveType says DRIVE_REMOTE for it, and
// GetFinalPathNameByHandle leads every path into that folder to it, by whatever name it was
// opened (Wine names a file by the drive that maps the deepest folder above it): so the folder,
// reached by its own path, is where a junction to a share would lead.
#pragma once

#include <string>

namespace wintest {

class NetworkDrive {
public:
    // Maps a free letter to Folder (a Windows path of this prefix).
    explicit NetworkDrive(const std::string& Folder);
    // Takes the letter away again, with the value Wine keeps for it under HKEY_LOCAL_MACHINE.
    ~NetworkDrive();
    NetworkDrive(const NetworkDrive&) = delete;
    NetworkDrive& operator=(const NetworkDrive&) = delete;

    bool Mapped() const { return letter_ != 0; }
    // "X:\"
    std::string Root() const { return std::string(1, letter_) + ":\\"; }

private:
    void Unmap();

    char letter_ = 0;
};

}  // namespace wintest
