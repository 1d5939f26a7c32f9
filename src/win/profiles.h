// The user profiles of this computer, as the uninstall reaches them: ProfileList names each
// profile's SID and folder; a profile's registry (its hive) is HKEY_USERS\<SID> while the user is
// logged on, and otherwise the profile's NTUSER.DAT, loaded for the time being with the backup and
// restore privileges and unloaded again (a hive left loaded gives its user a temporary profile at
// the next logon). From the hive come the user's own Startup folder and local application data
// folder, and so the folder of the user's own list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/handles.h"

inline constexpr char kProfileListKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

struct TProfile {
    std::string Sid;
    std::string Folder;  // ProfileImagePath expanded, without a trailing backslash
};

// Every profile ProfileList names with a folder, service accounts (SYSTEM, LOCAL SERVICE, NETWORK
// SERVICE) left out.
std::vector<TProfile> ProfilesOfThisComputer();

// The profile of Sid, when ProfileList names it.
std::optional<TProfile> ProfileOf(const std::string& Sid);

// A profile's registry for the time it is needed: HKEY_USERS\<SID> when its user is logged on,
// else its NTUSER.DAT loaded under a name of Velmora's own, and unloaded again when this goes.
class TUserHive {
public:
    TUserHive() = default;
    ~TUserHive();
    TUserHive(const TUserHive&) = delete;
    TUserHive& operator=(const TUserHive&) = delete;

    // Opens the hive of Profile; false, with the reason in Why, when it can be neither opened nor
    // loaded.
    bool Open(const TProfile& Profile, std::string& Why);
    HKEY Root() const { return root_.Get(); }
    // Whether the hive was loaded here for the time being (its user is not logged on).
    bool LoadedHere() const { return !mountName_.empty(); }
    // Whether what is written into this hive stays in it: always for a hive in use, and for one
    // loaded here when a value written before it was unloaded is found after it was loaded again.
    // Velmora writes a value of its own to find out, and removes it again.
    bool KeepsWrites();
    // Flushes, closes and unloads a hive loaded here, retrying a few times while something still
    // holds a key of it; false, with the reason in Why, when it stays loaded.
    bool Close(std::string& Why);

private:
    bool Load(std::string& Why);
    bool Unload(std::string& Why);

    TProfile profile_;
    UniqueKey root_;
    std::string mountName_;
};

// A value of the profile's "User Shell Folders" (Startup, Local AppData) read from its hive and
// expanded against the profile's folder; none when the value is missing, and an empty text when
// it names a variable only that user's logon would know.
std::optional<std::string> ProfileShellFolder(HKEY HiveRoot, const char* Name, const std::string& ProfileFolder);

// Gives this process the backup and restore privileges, which loading and unloading another
// user's hive need; false when the token does not hold them (not an administrator or the system).
bool EnableHivePrivileges();
